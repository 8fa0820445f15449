// A recorder adding the camera, each step from what the earlier ones answered: a unicast Probe
// to loopback finds the device service; then the clock, device information, services,
// capabilities, profiles, the stream URI and the snapshot URI (both fetched: ffprobe plays the
// stream, the snapshot is a JPEG by HTTP digest), imaging settings read and set, and an events
// pull point that tells a day/night change.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const dgram = require('dgram');
const fs = require('fs');
const t = require('./OnvifSupport');

const USER = 'recorder';
const PASSWORD = 'onboard-pass';
const FRAME = { width: 640, height: 360 };
const WSA = 'http://schemas.xmlsoap.org/ws/2004/08/addressing';
const DISCOVERY = 'http://schemas.xmlsoap.org/ws/2005/04/discovery';
const DN = 'http://www.onvif.org/ver10/network/wsdl';
const EVENTS_NS = 'xmlns:tev="http://www.onvif.org/ver10/events/wsdl" xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"';
const SERVICE_NS = {
  media: 'http://www.onvif.org/ver10/media/wsdl',
  imaging: 'http://www.onvif.org/ver20/imaging/wsdl',
  events: 'http://www.onvif.org/ver10/events/wsdl',
};
const SOURCE = '<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>';
const SET_BRIGHTNESS = 70;
// Bounds the pulls only (each waits for the next message itself).
const MAX_PULLS = 20;
const PLAYER_TIMEOUT_MS = 60000;

function findProgram(name) {
  const found = childProcess.spawnSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

function printedPort(server, pattern) {
  return new Promise((resolve) => {
    const look = () => {
      const found = pattern.exec(server.output());
      if (found) {
        server.process.stdout.removeListener('data', look);
        resolve(Number(found[1]));
      }
      return found;
    };
    if (!look())
      server.process.stdout.on('data', look);
  });
}

// Step 0: the device service's address from a unicast Probe's ProbeMatch.
async function discover(server) {
  const port = await printedPort(server, /serve: discovery on UDP port (\d+)/);
  const id = 'urn:uuid:' + crypto.randomUUID();
  const probe = '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="' + t.NS.env + '" xmlns:a="' + WSA +
    '" xmlns:d="' + DISCOVERY + '" xmlns:dn="' + DN + '"><s:Header><a:MessageID>' + id + '</a:MessageID>' +
    '<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To><a:Action>' + DISCOVERY + '/Probe</a:Action>' +
    '</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>';
  const answer = await new Promise((resolve, reject) => {
    const socket = dgram.createSocket('udp4');
    socket.on('error', reject);
    socket.on('message', (message) => { socket.close(); resolve(message.toString('utf8')); });
    socket.bind(0, '127.0.0.1', () => socket.send(probe, port, '127.0.0.1'));
  });
  assert.deepStrictEqual(t.texts(answer, 'RelatesTo'), [id], answer);
  const addresses = t.texts(answer, 'XAddrs');
  assert.strictEqual(addresses.length, 1, answer);
  return new URL(addresses[0]);
}

async function call(server, url, body, header = t.tokenHeader(USER, PASSWORD)) {
  const reply = await t.httpRequest(server.port, 'POST', url.pathname + url.search,
    t.envelope(header, body).replace('<s:Body>', '<s:Body ' + EVENTS_NS + '>'), 'application/soap+xml; charset=utf-8');
  assert.strictEqual(reply.status, 200, body + '\n' + reply.body);
  return reply.body;
}

// Steps 1 to 3: the clock without a token, then the device, its services and capabilities.
async function device(server, deviceUrl) {
  const clock = await call(server, deviceUrl, '<tds:GetSystemDateAndTime/>', '');
  assert.match(clock, /<tt:UTCDateTime><tt:Time>.*<tt:Year>\d{4}<\/tt:Year>.*<\/tt:UTCDateTime>/);
  const information = await call(server, deviceUrl, '<tds:GetDeviceInformation/>');
  assert.deepStrictEqual(t.texts(information, 'Manufacturer'), ['Tarvix'], information);
  const services = await call(server, deviceUrl,
    '<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>');
  const namespaces = t.texts(services, 'Namespace');
  const addresses = t.texts(services, 'XAddr');
  const found = {};
  for (const [name, ns] of Object.entries(SERVICE_NS)) {
    const at = namespaces.indexOf(ns);
    assert.ok(at >= 0, name + ' service missing:\n' + services);
    found[name] = new URL(addresses[at]);
  }
  const capabilities = await call(server, deviceUrl, '<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>');
  assert.ok(t.texts(capabilities, 'XAddr').includes(found.events.href), capabilities);
  return found;
}

// Steps 4 and 5: the profile, its stream and snapshot.
async function media(server, mediaUrl, ffprobe) {
  const profiles = await call(server, mediaUrl, '<trt:GetProfiles/>');
  const token = /<trt:Profiles token="([^"]+)"/.exec(profiles)[1];
  const stream = t.texts(await call(server, mediaUrl, '<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast' +
    '</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>' +
    token + '</trt:ProfileToken></trt:GetStreamUri>'), 'Uri')[0];
  const snapshot = new URL(t.texts(await call(server, mediaUrl, '<trt:GetSnapshotUri><trt:ProfileToken>' + token +
    '</trt:ProfileToken></trt:GetSnapshotUri>'), 'Uri')[0]);
  const jpeg = await t.digestGet(server.port, snapshot.pathname + snapshot.search, USER, PASSWORD);
  assert.deepStrictEqual([jpeg.status, jpeg.headers['content-type'], jpeg.body[0], jpeg.body[1]],
    [200, 'image/jpeg', 0xff, 0xd8]);
  const played = childProcess.spawnSync(ffprobe, ['-v', 'error', '-rtsp_transport', 'tcp', '-select_streams', 'v:0',
    '-show_entries', 'stream=codec_name,width,height', '-of', 'json',
    stream.replace('rtsp://', 'rtsp://' + USER + ':' + PASSWORD + '@')], { encoding: 'utf8', timeout: PLAYER_TIMEOUT_MS });
  assert.strictEqual(played.status, 0, played.stderr);
  assert.deepStrictEqual(JSON.parse(played.stdout).streams[0],
    { codec_name: 'h264', width: FRAME.width, height: FRAME.height });
}

// Step 6: the settings read, one set, read back.
async function imaging(server, imagingUrl) {
  await call(server, imagingUrl, '<timg:GetOptions>' + SOURCE + '</timg:GetOptions>');
  await call(server, imagingUrl, '<timg:SetImagingSettings>' + SOURCE + '<timg:ImagingSettings><tt:Brightness>' +
    SET_BRIGHTNESS + '</tt:Brightness></timg:ImagingSettings><timg:ForcePersistence>false</timg:ForcePersistence>' +
    '</timg:SetImagingSettings>');
  const settings = await call(server, imagingUrl, '<timg:GetImagingSettings>' + SOURCE + '</timg:GetImagingSettings>');
  assert.deepStrictEqual(t.texts(settings, 'Brightness').map(Number), [SET_BRIGHTNESS], settings);
}

// The DayNight messages of each pull until one tells the state wanted.
async function pullUntilDayNight(server, pullPoint, operation, state) {
  for (let pulls = 0; pulls < MAX_PULLS; pulls++) {
    const xml = await call(server, pullPoint,
      '<tev:PullMessages><tev:Timeout>PT5S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>');
    const told = [...xml.matchAll(/tx:DayNight<\/wsnt:Topic>.*?PropertyOperation="(\w+)".*?<tt:Data><tt:SimpleItem Name="State" Value="([^"]*)"/g)]
      .map((m) => m[1] + ' ' + m[2]);
    if (told.includes(operation + ' ' + state))
      return;
  }
  assert.fail('no DayNight ' + operation + ' ' + state + ' in ' + MAX_PULLS + ' pulls');
}

// Step 7: a pull point tells the present day, then the switch to night.
async function events(server, eventsUrl) {
  const created = await call(server, eventsUrl, '<tev:CreatePullPointSubscription/>');
  const pullPoint = new URL(t.texts(created, 'Address')[0]);
  await pullUntilDayNight(server, pullPoint, 'Initialized', 'Day');
  const night = await t.httpRequest(server.port, 'POST', '/api/sim/daynight', 'night', 'text/plain');
  assert.strictEqual(night.status, 200, night.body);
  await pullUntilDayNight(server, pullPoint, 'Changed', 'Night');
  await call(server, pullPoint, '<wsnt:Unsubscribe/>');
}

async function main() {
  const ffprobe = findProgram('ffprobe');
  if (!ffprobe)
    t.skip('ffprobe is not installed (scripts/install-deps.sh web)');
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD, ['--discovery-port', '0']);
  try {
    const deviceUrl = await discover(server);
    assert.strictEqual(deviceUrl.port, String(server.port));
    const services = await device(server, deviceUrl);
    await media(server, services.media, ffprobe);
    await imaging(server, services.imaging);
    await events(server, services.events);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif onboarding: the camera was added');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
