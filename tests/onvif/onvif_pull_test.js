// PullMessages waits for its pull point's next message without holding one of the server's
// threads: more pulls wait at once than the server has threads, other requests are answered
// meanwhile, and each waiting pull is answered by the next day/night change; with nothing to
// tell it answers empty once its Timeout has passed, also past the deadline the server gives a
// request's body; a second pull on the same pull point answers the first; a stop answers every
// waiting pull. Every wait is for the answer itself or for the server's "waits" line.
'use strict';

const assert = require('assert');
const fs = require('fs');
const t = require('./OnvifSupport');

const USER = 'puller';
const PASSWORD = 'puller-password';
const EVENTS_NS = 'xmlns:tev="http://www.onvif.org/ver10/events/wsdl" xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"';
// More than the server's two threads.
const WAITING_AT_ONCE = 3;
// Past the 10 s the server gives a request's body.
const LONG_TIMEOUT_S = 12;
const MS_PER_S = 1000;
const WAITS_LINE = /serve: POST \/onvif\/event_service waits/g;

function onEvents(server, requestPath, body) {
  return t.httpRequest(server.port, 'POST', requestPath,
    t.envelope(t.tokenHeader(USER, PASSWORD), body).replace('<s:Body>', '<s:Body ' + EVENTS_NS + '>'),
    'application/soap+xml; charset=utf-8');
}

async function createPullPoint(server) {
  const created = await onEvents(server, '/onvif/event_service',
    '<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT5M</tev:InitialTerminationTime>' +
    '</tev:CreatePullPointSubscription>');
  assert.strictEqual(created.status, 200, created.body);
  const url = new URL(t.texts(created.body, 'Address')[0]);
  return url.pathname + url.search;
}

function pull(server, pullPoint, timeout) {
  return onEvents(server, pullPoint, '<tev:PullMessages><tev:Timeout>' + timeout + '</tev:Timeout>' +
    '<tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>');
}

// [topic, value] of each message in a PullMessagesResponse.
function messages(reply) {
  assert.strictEqual(reply.status, 200, reply.body);
  assert.ok(reply.body.includes('<tev:PullMessagesResponse'), reply.body);
  return [...reply.body.matchAll(/tx:(\w+)<\/wsnt:Topic>.*?<tt:Data><tt:SimpleItem Name="\w+" Value="([^"]*)"/g)]
    .map((m) => [m[1], m[2]]);
}

// A pull point whose initial messages are taken: it holds nothing until the next change.
async function emptyPullPoint(server) {
  const pullPoint = await createPullPoint(server);
  assert.strictEqual(messages(await pull(server, pullPoint, 'PT0S')).length, 3);
  return pullPoint;
}

// Resolves once the server has printed count "waits" lines in all.
function waitsPrinted(server, count) {
  return new Promise((resolve) => {
    const look = () => {
      if ((server.output().match(WAITS_LINE) || []).length < count)
        return false;
      server.process.stdout.removeListener('data', look);
      resolve();
      return true;
    };
    if (!look())
      server.process.stdout.on('data', look);
  });
}

function sceneTo(server, state) {
  return t.httpRequest(server.port, 'POST', '/api/sim/daynight', state, 'text/plain');
}

// Pulls wait at once, other requests are answered meanwhile, and the change answers every one.
async function answeredOnChange(server, waits) {
  const points = [];
  for (let i = 0; i < WAITING_AT_ONCE; i++)
    points.push(await emptyPullPoint(server));
  const pulls = points.map((point) => pull(server, point, 'PT60S'));
  waits += WAITING_AT_ONCE;
  await waitsPrinted(server, waits);
  const properties = await onEvents(server, '/onvif/event_service', '<tev:GetEventProperties/>');
  assert.strictEqual(properties.status, 200, properties.body);
  const night = await sceneTo(server, 'night');
  assert.strictEqual(night.status, 200, night.body);
  for (const reply of await Promise.all(pulls))
    assert.deepStrictEqual(messages(reply).filter((m) => m[0] === 'DayNight'), [['DayNight', 'Night']], reply.body);
  return waits;
}

// With nothing to tell, each pull answers empty, and not before its Timeout.
async function answeredAtTimeout(server, waits) {
  const timed = async (timeoutS) => {
    const pullPoint = await emptyPullPoint(server);
    const start = Date.now();
    const reply = await pull(server, pullPoint, 'PT' + timeoutS + 'S');
    assert.deepStrictEqual(messages(reply), [], reply.body);
    assert.ok(Date.now() - start >= timeoutS * MS_PER_S, 'answered before its Timeout of ' + timeoutS + ' s');
  };
  await Promise.all([timed(1), timed(LONG_TIMEOUT_S), waitsPrinted(server, waits + 2)]);
  return waits + 2;
}

// A second pull on a pull point answers the first one waiting there at once (empty); the
// second waits until the stop, which answers it.
async function replacedThenStopped(server, waits) {
  const pullPoint = await emptyPullPoint(server);
  const first = pull(server, pullPoint, 'PT60S');
  await waitsPrinted(server, waits + 1);
  const second = pull(server, pullPoint, 'PT60S');
  assert.deepStrictEqual(messages(await first), []);
  await waitsPrinted(server, waits + 2);
  await t.stopServer(server);
  assert.deepStrictEqual(messages(await second), []);
}

async function main() {
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  const server = await t.startServer(args.program, root, USER, PASSWORD);
  let stopped = false;
  try {
    let waits = await answeredOnChange(server, 0);
    waits = await answeredAtTimeout(server, waits);
    stopped = true;
    await replacedThenStopped(server, waits);
  } finally {
    if (!stopped)
      await t.stopServer(server);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif pull: waited without a thread');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
