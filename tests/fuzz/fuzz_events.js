#!/usr/bin/env node
// Hostile input against a running ornis_park: malformed and oversized requests, wrong types,
// unknown controls and events, events for hidden or covered controls, ended and altered session
// ids. Every answer must be 200 or a clear 4xx with an error text; the server must stay up with
// bounded memory; a page that has not logged in must accept nothing but the user window.
//
// Usage: fuzz_events.js --port N --pid PID [--cases 20000] [--seed 1] [--locked-only]
//                       [--timeout SECONDS]   (the server's session timeout: checks expiry)
// Prints figures and PASS or FAIL; exit code 0 only on PASS.

'use strict';
const net = require('net');
const fs = require('fs');

const args = {};
{
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === '--locked-only') args['locked-only'] = true;
    else args[a[i].slice(2)] = a[++i];
  }
}
const port = Number(args.port);
const pid = Number(args.pid || 0);
const cases = Number(args.cases || 20000);
const lockedOnly = !!args['locked-only'];
const sessionTimeout = Number(args.timeout || 0);
let seed = Number(args.seed || 1) >>> 0;
const rand = () => {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(rand() * list.length)];

const failures = [];
const statuses = {};
function fail(what) {
  failures.push(what);
  if (failures.length <= 20) console.log('FAIL:', what);
}

// One raw HTTP exchange on a fresh connection: resolves {status, body} or {status: 0} when the
// server closed without an answer.
function raw(bytes, { timeoutMs = 60000, localAddress = undefined } = {}) {
  if (typeof bytes === 'string') bytes = Buffer.from(bytes, 'latin1');
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress });
    const chunks = [];
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      socket.destroy();
      const text = Buffer.concat(chunks).toString('utf8');
      const m = /^HTTP\/1\.[01] (\d{3})/.exec(text);
      const split = text.indexOf('\r\n\r\n');
      resolve({ status: m ? Number(m[1]) : 0, body: split >= 0 ? text.slice(split + 4) : '' });
    };
    socket.setTimeout(timeoutMs, finish);
    socket.on('data', (d) => {
      chunks.push(d);
      const text = Buffer.concat(chunks).toString('latin1');
      const split = text.indexOf('\r\n\r\n');
      const len = /content-length: *(\d+)/i.exec(text);
      if (split >= 0 && len && Buffer.concat(chunks).length >= split + 4 + Number(len[1])) finish();
    });
    // An answer that came before a reset still counts: wait for the close, not the error.
    socket.on('error', () => {});
    socket.on('close', finish);
    // A server may answer and close before reading everything (413): that is fine. A long body
    // goes in two parts with a pause, so the answer is read before the reset of the rest.
    if (bytes.length > 256 * 1024) {
      socket.write(bytes.subarray(0, 128 * 1024), () => {});
      setTimeout(() => { if (!done) socket.write(bytes.subarray(128 * 1024), () => {}); }, 300);
    } else {
      socket.write(bytes, () => {});
    }
  });
}

function post(path, body, extraHeaders = '') {
  const data = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  const head = `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${data.length}\r\n${extraHeaders}Connection: close\r\n\r\n`;
  return raw(Buffer.concat([Buffer.from(head, 'latin1'), data]));
}

// from: the loopback address the page is loaded from (its requests must come from there too).
async function startSession(from = undefined) {
  const res = await raw(`GET /$/start HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`,
    { localAddress: from });
  const m = /data-session="([^"]*)"/.exec(res.body);
  if (res.status !== 200 || !m) throw new Error(`start page answered ${res.status}`);
  return m[1];
}

async function form(session) {
  const res = await post('/$/form', { session });
  if (res.status !== 200) return null;
  const controls = new Map();
  for (const c of JSON.parse(res.body).form.controls) controls.set(c.name, c);
  return controls;
}

// Judges one answer: 2xx or a 4xx with a JSON error; never 5xx, never a dropped connection.
function judge(what, res, allowed = [200, 400, 404, 405, 409, 413, 414, 421, 431]) {
  statuses[res.status] = (statuses[res.status] || 0) + 1;
  if (!allowed.includes(res.status)) {
    fail(`${what}: answered ${res.status} ${res.body.slice(0, 120)}`);
    return;
  }
  if (res.status >= 400 && res.status !== 405 && res.status !== 414 && res.status !== 431 && res.status !== 413) {
    let ok = false;
    try { ok = typeof JSON.parse(res.body).error === 'string'; } catch { ok = false; }
    if (!ok) fail(`${what}: ${res.status} without an error text: ${res.body.slice(0, 80)}`);
  }
}

function rssKb() {
  try { return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]); } catch { return 0; }
}
function alive() {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

const nastyTexts = [
  '', ' ', 'A', 'ABE1234', '<script>alert(1)</script>', '"><img src=x onerror=alert(1)>', "' or 1=1 --",
  "'); delete from \"pvlhseis\"; --", '%_\\[]^', '\u0000', '\ud800', 'Θέση', '9'.repeat(40), 'x'.repeat(70000),
  '../../../../etc/passwd', '${jndi:x}', '\r\n\r\nGET / HTTP/1.1', '1e309', '-1', '12345678901234567890',
];
const eventKinds = ['click', 'keydown', 'change', 'submit', 'timer', 'dblclick', '', 'CLICK', 'x'.repeat(300)];
const oddValues = () => pick([null, true, 0, -1, 1.5, 1e308, 'text', [], [1, 2], {}, { a: { b: 1 } }, pick(nastyTexts)]);

function randomFields(names) {
  const f = {};
  const n = Math.floor(rand() * 4);
  for (let i = 0; i < n; i++) f[rand() < 0.8 ? pick(names) : pick(nastyTexts).slice(0, 50)] = pick(nastyTexts);
  return f;
}

function randomEvent(session, names) {
  const e = {
    session,
    control: rand() < 0.85 ? pick(names) : pick(nastyTexts).slice(0, 100),
    event: rand() < 0.85 ? pick(eventKinds.slice(0, 5)) : pick(eventKinds),
    params: {},
    fields: randomFields(names),
  };
  if (rand() < 0.5) e.params.which = rand() < 0.8 ? pick([8, 13, 65, 0, 27]) : oddValues();
  if (rand() < 0.5) e.params.value = rand() < 0.8 ? pick(['1', '2', '3', '10', '11', '12', '0', '-1']) : oddValues();
  // Wrong types in any member.
  if (rand() < 0.15) e[pick(['session', 'control', 'event', 'params', 'fields'])] = oddValues();
  if (rand() < 0.05) delete e[pick(['session', 'control', 'event'])];
  return e;
}

// Requests that break the protocol itself.
const brokenRequests = [
  ['random bytes', () => post('/$/event', Buffer.from(Array.from({ length: 1 + Math.floor(rand() * 3000) }, () => Math.floor(rand() * 256))))],
  ['truncated JSON', () => post('/$/event', '{"session": "abc", "control": "pinak')],
  ['JSON array', () => post('/$/event', '[1,2,3]')],
  ['JSON string', () => post('/$/form', '"session"')],
  ['empty body', () => post('/$/event', '')],
  ['deep nesting', () => post('/$/event', '['.repeat(50000) + ']'.repeat(50000))],
  ['deep object', () => post('/$/event', '{"a":'.repeat(2000) + '1' + '}'.repeat(2000))],
  ['huge body', () => post('/$/event', JSON.stringify({ session: 'x', control: 'pinakida', event: 'keydown', fields: { pinakida: 'A'.repeat(2 * 1024 * 1024) } }))],
  ['huge header', () => post('/$/event', '{}', `X-Filler: ${'a'.repeat(64 * 1024)}\r\n`)],
  ['many headers', () => post('/$/event', '{}', Array.from({ length: 2000 }, (_, i) => `X-H${i}: v\r\n`).join(''))],
  ['long URL', () => raw(`GET /${'a'.repeat(100000)} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`)],
  ['bad method', () => raw(`DELETE /$/event HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`)],
  ['GET event', () => raw(`GET /$/event HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`)],
  ['path escape', () => raw(`GET /../../../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`)],
  ['garbage request line', () => raw(`\x00\x01\x02 / HTTP/9.9\r\n\r\n`)],
  ['lying length', () => raw(`POST /$/event HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 999999999\r\nConnection: close\r\n\r\n{}`, { timeoutMs: 5000 })],
  ['foreign host', () => raw(`GET /$/start HTTP/1.1\r\nHost: attacker.example\r\nConnection: close\r\n\r\n`)],
  ['chunked junk', () => raw(`POST /$/event HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\nzz\r\n\r\n`)],
];

// Controls a page may use while the user window is open.
const openWhileLocked = new Set(['userwin', 'userlist', 'password', 'IWButton25', 'IWTimer1']);

async function main() {
  if (!port || !pid) {
    console.error('usage: fuzz_events.js --port N --pid PID [--cases N]');
    process.exit(2);
  }
  const rssStart = rssKb();
  // Ids first: the server keeps a bounded number of pages per address and lets the oldest pages
  // without login go, so the pages the run keeps are made after these.
  // Ids: 128 random bits each; an altered id or an id of nobody is an ended session.
  const ids = [];
  // They come from addresses of their own: one address may open only a few pages at once.
  for (let i = 0; i < 40; i++) ids.push(await startSession(`127.0.9.${1 + i}`));
  if (new Set(ids).size !== ids.length) fail('two pages got the same session id');
  if (!ids.every((id) => /^[0-9a-f]{32}$/.test(id))) fail(`a session id is not 128 bits of hex: ${ids[0]}`);
  const positionsVarying = [...Array(32).keys()].filter((p) => new Set(ids.map((id) => id[p])).size >= 8).length;
  if (positionsVarying < 30) fail(`session ids look predictable: only ${positionsVarying} of 32 places vary`);
  for (const id of ids.slice(0, 10)) {
    const altered = id.slice(0, 31) + (id[31] === '0' ? '1' : '0');
    const res = await post('/$/event', { session: altered, control: 'IWTimer1', event: 'timer' });
    if (res.status !== 404 && !ids.includes(altered)) fail(`an altered session id answered ${res.status}`);
  }

  // Pages that never log in, and (unless --locked-only) pages that work.
  const locked = [];
  for (let i = 0; i < 4; i++) locked.push(await startSession());
  const working = [];
  const first = await form(locked[0]);
  const names = [...first.keys()];
  if (!lockedOnly) {
    for (let i = 0; i < 4; i++) {
      const s = await startSession();
      await post('/$/event', { session: s, control: 'IWButton25', event: 'click', fields: { password: '1234' } });
      const f = await form(s);
      if (!f || f.get('userwin').visible) fail('a working page could not log in');
      working.push(s);
    }
  }


  const rssSetUp = rssKb();
  const t0 = performance.now();
  let lockedAccepted = 0;
  let maxRss = rssSetUp;
  for (let i = 0; i < cases; i++) {
    const r = rand();
    if (r < 0.05) {
      const [what, send] = pick(brokenRequests);
      judge(what, await send(), what === 'foreign host' ? [421] : undefined);
    } else {
      const toLocked = lockedOnly || r < 0.55;
      const session = toLocked ? pick(locked) : pick(working);
      const e = randomEvent(session, names);
      const res = await post('/$/event', e);
      judge(`event ${JSON.stringify(e).slice(0, 160)}`, res);
      if (toLocked && res.status === 200) {
        lockedAccepted++;
        if (typeof e.control === 'string' && !openWhileLocked.has(e.control)) {
          fail(`a page without login accepted ${e.control}/${e.event}`);
        }
      }
    }
    if (i % 500 === 0) {
      if (!alive()) {
        fail(`ornis_park ended after ${i} cases`);
        break;
      }
      maxRss = Math.max(maxRss, rssKb());
    }
  }
  const elapsed = (performance.now() - t0) / 1000;

  // The locked pages are still locked and nothing reached what the user window covers.
  for (const s of locked) {
    const f = await form(s);
    if (!f) {
      fail('a locked page ended during the run');
      continue;
    }
    if (!f.get('userwin').visible) fail('a page without login lost its user window');
    if (f.get('pinakida').text !== '') fail(`a page without login got a plate: ${f.get('pinakida').text}`);
  }
  const alive1 = alive();
  if (!alive1) fail('ornis_park is not running after the run');
  const rssEnd = rssKb();

  // Expiry: an idle page's id answers 404 after the timeout and is not brought back.
  if (sessionTimeout > 0 && alive1) {
    const s = await startSession();
    await new Promise((r) => setTimeout(r, (sessionTimeout * 1.25 + 3) * 1000));
    const e1 = await post('/$/event', { session: s, control: 'IWTimer1', event: 'timer' });
    const f1 = await post('/$/form', { session: s });
    if (e1.status !== 404 || f1.status !== 404) fail(`an expired session answered ${e1.status}/${f1.status}`);
    const fresh = await startSession();
    if (fresh === s) fail('an expired session id was given out again');
  }

  console.log(`cases ${cases} in ${elapsed.toFixed(1)} s (${(cases / elapsed).toFixed(0)}/s); statuses ${JSON.stringify(statuses)}`);
  console.log(`events accepted from pages without login (user window only): ${lockedAccepted}`);
  console.log(`RSS: start ${rssStart} kB, with the run's pages ${rssSetUp} kB, largest seen ${maxRss} kB, end ${rssEnd} kB`);
  // Bounded memory: once the pages exist, the cases must not make the server grow.
  if (maxRss - rssSetUp > 64 * 1024) fail(`memory grew by ${maxRss - rssSetUp} kB during the cases`);
  console.log(failures.length ? `FAIL (${failures.length} failures)` : 'PASS');
  process.exit(failures.length ? 1 : 0);
}

main().catch((e) => {
  console.log('FAIL:', e.stack || e);
  process.exit(1);
});
