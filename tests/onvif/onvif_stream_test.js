// The live stream as a player takes it: ffprobe and ffmpeg open the URI that GetStreamUri gives,
// RTP interleaved in RTSP's TCP connection, the ONVIF user in the URL. The stream is H.264 at
// the size and rate the encoder configuration reports, needs the user, and a decoded frame
// brightens after SetImagingSettings raises the brightness.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const t = require('./OnvifSupport');

const USER = 'recorder';
const PASSWORD = 'stream-pass';
// Guards against a hang only: a player's connection and first frame take well under a second.
const PLAYER_TIMEOUT_MS = 60000;
const FRAME = { width: 640, height: 360 };
const RAISED_BRIGHTNESS = 90;

function findProgram(name) {
  const found = childProcess.spawnSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

// Resolves with the player's standard output once it exits; rejects on a failure.
function play(program, args) {
  return new Promise((resolve, reject) => {
    childProcess.execFile(program, args, { encoding: 'buffer', maxBuffer: 16 * 1024 * 1024, timeout: PLAYER_TIMEOUT_MS },
      (error, stdout, stderr) => {
        if (error)
          reject(Object.assign(error, { stderr: stderr.toString() }));
        else
          resolve(stdout);
      });
  });
}

async function answer(server, service, body) {
  const reply = await t.soap(server.port, service, body, t.tokenHeader(USER, PASSWORD));
  assert.strictEqual(reply.status, 200, body + '\n' + reply.body);
  return reply.body;
}

async function streamUri(server) {
  const xml = await answer(server, 'media_service', '<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>' +
    '<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>' +
    '<trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetStreamUri>');
  const uri = t.texts(xml, 'Uri');
  assert.strictEqual(uri.length, 1, xml);
  return uri[0];
}

const withUser = (uri, user, password) => uri.replace('rtsp://', 'rtsp://' + user + ':' + password + '@');

async function probe(ffprobe, uri) {
  const out = await play(ffprobe, ['-v', 'error', '-rtsp_transport', 'tcp', '-select_streams', 'v:0', '-show_entries',
    'stream=codec_name,width,height,avg_frame_rate', '-of', 'json', uri]);
  return JSON.parse(out.toString()).streams[0];
}

async function meanLuma(ffmpeg, uri) {
  const gray = await play(ffmpeg, ['-v', 'error', '-rtsp_transport', 'tcp', '-i', uri, '-frames:v', '1', '-f', 'rawvideo',
    '-pix_fmt', 'gray', '-']);
  assert.strictEqual(gray.length, FRAME.width * FRAME.height);
  let sum = 0;
  for (const value of gray)
    sum += value;
  return sum / gray.length;
}

async function setBrightness(server, value) {
  await answer(server, 'imaging_service', '<timg:SetImagingSettings><timg:VideoSourceToken>VideoSource_1' +
    '</timg:VideoSourceToken><timg:ImagingSettings><tt:Brightness>' + value + '</tt:Brightness></timg:ImagingSettings>' +
    '<timg:ForcePersistence>false</timg:ForcePersistence></timg:SetImagingSettings>');
}

async function main() {
  const ffprobe = findProgram('ffprobe');
  const ffmpeg = findProgram('ffmpeg');
  if (!ffprobe || !ffmpeg)
    t.skip('ffprobe and ffmpeg are not installed (scripts/install-deps.sh web)');
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  try {
    const uri = await streamUri(server);
    assert.match(uri, /^rtsp:\/\/127\.0\.0\.1:\d+\/ch1$/);
    const encoder = await answer(server, 'media_service', '<trt:GetVideoEncoderConfigurations/>');
    const rate = t.texts(encoder, 'FrameRateLimit')[0];
    assert.deepStrictEqual([t.texts(encoder, 'Encoding'), t.texts(encoder, 'Width'), t.texts(encoder, 'Height')],
      [['H264'], [String(FRAME.width)], [String(FRAME.height)]], encoder);

    const stream = await probe(ffprobe, withUser(uri, USER, PASSWORD));
    assert.deepStrictEqual(stream, { codec_name: 'h264', width: FRAME.width, height: FRAME.height,
      avg_frame_rate: rate + '/1' });
    for (const [user, password] of [[USER, 'wrong'], ['nobody', PASSWORD]])
      await assert.rejects(probe(ffprobe, withUser(uri, user, password)), /401/);
    await assert.rejects(probe(ffprobe, uri), /401/);

    const before = await meanLuma(ffmpeg, withUser(uri, USER, PASSWORD));
    await setBrightness(server, RAISED_BRIGHTNESS);
    const after = await meanLuma(ffmpeg, withUser(uri, USER, PASSWORD));
    assert.ok(after > before, 'mean luma ' + before + ' before, ' + after + ' after brightness ' + RAISED_BRIGHTNESS);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif stream: played');
}

main().catch((error) => {
  console.error(error.stack || String(error), error.stderr || '');
  process.exit(1);
});
