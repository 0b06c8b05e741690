'use strict';
// Camera reads against a staged ornis_park: how long a read takes to reach the gate's pages (from
// the camera's POST to the tick reply that carries the plate), and how many reads a second the
// server takes while every page keeps ticking. Prints figures; never a test.
//
//   node tests/bench/camera/camera_bench.js [--pages 100] [--at-gate 100] [--rounds 20]
//                                           [--rates 0,20,50,100,200] [--seconds 5]
// ORNIS_BUILD_DIR names the build (default build/). The pages speak the page protocol directly
// (no browser): start page, form, login, then a timer event at an offset of their own, every
// second or as often as the page is told.

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { startKiosk } = require('../../e2e/session_helpers');

const args = Object.fromEntries(process.argv.slice(2).reduce((a, v, i, all) => (v.startsWith('--') ? [...a, [v.slice(2), all[i + 1]]] : a), []));
const PAGES = Number(args.pages || 100);
const AT_GATE = Number(args['at-gate'] || PAGES); // pages of gate 1; the rest belong to no gate
const ROUNDS = Number(args.rounds || 20);
const RATES = (args.rates || '0,20,50,100,200').split(',').map(Number);
const SECONDS = Number(args.seconds || 5);
const SECRET = 'bench-secret';
const IMAGE_READ = fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'camera', 'recognition-webhook-with-image.formdata'));
const IMAGE_TYPE = fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'camera', 'recognition-webhook-with-image.content-type'), 'utf8').trim();

const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
let port = 0;
function request(method, target, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, agent,
      headers: { 'Content-Type': 'application/json', ...headers } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}
const event = (session, control, kind, params = {}, fields = {}) =>
  request('POST', '/$/event', JSON.stringify({ session, control, event: kind, async: true, params, fields }));

async function openPage(gate) {
  const start = await request('GET', `/$/start?gate=${gate}`);
  const session = /data-session="([^"]+)"/.exec(start.body)[1];
  const form = JSON.parse((await request('POST', '/$/form', JSON.stringify({ session }))).body);
  const users = form.form.controls.find((c) => c.name === 'userlist');
  if (users && users.rows && users.rows.length) {
    await event(session, 'userlist', 'click', { value: users.rows[0].link });
    const login = await event(session, 'password', 'keydown', { which: 13 }, { password: '1234' });
    if (login.status !== 200 || login.body.includes('"alert')) throw new Error(`login refused: ${login.body}`);
  }
  return { session };
}

const LETTERS = 'ABEZHIKMNOPTYX';
// The plate field's text as a tick reply sets it (in its changes or in a whole form); null when it does not.
function fieldOf(body) {
  try {
    const reply = JSON.parse(body);
    if (reply.changes && reply.changes.pinakida && 'text' in reply.changes.pinakida) return reply.changes.pinakida.text;
    const controls = reply.form && reply.form.controls;
    const plate = controls && controls.find((c) => c.name === 'pinakida');
    return plate ? plate.text : null;
  } catch {
    return null;
  }
}
const quantile = (v, q) => { const s = [...v].sort((a, b) => a - b); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * q))] : NaN; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = () => Number(process.hrtime.bigint()) / 1e6;

// The tick interval a reply tells the page, if it tells one.
function intervalOf(body) {
  try {
    const reply = JSON.parse(body);
    const timer = reply.changes && reply.changes.IWTimer1;
    return timer && timer.interval > 0 ? timer.interval : null;
  } catch {
    return null;
  }
}

// Every page ticks at its own offset until stopped, once a second or as often as the page is
// told (a gate's pages tick faster), as the browser's timer does; onReply sees each reply.
function tickAll(pages, onReply) {
  let running = true;
  const loops = pages.map(async (page, i) => {
    page.interval = page.interval || 1000;
    // A fixed schedule, as the page's own timer: a slow reply does not move the next tick.
    for (let at = now() + ((i * 997) % page.interval); running; at += page.interval) {
      await sleep(Math.max(0, at - now()));
      const t0 = now();
      const reply = await event(page.session, 'IWTimer1', 'timer');
      page.interval = intervalOf(reply.body) || page.interval;
      onReply(page, reply, now() - t0);
    }
  });
  return async () => { running = false; await Promise.all(loops); await sleep(300); };
}

async function main() {
  const cameras = `[camera gate1-in]\ndirection=in\ngate=1\nsecret=${SECRET}\n\n[camera gate3-in]\ndirection=in\ngate=3\nsecret=${SECRET}\n\n[reads]\nreads_per_minute=1000000\nrepeat_seconds=1\n`;
  const kiosk = await startKiosk({ files: { 'cameras.ini': cameras },
    env: { ORNIS_SPEAKER_DEVICE: '/dev/null', ORNIS_PARK_MAX_PAGES: String(PAGES + 50), ORNIS_PARK_MAX_PAGES_PER_ADDRESS: String(PAGES + 50) } });
  port = Number(new URL(kiosk.url).port);
  try {
    console.log(`camera_bench: ${PAGES} signed-in pages, ${AT_GATE} of them on gate 1, load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    const pages = [];
    for (let i = 0; i < PAGES; i += 10) pages.push(...(await Promise.all(Array.from({ length: Math.min(10, PAGES - i) }, (_, k) => openPage(i + k < AT_GATE ? 1 : 2)))));

    // 1. Read to page: a read a round, each page answers its offer with "Όχι" to be ready for the next.
    const latencies = [];
    let round = null;
    const stop = tickAll(pages, (page, reply) => {
      if (!round || page.seen === round.plate || fieldOf(reply.body) !== round.plate) return;
      page.seen = round.plate;
      latencies.push(now() - round.at);
      round.left -= 1;
      event(page.session, 'IWButton1', 'click');
    });
    await sleep(2000);
    for (let r = 0; r < ROUNDS; ++r) {
      // Plates far apart, so no read is taken for an update of the one before.
      const plate = `${LETTERS[r % 14]}${LETTERS[(r * 3 + 5) % 14]}${LETTERS[(r * 5 + 9) % 14]}${1000 + ((r * 1237) % 9000)}`;
      round = { plate, at: now(), left: AT_GATE };
      const body = JSON.stringify({ data: { camera_id: 'bench', results: [{ plate, score: 0.97 }] } });
      const res = await request('POST', '/$/camera/gate1-in', body, { Authorization: `Token ${SECRET}` });
      if (res.status !== 200) throw new Error(`read refused: ${res.status} ${res.body}`);
      const deadline = now() + 5000;
      while (round.left > 0 && now() < deadline) await sleep(20);
      await sleep(300);
    }
    await stop();
    console.log(`read to page: ${latencies.length} of ${ROUNDS * AT_GATE} page arrivals, p50 ${quantile(latencies, 0.5).toFixed(0)} ms, p99 ${quantile(latencies, 0.99).toFixed(0)} ms, max ${Math.max(...latencies).toFixed(0)} ms`);

    // 2. Reads a second while the pages tick: reads with a picture for a gate no page belongs to.
    console.log('reads/s asked | reads/s taken | refused | tick p50 ms | tick p99 ms');
    for (const rate of RATES) {
      const ticks = [];
      const stopTicks = tickAll(pages, (page, reply, ms) => { ticks.push(ms); });
      await sleep(1000);
      ticks.length = 0;
      let taken = 0, refused = 0;
      const t0 = now();
      const posts = [];
      for (let i = 0; rate > 0 && now() - t0 < SECONDS * 1000; ++i) {
        const due = t0 + (i * 1000) / rate;
        if (due > now()) await sleep(due - now());
        posts.push(request('POST', '/$/camera/gate3-in', IMAGE_READ, { 'Content-Type': IMAGE_TYPE, Authorization: `Token ${SECRET}` })
          .then((r) => { if (r.status === 200) taken += 1; else refused += 1; }, () => { refused += 1; }));
      }
      if (rate === 0) await sleep(SECONDS * 1000);
      await Promise.all(posts);
      const elapsed = (now() - t0) / 1000;
      await stopTicks();
      console.log(`${String(rate).padStart(13)} | ${(taken / elapsed).toFixed(1).padStart(13)} | ${String(refused).padStart(7)} | ${quantile(ticks, 0.5).toFixed(1).padStart(11)} | ${quantile(ticks, 0.99).toFixed(1).padStart(11)}`);
    }
    console.log(`load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    agent.destroy();
    await kiosk.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
