// A real ONVIF client (the npm package onvif) on tarvix-host serve: it connects with a user,
// reads and sets imaging settings, reads the options, moves the focus and switches presets;
// each step is checked against the simulated processor's call log and the scheme files.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const t = require('./OnvifSupport');

const USER = 'vms';
const PASSWORD = 'camera-password';
const SOURCE = '<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>';
const SET_OPTION = 0;
const KEY = { brightness: 34, dayNight: 144, wbMode: 768, redGain: 770, blueGain: 771, exposeMode: 16, fixShutter: 50,
  focusFar: 1554, focusNear: 1553 };
// The reference device: brightness 50 by factory; the lens starts at 2048 and moves 64 a step.
const FACTORY_BRIGHTNESS = 50;
const FOCUS_START = 2048;
const FOCUS_STEP = 64;
// The shutter list's "1/100" is item 8; "1/1" the longest (1 s) and "1/100000" the shortest (10 us) at 25 fps;
// at 60 fps the list ends at "1/4000".
const SHUTTER_1_100 = 8;
const LONGEST_EXPOSURE = '1000000';
const SHORTEST_AT_25 = '10';
const SHORTEST_AT_60 = '250';

function loadClient(modules) {
  try {
    return require(path.join(modules, 'onvif'));
  } catch (error) {
    t.skip('the npm package onvif is not installed in ' + modules +
      ' (bash scripts/install-deps.sh node build): ' + error.message);
  }
}

// The client's callback operations as promises.
function call(cam, name, ...args) {
  return new Promise((resolve, reject) => {
    cam[name](...args, (error, result) => (error ? reject(error) : resolve(result)));
  });
}

async function raw(server, body) {
  const answer = await t.soap(server.port, 'imaging_service', body, t.tokenHeader(USER, PASSWORD));
  assert.strictEqual(answer.status, 200, answer.body);
  return answer.body;
}

async function setCalls(server, since, key) {
  return (await t.callsSince(server.port, since)).filter((c) => c.opt === SET_OPTION && c.cmd === key);
}

async function connect(Cam, server) {
  const cam = new Cam({ hostname: '127.0.0.1', port: server.port, username: USER, password: PASSWORD,
    autoconnect: false });
  await call(cam, 'connect');
  assert.deepStrictEqual(cam.videoSources.map((source) => source.$.token), ['VideoSource_1']);
  assert.ok(cam.uri.imaging, 'the client found no imaging service');
  const device = await call(cam, 'getDeviceInformation');
  assert.strictEqual(device.model, 'Hi3516CV500', JSON.stringify(device));
  return cam;
}

async function readAndSetSettings(cam, server, root) {
  const before = await call(cam, 'getImagingSettings');
  assert.strictEqual(before.brightness, FACTORY_BRIGHTNESS, JSON.stringify(before));
  assert.strictEqual(before.irCutFilter, 'AUTO');
  const since = await t.callCount(server.port);
  await call(cam, 'setImagingSettings', { brightness: 70, irCutFilter: 'OFF',
    whiteBalance: { mode: 'MANUAL', crGain: 40, cbGain: 60 }, exposure: { mode: 'MANUAL', exposureTime: 10000 } });
  const expected = [[KEY.brightness, 70], [KEY.dayNight, 2], [KEY.wbMode, 4], [KEY.redGain, 40], [KEY.blueGain, 60],
    [KEY.exposeMode, 3], [KEY.fixShutter, SHUTTER_1_100]];
  const scheme = t.schemeFile(root);
  for (const [key, value] of expected) {
    const sets = await setCalls(server, since, key);
    assert.deepStrictEqual(sets.map((c) => c.value), [value], 'processor calls of key ' + key);
    assert.strictEqual(scheme.get(key), value, 'scheme 0 file, key ' + key);
  }
  const after = await call(cam, 'getImagingSettings');
  assert.strictEqual(after.brightness, 70);
  assert.strictEqual(after.irCutFilter, 'OFF');
  assert.deepStrictEqual([after.whiteBalance.mode, after.whiteBalance.crGain, after.whiteBalance.cbGain],
    ['MANUAL', 40, 60]);
  assert.deepStrictEqual([after.exposure.mode, after.exposure.exposureTime], ['MANUAL', 10000]);
}

function rangeOf(xml, element) {
  const found = new RegExp('<tt:' + element + '><tt:Min>([^<]*)</tt:Min><tt:Max>([^<]*)</tt:Max></tt:' + element + '>')
    .exec(xml);
  assert.ok(found, element + ' has no range in\n' + xml);
  return [found[1], found[2]];
}

// GetOptions is not in the client: the test sends it itself, with the same kind of token.
async function readOptions(server) {
  const request = '<timg:GetOptions>' + SOURCE + '</timg:GetOptions>';
  const at25 = await raw(server, request);
  assert.deepStrictEqual(rangeOf(at25, 'Brightness'), ['0', '100']);
  assert.deepStrictEqual(rangeOf(at25, 'ExposureTime'), [SHORTEST_AT_25, LONGEST_EXPOSURE]);
  assert.deepStrictEqual(t.texts(at25, 'IrCutFilterModes'), ['AUTO', 'ON', 'OFF']);
  const fps = await t.httpRequest(server.port, 'POST', '/api/sim/fps', '60');
  assert.strictEqual(fps.status, 200, fps.body);
  const at60 = await raw(server, request);
  assert.deepStrictEqual(rangeOf(at60, 'ExposureTime'), [SHORTEST_AT_60, LONGEST_EXPOSURE]);
  await t.httpRequest(server.port, 'POST', '/api/sim/fps', '25');
}

async function moveFocus(cam, server) {
  const since = await t.callCount(server.port);
  await call(cam, 'imagingMove', { relative: { distance: 3 } });
  assert.strictEqual((await setCalls(server, since, KEY.focusFar)).length, 3);
  const moved = await call(cam, 'imagingGetStatus');
  assert.strictEqual(moved.focusStatus20.position, FOCUS_START + 3 * FOCUS_STEP, JSON.stringify(moved));
  await call(cam, 'imagingMove', { continuous: { speed: -0.5 } });
  await call(cam, 'imagingStop', {});
  assert.strictEqual((await setCalls(server, since, KEY.focusNear)).length, 1);
  const back = await call(cam, 'imagingGetStatus');
  assert.strictEqual(back.focusStatus20.position, FOCUS_START + 2 * FOCUS_STEP);
}

async function currentScheme(server) {
  const answer = await t.httpRequest(server.port, 'GET', '/api/scheme');
  return JSON.parse(answer.body);
}

// GetPresets is not in the client either; the current preset and the switch are.
async function presets(cam, server) {
  const { schemes } = await currentScheme(server);
  const list = await raw(server, '<timg:GetPresets>' + SOURCE + '</timg:GetPresets>');
  const tokens = [...list.matchAll(/<timg:Preset token="([^"]*)"/g)].map((found) => found[1]);
  const expected = Array.from({ length: schemes }, (_, i) => 'Scheme_' + i).concat(['Factory']);
  assert.deepStrictEqual(tokens, expected);
  assert.strictEqual((await call(cam, 'getCurrentImagingPreset')).$.token, 'Scheme_0');
  await call(cam, 'setCurrentImagingPreset', { presetToken: 'Scheme_1' });
  assert.strictEqual((await currentScheme(server)).scheme, 1);
  assert.strictEqual((await call(cam, 'getCurrentImagingPreset')).$.token, 'Scheme_1');
  assert.strictEqual((await call(cam, 'getImagingSettings')).brightness, FACTORY_BRIGHTNESS, 'scheme 1 is untouched');
  await call(cam, 'setCurrentImagingPreset', { presetToken: 'Factory' });
  await assert.rejects(call(cam, 'setImagingSettings', { brightness: 80 }), /read-only/);
  await call(cam, 'setCurrentImagingPreset', { presetToken: 'Scheme_0' });
  assert.strictEqual((await call(cam, 'getImagingSettings')).brightness, 70, 'scheme 0 keeps what was saved');
}

async function main() {
  const args = t.options(process.argv);
  const { Cam } = loadClient(args['node-modules'] || '');
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  try {
    const cam = await connect(Cam, server);
    await readAndSetSettings(cam, server, root);
    await readOptions(server);
    await moveFocus(cam, server);
    await presets(cam, server);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif client: connect, settings, options, focus and presets passed');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
