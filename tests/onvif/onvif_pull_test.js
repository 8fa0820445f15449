// PullMessages waits for its pull point's next message without holding one of the server's
// threads: more pulls wait at once than the server has threads, other requests are answered
// meanwhile, and each waiting pull is answered by the next day/night change; with nothing to
// tell it answers empty once its Timeout has passed, also past the deadline the server gives a
// request's body; a second pull on the same pull point answers the first; a stop answers every
// waiting pull. A pull point with a topic filter gets its topics only. Every wait is for the
// answer itself or for the server's "waits" line.
'use strict';

const assert = require('assert');
const fs = require('fs');
const { performance } = require('perf_hooks');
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

// A topic filter on the camera's own topics, the prefixes the client's.
function topicFilter(...names) {
  return '<tev:Filter><wsnt:TopicExpression Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet" ' +
    'xmlns:t1="http://www.onvif.org/ver10/topics" xmlns:own="urn:tarvix:events">' +
    names.map((name) => 't1:VideoSource/own:' + name).join('|') + '</wsnt:TopicExpression></tev:Filter>';
}

async function createPullPoint(server, filter = '') {
  const created = await onEvents(server, '/onvif/event_service',
    '<tev:CreatePullPointSubscription>' + filter + '<tev:InitialTerminationTime>PT5M</tev:InitialTerminationTime>' +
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

// A pull point whose initial messages (of the topics named, all when none) are taken: it holds
// nothing until the next change.
async function emptyPullPoint(server, ...topics) {
  const pullPoint = await createPullPoint(server, topics.length ? topicFilter(...topics) : '');
  const initial = messages(await pull(server, pullPoint, 'PT0S')).map((m) => m[0]).sort();
  assert.deepStrictEqual(initial, topics.length ? topics.sort() : ['DayNight', 'ImagingPreset', 'IrCutFilter']);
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

// Pulls wait at once, other requests are answered meanwhile, and the change answers every one
// whose filter takes it; a pull point filtered to another topic is told nothing.
async function answeredOnChange(server, waits) {
  const points = [];
  for (let i = 0; i < WAITING_AT_ONCE; i++)
    points.push(await emptyPullPoint(server));
  const dayNightOnly = await emptyPullPoint(server, 'DayNight', 'ImagingPreset');
  const irCutOnly = await emptyPullPoint(server, 'IrCutFilter');
  const pulls = points.map((point) => pull(server, point, 'PT60S'));
  const filteredPull = pull(server, dayNightOnly, 'PT60S');
  waits += WAITING_AT_ONCE + 1;
  await waitsPrinted(server, waits);
  const properties = await onEvents(server, '/onvif/event_service', '<tev:GetEventProperties/>');
  assert.strictEqual(properties.status, 200, properties.body);
  // Content filters are not applied, so no content filter dialect is offered.
  assert.match(properties.body, /<tev:MessageContentFilterDialect><\/tev:MessageContentFilterDialect>/, properties.body);
  const night = await sceneTo(server, 'night');
  assert.strictEqual(night.status, 200, night.body);
  for (const reply of await Promise.all(pulls))
    assert.deepStrictEqual(messages(reply).filter((m) => m[0] === 'DayNight'), [['DayNight', 'Night']], reply.body);
  // Every pull point's messages of a change are queued together: the IR-cut one's are final now.
  assert.deepStrictEqual(messages(await filteredPull), [['DayNight', 'Night']]);
  assert.deepStrictEqual(messages(await pull(server, irCutOnly, 'PT0S')), []);
  return waits;
}

// With nothing to tell, each pull answers empty, and not before its Timeout.
async function answeredAtTimeout(server, waits) {
  const timed = async (timeoutS) => {
    const pullPoint = await emptyPullPoint(server);
    const start = performance.now();
    const reply = await pull(server, pullPoint, 'PT' + timeoutS + 'S');
    assert.deepStrictEqual(messages(reply), [], reply.body);
    assert.ok(performance.now() - start >= timeoutS * MS_PER_S, 'answered before its Timeout of ' + timeoutS + ' s');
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
