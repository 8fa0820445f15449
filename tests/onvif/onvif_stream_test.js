// The live stream as a player takes it: ffprobe and ffmpeg open the URI that GetStreamUri gives,
// RTP interleaved in RTSP's TCP connection, the ONVIF user in the URL. The stream is H.264 at
// the size and rate the encoder configuration reports, needs the user, and a decoded frame
// brightens after SetImagingSettings raises the brightness. The users are those of the file as
// it is at each request: one written in while serve runs is let in, one taken out is refused.
// With the RTSP port taken, serve runs without a stream, and no answer (scopes, capabilities,
// services, discovery, GetStreamUri) claims one.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const dgram = require('dgram');
const fs = require('fs');
const net = require('net');
const path = require('path');
const t = require('./OnvifSupport');

const USER = 'recorder';
const PASSWORD = 'stream-pass';
// Guards against a hang only: a player's connection and first frame take well under a second.
const PLAYER_TIMEOUT_MS = 60000;
const FRAME = { width: 640, height: 360 };
const RAISED_BRIGHTNESS = 90;
const LATE_USER = 'late';
const LATE_PASSWORD = 'late-pass';
const STREAMING_SCOPES = ['onvif://www.onvif.org/Profile/Streaming', 'onvif://www.onvif.org/type/video_encoder'];
const WITH_DISCOVERY = ['--discovery-port', '0'];
const DISCOVERY_NS = 'http://schemas.xmlsoap.org/ws/2005/04/discovery';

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

// The scopes of the camera's ProbeMatch to a Probe on loopback.
async function discoveredScopes(server) {
  const port = Number((await t.printed(server, /serve: discovery on UDP port (\d+)/))[1]);
  const datagram = '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="' + t.NS.env +
    '" xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="' + DISCOVERY_NS + '"><s:Header>' +
    '<a:MessageID>urn:uuid:' + crypto.randomUUID() + '</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery' +
    '</a:To><a:Action>' + DISCOVERY_NS + '/Probe</a:Action></s:Header><s:Body><d:Probe/></s:Body></s:Envelope>';
  const answer = await new Promise((resolve, reject) => {
    const socket = dgram.createSocket('udp4');
    socket.on('error', reject);
    socket.on('message', (message) => {
      socket.close();
      resolve(message.toString('utf8'));
    });
    socket.bind(0, '127.0.0.1', () => socket.send(datagram, port, '127.0.0.1'));
  });
  const scopes = t.texts(answer, 'Scopes');
  assert.strictEqual(scopes.length, 1, answer);
  return scopes[0].split(' ');
}

const claimsEveryScope = (scopes) => STREAMING_SCOPES.every((scope) => scopes.includes(scope));
const claimsNoScope = (scopes) => !STREAMING_SCOPES.some((scope) => scopes.includes(scope));

// Each answer that tells whether the camera streams, as true (it claims the stream), false (it
// says there is none) or the answer itself when it is neither.
async function streamingClaims(server) {
  const scopes = t.texts(await answer(server, 'device_service', '<tds:GetScopes/>'), 'ScopeItem');
  const discovered = await discoveredScopes(server);
  const category = await answer(server, 'device_service',
    '<tds:GetCapabilities><tds:Category>Media</tds:Category></tds:GetCapabilities>');
  const media = await answer(server, 'media_service', '<trt:GetServiceCapabilities/>');
  const services = await answer(server, 'device_service',
    '<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>');
  const uri = await t.soap(server.port, 'media_service', '<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast' +
    '</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>' +
    '<trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetStreamUri>', t.tokenHeader(USER, PASSWORD));
  const attribute = (xml) => (/RTP_RTSP_TCP="(true|false)"/.exec(xml) || [null, xml])[1];
  const either = (claims, denies, value) => (claims ? true : denies ? false : value);
  return {
    scopes: either(claimsEveryScope(scopes), claimsNoScope(scopes), scopes),
    discovery: either(claimsEveryScope(discovered), claimsNoScope(discovered), discovered),
    capabilities: either(t.texts(category, 'RTP_RTSP_TCP')[0] === 'true', t.texts(category, 'RTP_RTSP_TCP')[0] === 'false',
      category),
    mediaCapabilities: either(attribute(media) === 'true', attribute(media) === 'false' && media.includes('NoRTSPStreaming="true"'),
      media),
    services: either(attribute(services) === 'true', attribute(services) === 'false', services),
    streamUri: either(uri.status === 200, t.faultCodes(uri.body).includes('ter:ActionNotSupported'), uri.body),
  };
}

const everyClaim = (value) => ({ scopes: value, discovery: value, capabilities: value, mediaCapabilities: value,
  services: value, streamUri: value });

// A user written into the file while serve runs plays at once; the users taken out of it no longer do.
async function usersFollowTheFile(ffprobe, root, uri) {
  const file = path.join(root, t.USERS_FILE);
  await assert.rejects(probe(ffprobe, withUser(uri, LATE_USER, LATE_PASSWORD)), /401/);
  fs.appendFileSync(file, LATE_USER + ':' + LATE_PASSWORD + '\n');
  assert.strictEqual((await probe(ffprobe, withUser(uri, LATE_USER, LATE_PASSWORD))).codec_name, 'h264');
  fs.writeFileSync(file, LATE_USER + ':' + LATE_PASSWORD + '\n');
  await assert.rejects(probe(ffprobe, withUser(uri, USER, PASSWORD)), /401/);
  assert.strictEqual((await probe(ffprobe, withUser(uri, LATE_USER, LATE_PASSWORD))).codec_name, 'h264');
}

// Another program on the RTSP port: serve warns and runs on, telling no client of a stream.
async function withoutStream(program, deviceTree) {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const { dir, root } = t.freshRoot(deviceTree);
  const server = await t.startServer(program, root, USER, PASSWORD, WITH_DISCOVERY.concat(['--rtsp-port',
    String(taken.address().port)]));
  try {
    await t.printed(server, /serve: warning, no stream: rtsp:\/\/127\.0\.0\.1:\d+\/ch1/);
    assert.deepStrictEqual(await streamingClaims(server), everyClaim(false));
  } finally {
    await t.stopServer(server);
    taken.close();
  }
  fs.rmSync(dir, { recursive: true, force: true });
}

async function main() {
  const ffprobe = findProgram('ffprobe');
  const ffmpeg = findProgram('ffmpeg');
  if (!ffprobe || !ffmpeg)
    t.skip('ffprobe and ffmpeg are not installed (scripts/install-deps.sh web)');
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD, WITH_DISCOVERY);
  try {
    assert.deepStrictEqual(await streamingClaims(server), everyClaim(true));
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
    await usersFollowTheFile(ffprobe, root, uri);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  await withoutStream(args.program, args['device-tree']);
  console.log('onvif stream: played');
}

main().catch((error) => {
  console.error(error.stack || String(error), error.stderr || '');
  process.exit(1);
});
