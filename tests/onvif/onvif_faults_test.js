// The ONVIF services' refusals: every malformed, unknown, out-of-range or unauthorised request
// gets its SOAP fault, and nothing reaches the processor or the scheme files.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const t = require('./OnvifSupport');

const USER = 'installer';
const PASSWORD = 'pass:word with blanks';
const SET_OPTION = 0;
const MINUTES = 60 * 1000;
const SOURCE = '<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>';
const SENDER = 'env:Sender';
const RECEIVER = 'env:Receiver';
const NOT_AUTHORIZED = [SENDER, 'ter:NotAuthorized'];
const SETTINGS_INVALID = [SENDER, 'ter:InvalidArgVal', 'ter:SettingsInvalid'];
const DEEP_NESTING = 100;
const CONCURRENT = 8;

function setSettings(settings) {
  return '<timg:SetImagingSettings>' + SOURCE + '<timg:ImagingSettings>' + settings +
    '</timg:ImagingSettings></timg:SetImagingSettings>';
}

const BRIGHTNESS_70 = setSettings('<tt:Brightness>70</tt:Brightness>');
const good = () => t.tokenHeader(USER, PASSWORD);
const minutesFromNow = (minutes) => new Date(Date.now() + minutes * MINUTES).toISOString();

// Each request is refused with the codes; none applies anything.
const CASES = [
  { name: 'no token', body: BRIGHTNESS_70, header: () => '', codes: NOT_AUTHORIZED },
  { name: 'wrong password', body: BRIGHTNESS_70, header: () => t.tokenHeader(USER, 'guess'), codes: NOT_AUTHORIZED },
  { name: 'unknown user', body: BRIGHTNESS_70, header: () => t.tokenHeader('nobody', PASSWORD), codes: NOT_AUTHORIZED },
  { name: 'digest of another text', body: BRIGHTNESS_70,
    header: () => t.tokenHeader(USER, PASSWORD, { digest: 'AAAAAAAAAAAAAAAAAAAAAAAAAAA=' }), codes: NOT_AUTHORIZED },
  { name: 'created 10 minutes ago', body: BRIGHTNESS_70,
    header: () => t.tokenHeader(USER, PASSWORD, { created: minutesFromNow(-10) }), codes: NOT_AUTHORIZED },
  { name: 'created 10 minutes ahead', body: BRIGHTNESS_70,
    header: () => t.tokenHeader(USER, PASSWORD, { created: minutesFromNow(10) }), codes: NOT_AUTHORIZED },
  { name: 'created not a time', body: BRIGHTNESS_70,
    header: () => t.tokenHeader(USER, PASSWORD, { created: 'yesterday' }), codes: NOT_AUTHORIZED },
  { name: 'plain-text password', body: BRIGHTNESS_70,
    header: () => t.tokenHeader(USER, PASSWORD, { digest: PASSWORD,
      type: 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText' }),
    codes: NOT_AUTHORIZED },
  { name: 'brightness above the range', body: setSettings('<tt:Brightness>101</tt:Brightness>'), header: good,
    codes: SETTINGS_INVALID },
  { name: 'brightness not a number', body: setSettings('<tt:Brightness>bright</tt:Brightness>'), header: good,
    codes: SETTINGS_INVALID },
  { name: 'a valid and an invalid setting', header: good, codes: SETTINGS_INVALID,
    body: setSettings('<tt:Contrast>60</tt:Contrast><tt:Sharpness>-1</tt:Sharpness>') },
  { name: 'unknown IrCutFilter mode', body: setSettings('<tt:IrCutFilter>SOMETIMES</tt:IrCutFilter>'), header: good,
    codes: SETTINGS_INVALID },
  { name: 'field without a key', header: good, codes: SETTINGS_INVALID,
    body: setSettings('<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:MinGain>3</tt:MinGain></tt:Exposure>') },
  { name: 'exposure time beyond the shutter list', header: good, codes: SETTINGS_INVALID,
    body: setSettings('<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:ExposureTime>5000000</tt:ExposureTime></tt:Exposure>') },
  { name: 'ForcePersistence not a boolean', header: good, codes: [SENDER, 'ter:InvalidArgVal'],
    body: '<timg:SetImagingSettings>' + SOURCE + '<timg:ImagingSettings><tt:Brightness>70</tt:Brightness>' +
      '</timg:ImagingSettings><timg:ForcePersistence>maybe</timg:ForcePersistence></timg:SetImagingSettings>' },
  { name: 'unknown video source', header: good, codes: [SENDER, 'ter:InvalidArgVal', 'ter:NoSource'],
    body: '<timg:SetImagingSettings><timg:VideoSourceToken>VideoSource_9</timg:VideoSourceToken><timg:ImagingSettings>' +
      '<tt:Brightness>70</tt:Brightness></timg:ImagingSettings></timg:SetImagingSettings>' },
  { name: 'no ImagingSettings', header: good, codes: [SENDER, 'ter:InvalidArgs'],
    body: '<timg:SetImagingSettings>' + SOURCE + '</timg:SetImagingSettings>' },
  { name: 'focus move too far', header: good, codes: SETTINGS_INVALID,
    body: '<timg:Move>' + SOURCE + '<timg:Focus><tt:Relative><tt:Distance>1000</tt:Distance></tt:Relative></timg:Focus></timg:Move>' },
  { name: 'absolute focus move', header: good, codes: SETTINGS_INVALID,
    body: '<timg:Move>' + SOURCE + '<timg:Focus><tt:Absolute><tt:Position>10</tt:Position></tt:Absolute></timg:Focus></timg:Move>' },
  { name: 'unknown preset', header: good, codes: [SENDER, 'ter:InvalidArgVal', 'ter:NoImagingPreset'],
    body: '<timg:SetCurrentPreset>' + SOURCE + '<timg:PresetToken>Scheme_99</timg:PresetToken></timg:SetCurrentPreset>' },
  { name: 'unknown operation', body: '<timg:Reboot/>', header: good, codes: [RECEIVER, 'ter:ActionNotSupported'] },
  { name: 'operation of another service', body: '<tds:GetDeviceInformation/>', header: good,
    codes: [RECEIVER, 'ter:ActionNotSupported'] },
];

// Raw bodies: not SOAP 1.2 at all.
const RAW_CASES = [
  { name: 'not XML', body: '<s:Envelope xmlns:s="' + t.NS.env + '"><s:Body>', codes: [SENDER, 'ter:WellFormed'] },
  { name: 'nested too deep', body: '<a>'.repeat(DEEP_NESTING) + '</a>'.repeat(DEEP_NESTING),
    codes: [SENDER, 'ter:WellFormed'] },
  { name: 'SOAP 1.1', codes: ['env:VersionMismatch'],
    body: '<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body><GetScopes/></e:Body></e:Envelope>' },
  { name: 'no Body', body: '<s:Envelope xmlns:s="' + t.NS.env + '"/>', codes: [SENDER, 'ter:InvalidArgs'] },
];

async function expectNothingApplied(server, root, name, act) {
  const before = await t.callCount(server.port);
  const scheme = fs.readFileSync(path.join(root, t.SCHEME_ZERO_FILE));
  await act();
  const sets = (await t.callsSince(server.port, before)).filter((call) => call.opt === SET_OPTION);
  assert.deepStrictEqual(sets, [], name + ': the processor was set');
  assert.ok(scheme.equals(fs.readFileSync(path.join(root, t.SCHEME_ZERO_FILE))), name + ': the scheme file changed');
}

function expectFault(answer, name, codes) {
  const status = codes[0] === RECEIVER ? 500 : 400;
  assert.strictEqual(answer.status, status, name + ': HTTP status\n' + answer.body);
  assert.deepStrictEqual(t.faultCodes(answer.body), codes, name + ': fault codes\n' + answer.body);
}

async function faultCases(server, root) {
  for (const row of CASES) {
    await expectNothingApplied(server, root, row.name, async () => {
      expectFault(await t.soap(server.port, 'imaging_service', row.body, row.header()), row.name, row.codes);
    });
  }
  for (const row of RAW_CASES) {
    await expectNothingApplied(server, root, row.name, async () => {
      const answer = await t.httpRequest(server.port, 'POST', '/onvif/device_service', row.body,
        'application/soap+xml');
      expectFault(answer, row.name, row.codes);
    });
  }
}

async function replayedNonce(server, root) {
  const nonce = Buffer.from('a nonce for one use').toString('base64');
  const created = new Date().toISOString();
  const first = await t.soap(server.port, 'imaging_service', '<timg:GetImagingSettings>' + SOURCE +
    '</timg:GetImagingSettings>', t.tokenHeader(USER, PASSWORD, { nonce, created }));
  assert.strictEqual(first.status, 200, 'the nonce\'s first use\n' + first.body);
  await expectNothingApplied(server, root, 'replayed nonce', async () => {
    const again = await t.soap(server.port, 'imaging_service', BRIGHTNESS_70,
      t.tokenHeader(USER, PASSWORD, { nonce, created }));
    expectFault(again, 'replayed nonce', NOT_AUTHORIZED);
  });
}

// Requests at once, as a client with several connections sends them: one nonce is taken once only.
async function concurrentNonces(server) {
  const nonce = Buffer.from('one nonce, many connections').toString('base64');
  const created = new Date().toISOString();
  const read = '<timg:GetImagingSettings>' + SOURCE + '</timg:GetImagingSettings>';
  const same = Array.from({ length: CONCURRENT }, () =>
    t.soap(server.port, 'imaging_service', read, t.tokenHeader(USER, PASSWORD, { nonce, created })));
  const fresh = Array.from({ length: CONCURRENT }, () => t.soap(server.port, 'imaging_service', read, good()));
  const [sameAnswers, freshAnswers] = await Promise.all([Promise.all(same), Promise.all(fresh)]);
  assert.deepStrictEqual(sameAnswers.map((answer) => answer.status).sort(),
    [200].concat(Array(CONCURRENT - 1).fill(400)), 'one nonce on several connections');
  assert.ok(freshAnswers.every((answer) => answer.status === 200), 'fresh nonces on several connections');
}

async function httpRefusals(server) {
  const wrongType = await t.httpRequest(server.port, 'POST', '/onvif/device_service', t.envelope('', '<tds:GetScopes/>'),
    'text/xml');
  assert.strictEqual(wrongType.status, 415, wrongType.body);
  const get = await t.httpRequest(server.port, 'GET', '/onvif/device_service');
  assert.strictEqual(get.status, 405, get.body);
  const unknown = await t.soap(server.port, 'ptz_service', '<tds:GetScopes/>', t.tokenHeader(USER, PASSWORD));
  assert.strictEqual(unknown.status, 404, unknown.body);
}

// The clock is the one operation a client may ask before it can make a token.
async function clockWithoutToken(server) {
  const answer = await t.soap(server.port, 'device_service', '<tds:GetSystemDateAndTime/>', '');
  assert.strictEqual(answer.status, 200, answer.body);
  const year = Number(t.texts(answer.body, 'Year')[0]);
  assert.strictEqual(year, new Date().getUTCFullYear(), answer.body);
}

function usersFileIsPrivate(server, root) {
  const stat = fs.statSync(path.join(root, t.USERS_FILE));
  assert.strictEqual(stat.mode & 0o777, 0o600, 'users file mode ' + (stat.mode & 0o777).toString(8));
  assert.ok(!(server.output() + server.errors()).includes(PASSWORD), 'serve printed the password');
}

// A bad --onvif-user is bad input, refused without echoing the password.
function badUserOption(program, root) {
  for (const given of ['no-colon-secretword', 'two words:secretword', ':secretword', 'name:']) {
    const run = childProcess.spawnSync(program, ['--root', root, 'serve', '--onvif-user', given], { encoding: 'utf8' });
    assert.strictEqual(run.status, 2, given + ': exit status ' + run.status + '\n' + run.stderr);
    assert.ok(!(run.stdout + run.stderr).includes('secretword'), given + ': the password was echoed\n' + run.stderr);
  }
}

const EVENTS = 'xmlns:tev="http://www.onvif.org/ver10/events/wsdl" xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2" ' +
  'xmlns:tns1="http://www.onvif.org/ver10/topics" xmlns:tx="urn:tarvix:events"';
const FILTER_FAULT = (name) => [SENDER, 'ter:InvalidArgVal', 'wsnt:' + name];
const expression = (dialect, text) => '<wsnt:TopicExpression Dialect="' + dialect + '">' + text + '</wsnt:TopicExpression>';
const CONCRETE_SET = 'http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet';
const FILTER_CASES = [
  { name: 'the Full dialect', codes: FILTER_FAULT('TopicExpressionDialectUnknownFault'),
    filter: expression('http://docs.oasis-open.org/wsn/t-1/TopicExpression/Full', 'tns1:VideoSource/*') },
  { name: 'a wildcard', filter: expression(CONCRETE_SET, 'tns1:VideoSource/*'),
    codes: FILTER_FAULT('InvalidTopicExpressionFault') },
  { name: 'an undeclared prefix', filter: expression(CONCRETE_SET, 'tns9:VideoSource/tx:DayNight'),
    codes: FILTER_FAULT('InvalidTopicExpressionFault') },
  { name: 'no topic of the camera', filter: expression(CONCRETE_SET, 'tns1:VideoSource/tx:Motion'),
    codes: FILTER_FAULT('TopicNotSupportedFault') },
  { name: 'a producer properties filter', codes: FILTER_FAULT('InvalidFilterFault'),
    filter: '<wsnt:ProducerProperties Dialect="http://www.w3.org/TR/1999/REC-xpath-19991116">true()</wsnt:ProducerProperties>' },
];
// Enough refusals to fill every pull point if a refused one took a slot.
const FILTER_ROUNDS = 4;

// A refused filter makes no pull point: after more refusals than there are pull points, one is made.
async function refusedFilters(server) {
  const create = (filter) => t.soap(server.port, 'event_service', '<tev:CreatePullPointSubscription ' + EVENTS + '>' +
    (filter ? '<tev:Filter>' + filter + '</tev:Filter>' : '') + '</tev:CreatePullPointSubscription>', good());
  for (let round = 0; round < FILTER_ROUNDS; round++) {
    for (const row of FILTER_CASES)
      expectFault(await create(row.filter), row.name, row.codes);
  }
  const made = await create('');
  assert.strictEqual(made.status, 200, made.body);
}

async function main() {
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  try {
    await clockWithoutToken(server);
    await faultCases(server, root);
    await replayedNonce(server, root);
    await concurrentNonces(server);
    await httpRefusals(server);
    await refusedFilters(server);
    usersFileIsPrivate(server, root);
  } finally {
    await t.stopServer(server);
  }
  badUserOption(args.program, root);
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif faults: ' + (CASES.length + RAW_CASES.length + FILTER_CASES.length + 1) + ' refusals, nothing applied');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
