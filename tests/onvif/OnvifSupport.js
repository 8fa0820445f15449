// What the ONVIF tests share: a tarvix-host serve of their own on a fresh device tree, SOAP
// requests with a WS-Security UsernameToken, the simulated processor's call log and the scheme files.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const SOAP_TYPE = 'application/soap+xml; charset=utf-8';
const NS = {
  env: 'http://www.w3.org/2003/05/soap-envelope',
  tds: 'http://www.onvif.org/ver10/device/wsdl',
  trt: 'http://www.onvif.org/ver10/media/wsdl',
  timg: 'http://www.onvif.org/ver20/imaging/wsdl',
  tt: 'http://www.onvif.org/ver10/schema',
  wsse: 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd',
  wsu: 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd',
};
const PASSWORD_DIGEST =
  'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest';
const SCHEME_ZERO_FILE = 'mnt/mtd/code/config_file/sensor0.cfg';
const USERS_FILE = 'mnt/mtd/onvif/users';
const KEYVAL_BYTES = 8;
const ERROR_TAIL_BYTES = 16384;
// Guards against a hang only: the server answers at once on loopback.
const START_TIMEOUT_MS = 60000;
const ANSWER_TIMEOUT_MS = 30000;
// The exit status that ctest reads as a skipped test.
const SKIP = 77;

function skip(message) {
  console.log('SKIPPED: ' + message);
  process.exit(SKIP);
}

function options(argv) {
  const read = {};
  for (let i = 2; i + 1 < argv.length; i += 2)
    read[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of ['program', 'device-tree'])
    assert.ok(read[name], 'usage: --program TARVIX_HOST --device-tree DIR [--node-modules DIR]');
  return read;
}

// A copy of the reference device tree in a new temporary directory.
function freshRoot(deviceTree) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvix-onvif-'));
  const root = path.join(dir, 'device');
  fs.cpSync(deviceTree, root, { recursive: true });
  return { dir, root };
}

// Starts "serve --port 0" with the user (and any further serve options) and resolves when it
// prints where it listens. Discovery is off unless the options say otherwise: tests run side by side.
function startServer(program, root, user, password, serveOptions = ['--no-discovery']) {
  const server = childProcess.spawn(program, ['--root', root, 'serve', '--port', '0', '--rtsp-port', '0', '--onvif-user',
    user + ':' + password].concat(serveOptions), { env: Object.assign({}, process.env, { TARVIX_HOST_HOME: path.dirname(root) }),
    stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('serve printed no URL:\n' + output)), START_TIMEOUT_MS);
    // The end of standard error is kept: a sanitizer's report comes last.
    server.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-ERROR_TAIL_BYTES); });
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /serve: http:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve({ process: server, port: Number(found[1]), output: () => output, errors: () => errors });
      }
    });
    server.on('exit', (code) => reject(new Error('serve ended (' + code + ') before listening:\n' + output)));
  });
}

// Stops the server and checks that it ended cleanly (a sanitizer's finding makes it fail).
async function stopServer(server) {
  const status = await new Promise((resolve) => {
    server.process.removeAllListeners('exit');
    server.process.on('exit', (code, signal) => resolve(signal || code));
    server.process.kill('SIGTERM');
  });
  assert.strictEqual(status, 0, 'serve ended with ' + status + ':\n' + server.errors());
}

function httpRequest(port, method, requestPath, body, contentType) {
  return new Promise((resolve, reject) => {
    const headers = contentType ? { 'Content-Type': contentType } : {};
    const request = http.request({ host: '127.0.0.1', port, method, path: requestPath, headers,
      timeout: ANSWER_TIMEOUT_MS }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body: text }));
    });
    request.on('timeout', () => request.destroy(new Error('no answer to ' + method + ' ' + requestPath)));
    request.on('error', reject);
    request.end(body || '');
  });
}

// A UsernameToken header; the fields can be overridden to make a bad one.
function tokenHeader(user, password, override = {}) {
  const nonce = override.nonce || crypto.randomBytes(16).toString('base64');
  const created = override.created || new Date().toISOString();
  const digest = override.digest || crypto.createHash('sha1')
    .update(Buffer.concat([Buffer.from(nonce, 'base64'), Buffer.from(created), Buffer.from(password)]))
    .digest('base64');
  const type = override.type || PASSWORD_DIGEST;
  return '<s:Header><wsse:Security xmlns:wsse="' + NS.wsse + '" xmlns:wsu="' + NS.wsu + '"><wsse:UsernameToken>' +
    '<wsse:Username>' + user + '</wsse:Username><wsse:Password Type="' + type + '">' + digest + '</wsse:Password>' +
    '<wsse:Nonce>' + nonce + '</wsse:Nonce><wsu:Created>' + created + '</wsu:Created></wsse:UsernameToken>' +
    '</wsse:Security></s:Header>';
}

function envelope(header, body) {
  return '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="' + NS.env + '" xmlns:tds="' + NS.tds +
    '" xmlns:trt="' + NS.trt + '" xmlns:timg="' + NS.timg + '" xmlns:tt="' + NS.tt + '">' + header + '<s:Body>' +
    body + '</s:Body></s:Envelope>';
}

function soap(port, service, body, header) {
  return httpRequest(port, 'POST', '/onvif/' + service, envelope(header, body), SOAP_TYPE);
}

// The text of every element with that local name, in order.
function texts(xml, name) {
  const found = [];
  const pattern = new RegExp('<(?:\\w+:)?' + name + '(?:\\s[^>]*)?>([^<]*)</(?:\\w+:)?' + name + '>', 'g');
  for (let match; (match = pattern.exec(xml));)
    found.push(match[1]);
  return found;
}

// The fault's code values, outermost first: ["env:Sender", "ter:InvalidArgVal", "ter:SettingsInvalid"].
function faultCodes(xml) {
  return texts(xml, 'Value');
}

async function callCount(port) {
  const answer = await httpRequest(port, 'GET', '/api/sim/calls?since=0');
  assert.strictEqual(answer.status, 200, answer.body);
  return JSON.parse(answer.body).next;
}

// The processor's calls from index since on (reads every piece of a long log).
async function callsSince(port, since) {
  const calls = [];
  for (let next = since; ;) {
    const answer = await httpRequest(port, 'GET', '/api/sim/calls?since=' + next);
    assert.strictEqual(answer.status, 200, answer.body);
    const piece = JSON.parse(answer.body);
    calls.push(...piece.calls);
    if (piece.calls.length === 0 || piece.next === next)
      return calls;
    next = piece.next;
  }
}

// The records of a scheme file as key -> value.
function schemeFile(root, file = SCHEME_ZERO_FILE) {
  const bytes = fs.readFileSync(path.join(root, file));
  const records = new Map();
  for (let at = 0; at + KEYVAL_BYTES <= bytes.length; at += KEYVAL_BYTES)
    records.set(bytes.readUInt32LE(at), bytes.readInt32LE(at + 4));
  return records;
}

// A GET whose answer is kept as bytes, with its headers.
function getBytes(port, requestPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method: 'GET', path: requestPath, headers,
      timeout: ANSWER_TIMEOUT_MS }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks) }));
    });
    request.on('timeout', () => request.destroy(new Error('no answer to GET ' + requestPath)));
    request.on('error', reject);
    request.end();
  });
}

// The fields of a "Digest ..." challenge: name -> value, quotes taken off.
function digestChallenge(header) {
  assert.match(header || '', /^Digest /, 'no digest challenge: ' + header);
  const fields = {};
  for (const [, name, quoted, token] of header.slice(7).matchAll(/(\w+)=(?:"([^"]*)"|([^,\s]*))/g))
    fields[name] = quoted !== undefined ? quoted : token;
  return fields;
}

const md5 = (text) => crypto.createHash('md5').update(text).digest('hex');

// The Authorization header answering the challenge for GET requestPath, MD5 with qop=auth, as curl --digest makes it.
function digestAuthorization(challenge, user, password, requestPath, count = 1, cnonce = crypto.randomBytes(8).toString('hex')) {
  const nc = count.toString(16).padStart(8, '0');
  const ha1 = md5(user + ':' + challenge.realm + ':' + password);
  const ha2 = md5('GET:' + requestPath);
  const response = md5([ha1, challenge.nonce, nc, cnonce, 'auth', ha2].join(':'));
  return 'Digest username="' + user + '", realm="' + challenge.realm + '", nonce="' + challenge.nonce + '", uri="' +
    requestPath + '", algorithm=MD5, qop=auth, nc=' + nc + ', cnonce="' + cnonce + '", response="' + response + '"';
}

// GET with HTTP digest: the unauthenticated request's challenge, then the answered request.
async function digestGet(port, requestPath, user, password) {
  const first = await getBytes(port, requestPath);
  assert.strictEqual(first.status, 401, 'answered without a user: ' + first.status);
  const challenge = digestChallenge(first.headers['www-authenticate']);
  const authorization = digestAuthorization(challenge, user, password, requestPath);
  const answer = await getBytes(port, requestPath, { Authorization: authorization });
  return Object.assign(answer, { challenge, authorization });
}

// Resolves with the first match of the pattern in what the server prints.
function printed(server, pattern) {
  return new Promise((resolve) => {
    const look = () => {
      const found = pattern.exec(server.output());
      if (!found)
        return false;
      server.process.stdout.removeListener('data', look);
      resolve(found);
      return true;
    };
    if (!look())
      server.process.stdout.on('data', look);
  });
}

module.exports = {
  NS, SKIP, USERS_FILE, SCHEME_ZERO_FILE, skip, options, freshRoot, startServer, stopServer, httpRequest,
  tokenHeader, envelope, soap, texts, faultCodes, callCount, callsSince, schemeFile,
  getBytes, digestChallenge, digestAuthorization, digestGet, printed,
};
