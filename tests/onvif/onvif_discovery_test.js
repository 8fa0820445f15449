// WS-Discovery as a recorder finds the camera, by unicast Probes to loopback only: a Probe for a
// NetworkVideoTransmitter or for one of its scopes is answered with its endpoint, scopes and
// device service address, other Probes are not; Resolve finds the endpoint again, which stays the
// same over a restart; a discovery port already taken leaves the camera served, with a warning.
// Then the found address is used for the first calls of adding the camera.
'use strict';

const assert = require('assert');
const crypto = require('crypto');
const dgram = require('dgram');
const fs = require('fs');
const t = require('./OnvifSupport');

const USER = 'finder';
const PASSWORD = 'finder-password';
const NS = {
  wsa: 'http://schemas.xmlsoap.org/ws/2004/08/addressing',
  d: 'http://schemas.xmlsoap.org/ws/2005/04/discovery',
  dn: 'http://www.onvif.org/ver10/network/wsdl',
};

const messageId = () => 'urn:uuid:' + crypto.randomUUID();

function probe(id, body) {
  return '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="' + t.NS.env + '" xmlns:a="' + NS.wsa +
    '" xmlns:d="' + NS.d + '" xmlns:dn="' + NS.dn + '"><s:Header><a:MessageID>' + id + '</a:MessageID>' +
    '<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To><a:Action>' + NS.d + '/Probe</a:Action></s:Header>' +
    '<s:Body>' + body + '</s:Body></s:Envelope>';
}

// Sends the datagrams in order from one socket and resolves with the first answer, which relates
// to the last one (the earlier ones are ones no camera answers).
function firstAnswer(port, datagrams) {
  return new Promise((resolve, reject) => {
    const socket = dgram.createSocket('udp4');
    socket.on('error', reject);
    socket.on('message', (message) => {
      socket.close();
      resolve(message.toString('utf8'));
    });
    socket.bind(0, '127.0.0.1', () => {
      for (const datagram of datagrams)
        socket.send(datagram, port, '127.0.0.1');
    });
  });
}

async function discoveryPort(server) {
  return Number((await t.printed(server, /serve: discovery on UDP port (\d+)/))[1]);
}

async function probes(server) {
  const port = await discoveryPort(server);
  const unanswered = [
    probe(messageId(), '<d:Probe><d:Types>dn:NetworkVideoDisplay</d:Types></d:Probe>'),
    probe(messageId(), '<d:Probe><d:Scopes>onvif://www.onvif.org/name/Other</d:Scopes></d:Probe>'),
    probe(messageId(), '<d:Probe><d:Scopes>onvif://www.onvif.org/na</d:Scopes></d:Probe>'),
    probe(messageId(), '<d:Probe><d:Types xmlns:x="urn:other">x:NetworkVideoTransmitter</d:Types></d:Probe>'),
    'not a probe',
  ];
  const matching = [
    '<d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe>',
    '<d:Probe/>',
    '<d:Probe><d:Scopes>onvif://www.onvif.org/name onvif://www.onvif.org/name/Tarvix</d:Scopes></d:Probe>',
  ];
  let endpoint = null;
  for (const body of matching) {
    const id = messageId();
    const answer = await firstAnswer(port, unanswered.concat([probe(id, body)]));
    assert.deepStrictEqual(t.texts(answer, 'RelatesTo'), [id], answer);
    assert.deepStrictEqual(t.texts(answer, 'XAddrs'), ['http://127.0.0.1:' + server.port + '/onvif/device_service']);
    assert.ok(t.texts(answer, 'Types')[0].split(' ').includes('dn:NetworkVideoTransmitter'), answer);
    assert.ok(t.texts(answer, 'Scopes')[0].split(' ').includes('onvif://www.onvif.org/name/Tarvix'), answer);
    endpoint = t.texts(answer, 'Address')[0];
    assert.ok(/^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(endpoint), answer);
  }
  const id = messageId();
  const resolved = await firstAnswer(port, [
    probe(messageId(), '<d:Resolve><a:EndpointReference><a:Address>urn:uuid:00000000-0000-0000-0000-000000000000' +
      '</a:Address></a:EndpointReference></d:Resolve>'),
    probe(id, '<d:Resolve><a:EndpointReference><a:Address>' + endpoint + '</a:Address></a:EndpointReference></d:Resolve>')]);
  assert.deepStrictEqual([t.texts(resolved, 'RelatesTo'), t.texts(resolved, 'Address')], [[id], [endpoint]], resolved);
  return { port, endpoint };
}

// The found address is the device service: the recorder's first calls.
async function firstCalls(server) {
  const clock = await t.soap(server.port, 'device_service', '<tds:GetSystemDateAndTime/>', '');
  assert.strictEqual(clock.status, 200, clock.body);
  for (const body of ['<tds:GetDeviceInformation/>', '<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability>' +
    '</tds:GetServices>', '<tds:GetCapabilities/>']) {
    const answer = await t.soap(server.port, 'device_service', body, t.tokenHeader(USER, PASSWORD));
    assert.strictEqual(answer.status, 200, answer.body);
  }
}

async function main() {
  const args = t.options(process.argv);
  const { dir, root } = t.freshRoot(args['device-tree']);
  let first = await t.startServer(args.program, root, USER, PASSWORD, ['--discovery-port', '0']);
  let found;
  try {
    found = await probes(first);
    await firstCalls(first);
    // A second camera on the same discovery port serves without discovery.
    const other = t.freshRoot(args['device-tree']);
    const second = await t.startServer(args.program, other.root, USER, PASSWORD, ['--discovery-port', String(found.port)]);
    await t.printed(second, /serve: warning, no discovery: UDP port \d+ cannot be bound/);
    await t.stopServer(second);
    fs.rmSync(other.dir, { recursive: true, force: true });
  } finally {
    await t.stopServer(first);
  }
  first = await t.startServer(args.program, root, USER, PASSWORD, ['--discovery-port', '0']);
  try {
    assert.strictEqual((await probes(first)).endpoint, found.endpoint, 'the endpoint changed over a restart');
  } finally {
    await t.stopServer(first);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log('onvif discovery: probes, resolve, a taken port, a stable endpoint');
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
