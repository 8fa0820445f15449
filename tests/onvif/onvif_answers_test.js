// The device and media answers a recorder asks for while it adds the camera, against the
// machine they describe: tokens whose created time has a zone offset, capabilities by
// category, honest scopes and profiles, the media configurations and their options, the host
// name, interfaces and name servers, the preset's name in the imaging namespace, and numbers
// beyond the advertised range refused.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const t = require('./OnvifSupport');

const USER = 'recorder';
const PASSWORD = 'recorder-password';
const SOURCE = '<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>';
const MINUTE_MS = 60000;
const FRAME = { width: '640', height: '360' };

// The present instant as xs:dateTime in a zone offsetMinutes east of UTC ("+01:00", "-05:30").
function createdAt(offsetMinutes) {
  const shifted = new Date(Date.now() + offsetMinutes * MINUTE_MS).toISOString().slice(0, 19);
  const size = Math.abs(offsetMinutes);
  const zone = (offsetMinutes < 0 ? '-' : '+') + String(Math.floor(size / 60)).padStart(2, '0') + ':' +
    String(size % 60).padStart(2, '0');
  return shifted + zone;
}

async function ask(server, service, body, header = t.tokenHeader(USER, PASSWORD)) {
  return t.soap(server.port, service, body, header);
}

async function answer(server, service, body) {
  const reply = await ask(server, service, body);
  assert.strictEqual(reply.status, 200, body + '\n' + reply.body);
  return reply.body;
}

async function fault(server, service, body, codes) {
  const reply = await ask(server, service, body);
  assert.deepStrictEqual(t.faultCodes(reply.body), codes, body + '\n' + reply.body);
}

async function zonedTokens(server) {
  for (const offset of [0, 60, -330, 840]) {
    const created = createdAt(offset);
    const reply = await ask(server, 'device_service', '<tds:GetScopes/>', t.tokenHeader(USER, PASSWORD, { created }));
    assert.strictEqual(reply.status, 200, created + '\n' + reply.body);
  }
  const stale = createdAt(60).replace(/\+01:00$/, '-01:00');
  const refused = await ask(server, 'device_service', '<tds:GetScopes/>', t.tokenHeader(USER, PASSWORD, { created: stale }));
  assert.deepStrictEqual(t.faultCodes(refused.body), ['env:Sender', 'ter:NotAuthorized'], stale);
}

const categories = (xml) => (xml.match(/<tt:(Analytics|Device|Events|Imaging|Media|PTZ)>/g) || []).map((tag) => tag.slice(4, -1));

async function capabilitiesByCategory(server) {
  const one = (names) => '<tds:GetCapabilities>' + names.map((n) => '<tds:Category>' + n + '</tds:Category>').join('') +
    '</tds:GetCapabilities>';
  const every = ['Device', 'Events', 'Imaging', 'Media'];
  assert.deepStrictEqual(categories(await answer(server, 'device_service', one([]))), every);
  assert.deepStrictEqual(categories(await answer(server, 'device_service', one(['All']))), every);
  assert.deepStrictEqual(categories(await answer(server, 'device_service', one(['Media', 'Device']))), ['Device', 'Media']);
  const events = await answer(server, 'device_service', one(['Events']));
  assert.deepStrictEqual(categories(events), ['Events']);
  assert.deepStrictEqual(t.texts(events, 'XAddr'), ['http://127.0.0.1:' + server.port + '/onvif/event_service']);
  for (const missing of ['PTZ', 'Analytics'])
    await fault(server, 'device_service', one([missing]), ['env:Receiver', 'ter:ActionNotSupported', 'ter:NoSuchService']);
  await fault(server, 'device_service', one(['Everything']), ['env:Sender', 'ter:InvalidArgVal']);
}

// The stream is claimed and its URI given (onvif_stream_test plays it); no snapshot yet; the
// encoder is the frame's size.
async function honestMedia(server) {
  const scopes = t.texts(await answer(server, 'device_service', '<tds:GetScopes/>'), 'ScopeItem');
  for (const claim of [/Profile\/Streaming$/, /type\/video_encoder$/])
    assert.ok(scopes.some((s) => claim.test(s)), scopes.join(' '));
  for (const body of ['<trt:GetProfiles/>', '<trt:GetProfile><trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetProfile>']) {
    const xml = await answer(server, 'media_service', body);
    assert.ok(xml.includes('width="640" height="360"'), xml);
    assert.deepStrictEqual([t.texts(xml, 'Width'), t.texts(xml, 'Height')], [[FRAME.width], [FRAME.height]], xml);
  }
  await fault(server, 'media_service', '<trt:GetProfile><trt:ProfileToken>Profile_9</trt:ProfileToken></trt:GetProfile>',
    ['env:Sender', 'ter:InvalidArgVal', 'ter:NoProfile']);
  const sources = await answer(server, 'media_service', '<trt:GetVideoSources/>');
  assert.deepStrictEqual([t.texts(sources, 'Width'), t.texts(sources, 'Height')], [[FRAME.width], [FRAME.height]]);
  const encoders = await answer(server, 'media_service', '<trt:GetVideoEncoderConfigurations/>');
  assert.deepStrictEqual([t.texts(encoders, 'Width'), t.texts(encoders, 'UseCount')], [[FRAME.width], ['1']]);
  const rate = t.texts(encoders, 'FrameRateLimit')[0];
  const options = await answer(server, 'media_service', '<trt:GetVideoEncoderConfigurationOptions/>');
  assert.deepStrictEqual(t.texts(options, 'Min').slice(-3), [rate, rate, '1'], options);
  const one = await answer(server, 'media_service', '<trt:GetVideoSourceConfiguration><trt:ConfigurationToken>' +
    'VideoSourceConfiguration_1</trt:ConfigurationToken></trt:GetVideoSourceConfiguration>');
  assert.deepStrictEqual(t.texts(one, 'SourceToken'), ['VideoSource_1']);
  await fault(server, 'media_service', '<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>x' +
    '</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>', ['env:Sender', 'ter:InvalidArgVal', 'ter:NoConfig']);
  const snapshotUri = (profile) => '<trt:GetSnapshotUri><trt:ProfileToken>' + profile + '</trt:ProfileToken></trt:GetSnapshotUri>';
  const snapshot = t.texts(await answer(server, 'media_service', snapshotUri('Profile_1')), 'Uri');
  assert.deepStrictEqual(snapshot, ['http://127.0.0.1:' + server.port + '/onvif/snapshot.jpg?channel=1']);
  await fault(server, 'media_service', snapshotUri('Profile_9'), ['env:Sender', 'ter:InvalidArgVal', 'ter:NoProfile']);
  await fault(server, 'media_service', '<trt:GetSnapshotUri/>', ['env:Sender', 'ter:InvalidArgs']);
  const streamUri = (stream, protocol, profile = 'Profile_1') => '<trt:GetStreamUri><trt:StreamSetup><tt:Stream>' + stream +
    '</tt:Stream><tt:Transport><tt:Protocol>' + protocol + '</tt:Protocol></tt:Transport></trt:StreamSetup>' +
    '<trt:ProfileToken>' + profile + '</trt:ProfileToken></trt:GetStreamUri>';
  for (const protocol of ['RTSP', 'UDP']) {
    const uri = t.texts(await answer(server, 'media_service', streamUri('RTP-Unicast', protocol)), 'Uri');
    assert.strictEqual(uri.length, 1);
    assert.match(uri[0], /^rtsp:\/\/127\.0\.0\.1:\d+\/ch1$/);
  }
  for (const [stream, protocol] of [['RTP-Multicast', 'UDP'], ['RTP-Unicast', 'HTTP']])
    await fault(server, 'media_service', streamUri(stream, protocol), ['env:Sender', 'ter:InvalidArgVal', 'ter:InvalidStreamSetup']);
  await fault(server, 'media_service', streamUri('RTP-Unicast', 'RTSP', 'Profile_9'), ['env:Sender', 'ter:InvalidArgVal', 'ter:NoProfile']);
  await fault(server, 'media_service', '<trt:GetStreamUri/>', ['env:Sender', 'ter:InvalidArgs']);
  const capabilities = await answer(server, 'media_service', '<trt:GetServiceCapabilities/>');
  assert.ok(/RTP_RTSP_TCP="true"/.test(capabilities) && !/NoRTSPStreaming/.test(capabilities) &&
    /SnapshotUri="true"/.test(capabilities), capabilities);
}

function resolverNameservers() {
  const text = fs.existsSync('/etc/resolv.conf') ? fs.readFileSync('/etc/resolv.conf', 'utf8') : '';
  return [...text.matchAll(/^nameserver\s+([0-9a-fA-F.:]+)\s*$/gm)].map((m) => m[1]).slice(0, 3);
}

// What the device says of the machine is the machine's.
async function theMachine(server) {
  const hostname = await answer(server, 'device_service', '<tds:GetHostname/>');
  assert.deepStrictEqual(t.texts(hostname, 'Name'), [os.hostname()]);
  const interfaces = await answer(server, 'device_service', '<tds:GetNetworkInterfaces/>');
  const tokens = [...interfaces.matchAll(/<tds:NetworkInterfaces token="([^"]+)"/g)].map((m) => m[1]).sort();
  assert.deepStrictEqual(tokens, fs.readdirSync('/sys/class/net').sort(), interfaces);
  const addresses = Object.values(os.networkInterfaces()).flat().filter((a) => a.family === 'IPv4').map((a) => a.address);
  assert.deepStrictEqual(t.texts(interfaces, 'Address').sort(), addresses.sort(), interfaces);
  const dns = await answer(server, 'device_service', '<tds:GetDNS/>');
  const servers = t.texts(dns, 'IPv4Address').concat(t.texts(dns, 'IPv6Address'));
  assert.deepStrictEqual(servers.sort(), resolverNameservers().sort(), dns);
  for (const body of ['<tds:GetNTP/>', '<tds:GetWsdlUrl/>', '<tds:GetServiceCapabilities/>'])
    await answer(server, 'device_service', body);
  await fault(server, 'device_service', '<tds:SystemReboot/>', ['env:Receiver', 'ter:ActionNotSupported']);
}

async function imagingForms(server) {
  const presets = await answer(server, 'imaging_service', '<timg:GetPresets>' + SOURCE + '</timg:GetPresets>');
  assert.ok(/<timg:Name>Factory settings<\/timg:Name>/.test(presets) && !presets.includes('<tt:Name>'), presets);
  for (const text of ['100.4', '0x10', '-0.4'])
    await fault(server, 'imaging_service', '<timg:SetImagingSettings>' + SOURCE + '<timg:ImagingSettings><tt:Brightness>' +
      text + '</tt:Brightness></timg:ImagingSettings></timg:SetImagingSettings>',
    ['env:Sender', 'ter:InvalidArgVal', 'ter:SettingsInvalid']);
}

const EVENTS_NS = 'xmlns:tev="http://www.onvif.org/ver10/events/wsdl" xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"';

async function onPullPoint(server, address, body) {
  const url = new URL(address);
  const reply = await t.httpRequest(server.port, 'POST', url.pathname + url.search,
    t.envelope(t.tokenHeader(USER, PASSWORD), body).replace('<s:Body>', '<s:Body ' + EVENTS_NS + '>'),
    'application/soap+xml; charset=utf-8');
  return reply;
}

// The property messages of a pull: [topic, operation, value].
function messages(xml) {
  return [...xml.matchAll(/tns1:VideoSource\/tx:(\w+)<\/wsnt:Topic>.*?PropertyOperation="(\w+)".*?<tt:Data><tt:SimpleItem Name="\w+" Value="([^"]*)"/g)]
    .map((m) => [m[1], m[2], m[3]]);
}

// Pulls until the wanted messages came (each pull waits for the next change itself).
async function pullUntil(server, address, count) {
  const got = [];
  for (let pulls = 0; got.length < count && pulls < 20; pulls++) {
    const reply = await onPullPoint(server, address,
      '<tev:PullMessages><tev:Timeout>PT5S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>');
    assert.strictEqual(reply.status, 200, reply.body);
    got.push(...messages(reply.body));
  }
  return got;
}

// A pull point tells the present state, then a night switch and a preset switch as they happen.
async function events(server) {
  const body = '<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT60S</tev:InitialTerminationTime>' +
    '</tev:CreatePullPointSubscription>';
  const created = await t.httpRequest(server.port, 'POST', '/onvif/event_service',
    t.envelope(t.tokenHeader(USER, PASSWORD), body).replace('<s:Body>', '<s:Body ' + EVENTS_NS + '>'),
    'application/soap+xml');
  assert.strictEqual(created.status, 200, created.body);
  const address = t.texts(created.body, 'Address')[0];
  assert.ok(/\/onvif\/event_service\?subscription=\d+$/.test(address), created.body);
  assert.deepStrictEqual(await pullUntil(server, address, 3),
    [['DayNight', 'Initialized', 'Day'], ['IrCutFilter', 'Initialized', 'AUTO'], ['ImagingPreset', 'Initialized', 'Scheme_0']]);
  const irCut = (mode) => answer(server, 'imaging_service', '<timg:SetImagingSettings>' + SOURCE +
    '<timg:ImagingSettings><tt:IrCutFilter>' + mode + '</tt:IrCutFilter></timg:ImagingSettings>' +
    '<timg:ForcePersistence>false</timg:ForcePersistence></timg:SetImagingSettings>');
  const sorted = (list) => list.map((m) => m.join(' ')).sort();
  // OFF is the Night mode: the processor turns to night at once. Back in AUTO it keeps the state
  // until the scene's light decides, here the day scene set by hand.
  await irCut('OFF');
  assert.deepStrictEqual(sorted(await pullUntil(server, address, 2)),
    sorted([['DayNight', 'Changed', 'Night'], ['IrCutFilter', 'Changed', 'OFF']]));
  await irCut('AUTO');
  assert.deepStrictEqual(await pullUntil(server, address, 1), [['IrCutFilter', 'Changed', 'AUTO']]);
  const day = await t.httpRequest(server.port, 'POST', '/api/sim/daynight', 'day', 'text/plain');
  assert.strictEqual(day.status, 200, day.body);
  assert.deepStrictEqual(await pullUntil(server, address, 1), [['DayNight', 'Changed', 'Day']]);
  const scene = await t.httpRequest(server.port, 'POST', '/api/sim/daynight', 'night', 'text/plain');
  assert.strictEqual(scene.status, 200, scene.body);
  assert.deepStrictEqual(await pullUntil(server, address, 1), [['DayNight', 'Changed', 'Night']]);
  await answer(server, 'imaging_service', '<timg:SetCurrentPreset>' + SOURCE +
    '<timg:PresetToken>Scheme_1</timg:PresetToken></timg:SetCurrentPreset>');
  const preset = await pullUntil(server, address, 1);
  assert.deepStrictEqual(preset.filter((m) => m[0] === 'ImagingPreset'), [['ImagingPreset', 'Changed', 'Scheme_1']]);
  const renewed = await onPullPoint(server, address, '<wsnt:Renew><wsnt:TerminationTime>PT120S</wsnt:TerminationTime></wsnt:Renew>');
  assert.strictEqual(renewed.status, 200, renewed.body);
  assert.strictEqual((await onPullPoint(server, address, '<wsnt:Unsubscribe/>')).status, 200);
  const gone = await onPullPoint(server, address,
    '<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>');
  assert.deepStrictEqual(t.faultCodes(gone.body), ['env:Sender', 'ter:InvalidArgVal'], gone.body);
}

async function main() {
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  try {
    await zonedTokens(server);
    await capabilitiesByCategory(server);
    await honestMedia(server);
    await theMachine(server);
    await imagingForms(server);
    await events(server);
  } finally {
    await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif answers: checked');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
