// The snapshot as clients fetch it: the URI of GetSnapshotUri with HTTP digest (curl --digest,
// and a digest client of the test's own for what curl does not show). The JPEG is the
// preview's frame of the same state, 640x360; a wrong password, a replayed nonce count, a
// foreign realm and a camera without users are refused with 401 and a new challenge.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const t = require('./OnvifSupport');

const USER = 'viewer';
const PASSWORD = 'snap-pass';
const FRAME = { width: 640, height: 360 };
// JPEG at quality 90 against the lossless PNG of the same frame: well below a change of state.
const MAX_SAME_DIFFERENCE = 4;
const MIN_CHANGED_DIFFERENCE = 8;
const RAISED_BRIGHTNESS = 90;
// Guards against a hang only.
const TOOL_TIMEOUT_MS = 60000;

function findProgram(name) {
  const found = childProcess.spawnSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

// The image decoded to RGB bytes by ffmpeg, whatever its format; its size checked.
function decodeRgb(ffmpeg, bytes) {
  const decoded = childProcess.spawnSync(ffmpeg, ['-v', 'error', '-i', 'pipe:0', '-f', 'rawvideo', '-pix_fmt', 'rgb24',
    'pipe:1'], { input: bytes, maxBuffer: 16 * 1024 * 1024, timeout: TOOL_TIMEOUT_MS });
  assert.strictEqual(decoded.status, 0, String(decoded.stderr));
  assert.strictEqual(decoded.stdout.length, FRAME.width * FRAME.height * 3, 'not a 640x360 image');
  return decoded.stdout;
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i)
    sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

const isJpeg = (bytes) => bytes.length > 4 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;

async function snapshotPath(server) {
  const reply = await t.soap(server.port, 'media_service', '<trt:GetSnapshotUri><trt:ProfileToken>Profile_1' +
    '</trt:ProfileToken></trt:GetSnapshotUri>', t.tokenHeader(USER, PASSWORD));
  assert.strictEqual(reply.status, 200, reply.body);
  const uri = t.texts(reply.body, 'Uri');
  assert.deepStrictEqual(uri, ['http://127.0.0.1:' + server.port + '/onvif/snapshot.jpg?channel=1']);
  return new URL(uri[0].replace(/&amp;/g, '&'));
}

function curlDigest(curl, url, user, password, file) {
  const run = childProcess.spawnSync(curl, ['-s', '--digest', '-u', user + ':' + password, '-o', file, '-w',
    '%{http_code} %{content_type}', url], { encoding: 'utf8', timeout: TOOL_TIMEOUT_MS });
  assert.strictEqual(run.status, 0, run.stderr);
  return run.stdout;
}

async function preview(ffmpeg, server) {
  const png = await t.getBytes(server.port, '/api/preview.png?channel=1');
  assert.strictEqual(png.status, 200);
  return decodeRgb(ffmpeg, png.body);
}

async function setBrightness(server, value) {
  const reply = await t.soap(server.port, 'imaging_service', '<timg:SetImagingSettings><timg:VideoSourceToken>' +
    'VideoSource_1</timg:VideoSourceToken><timg:ImagingSettings><tt:Brightness>' + value + '</tt:Brightness>' +
    '</timg:ImagingSettings><timg:ForcePersistence>false</timg:ForcePersistence></timg:SetImagingSettings>',
  t.tokenHeader(USER, PASSWORD));
  assert.strictEqual(reply.status, 200, reply.body);
}

// The snapshot by curl matches the preview of the same state, and not that of another.
async function matchesPreview(ffmpeg, curl, server, url, dir) {
  const file = path.join(dir, 'snapshot.jpg');
  assert.strictEqual(curlDigest(curl, url.href, USER, PASSWORD, file), '200 image/jpeg');
  const first = fs.readFileSync(file);
  assert.ok(isJpeg(first), 'not a JPEG');
  const before = await preview(ffmpeg, server);
  assert.ok(meanDifference(decodeRgb(ffmpeg, first), before) <= MAX_SAME_DIFFERENCE);

  await setBrightness(server, RAISED_BRIGHTNESS);
  assert.strictEqual(curlDigest(curl, url.href, USER, PASSWORD, file), '200 image/jpeg');
  const raised = decodeRgb(ffmpeg, fs.readFileSync(file));
  const after = await preview(ffmpeg, server);
  const same = meanDifference(raised, after);
  const changed = meanDifference(raised, before);
  assert.ok(same <= MAX_SAME_DIFFERENCE && changed >= MIN_CHANGED_DIFFERENCE,
    'snapshot against its preview ' + same + ', against the earlier one ' + changed);
}

// Each refused request is a 401 with a fresh challenge of the same realm.
function assertChallenged(answer, challenge) {
  assert.strictEqual(answer.status, 401);
  const again = t.digestChallenge(answer.headers['www-authenticate']);
  assert.deepStrictEqual([again.realm, again.qop, again.algorithm], [challenge.realm, 'auth', 'MD5']);
  assert.notStrictEqual(again.nonce, challenge.nonce);
}

async function refusals(curl, server, url, root, dir) {
  const target = url.pathname + url.search;
  const good = await t.digestGet(server.port, target, USER, PASSWORD);
  assert.strictEqual(good.status, 200);
  assert.ok(isJpeg(good.body));
  const { challenge } = good;
  assert.deepStrictEqual([challenge.qop, challenge.algorithm], ['auth', 'MD5']);
  // The same nonce count again is a replay; a higher one on the same nonce is taken.
  assertChallenged(await t.getBytes(server.port, target, { Authorization: good.authorization }), challenge);
  const next = await t.getBytes(server.port, target,
    { Authorization: t.digestAuthorization(challenge, USER, PASSWORD, target, 2) });
  assert.strictEqual(next.status, 200);
  const cases = [
    ['wrong password', t.digestAuthorization(challenge, USER, 'wrong', target, 3)],
    ['unknown user', t.digestAuthorization(challenge, 'nobody', PASSWORD, target, 4)],
    ['another realm', t.digestAuthorization(Object.assign({}, challenge, { realm: 'other' }), USER, PASSWORD, target, 5)],
    ['another path', t.digestAuthorization(challenge, USER, PASSWORD, '/api/preview.png', 6)],
    ['basic', 'Basic ' + Buffer.from(USER + ':' + PASSWORD).toString('base64')],
  ];
  for (const [name, authorization] of cases) {
    const answer = await t.getBytes(server.port, target, { Authorization: authorization });
    assert.strictEqual(answer.status, 401, name);
    assertChallenged(answer, challenge);
  }
  const file = path.join(dir, 'refused.jpg');
  assert.strictEqual(curlDigest(curl, url.href, USER, 'wrong', file), '401 text/plain; charset=utf-8');
  // Without users nobody is let in, as ONVIF lets nobody in.
  fs.rmSync(path.join(root, t.USERS_FILE));
  assert.strictEqual(curlDigest(curl, url.href, USER, PASSWORD, file), '401 text/plain; charset=utf-8');
}

async function main() {
  const ffmpeg = findProgram('ffmpeg');
  const curl = findProgram('curl');
  if (!ffmpeg || !curl)
    t.skip('ffmpeg and curl are not installed (scripts/install-deps.sh web)');
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  try {
    const url = await snapshotPath(server);
    await matchesPreview(ffmpeg, curl, server, url, dir);
    await refusals(curl, server, url, root, dir);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif snapshot: matched the preview');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
