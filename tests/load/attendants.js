#!/usr/bin/env node
// Plays many gate attendants at once against a running ornis_park over loopback HTTP, the way the
// kiosk page does: one request of a page at a time, the one-second tick, logins, plates typed on
// the on-screen keys or the keyboard, check-ins, check-outs with "Ναι" or "Παραμονή",
// cancellations and "Όχι". Bounded by a duration and a request count.
//
// Usage: attendants.js --port N [--sessions 200] [--seconds 600] [--max-requests N]
//                      [--plates 400] [--password 1234] [--out result.json] [--pid PID]
//        attendants.js --realistic --port N[,N2] --pid P[,P2] [--steps 100,200,400] [--seconds 60]
//                      [--warmup 15] [--limit-ms 100] [--per-address 16]
// Writes a JSON result (latencies per event kind, unexpected replies, every session's parked
// list at the end) and prints a summary. The exit code is 0 unless the run itself failed.
// --realistic plays attendants with think time (realistic.js); several ports are several gates.

'use strict';
const http = require('http');
const fs = require('fs');

const args = parseArgs(process.argv.slice(2));
const ports = String(args.port || '').split(',').map(Number).filter(Boolean);
const port = ports[0];
if (!port) {
  console.error('usage: attendants.js --port N [--sessions 200] [--seconds 600] [--out file]');
  process.exit(2);
}
const sessionsWanted = Number(args.sessions || 200);
const seconds = Number(args.seconds || 600);
const maxRequests = Number(args['max-requests'] || 50_000_000);
const plateCount = Number(args.plates || 400);
const password = args.password || '1234';
const serverPids = String(args.pid || '').split(',').map(Number).filter(Boolean);
const serverPid = serverPids[0] || 0;

const agent = new http.Agent({ keepAlive: true, maxSockets: sessionsWanted + 16 });
const latencies = new Map(); // event kind -> array of ms
const counts = { requests: 0, byStatus: {}, alerts: [], unexpected: [], transportErrors: 0, resent: 0, ended: 0 };
let stopAt = 0;
let loadStart = 0;
const sinceStart = () => (loadStart ? (performance.now() - loadStart) / 1000 : -1);
let rssSamples = [];

function parseArgs(list) {
  const out = {};
  for (let i = 0; i < list.length; i++) {
    if (!list[i].startsWith('--')) continue;
    // A flag without a value (--realistic) stands for true.
    if (i + 1 < list.length && !list[i + 1].startsWith('--')) out[list[i].slice(2)] = list[i + 1], i++;
    else out[list[i].slice(2)] = true;
  }
  return out;
}

// target: the gate's port, the agent and the loopback address this page's browser uses.
// Like a browser, a request that a kept-alive connection drops before any answer (the server
// closed it for idleness as the request went out) is sent once more on a new connection.
function request(method, path, body, target = { port, agent }) {
  return requestOnce(method, path, body, target).catch((e) => {
    if (!e.reusedSocket) throw e;
    counts.resent++;
    return requestOnce(method, path, body, target);
  });
}

function requestOnce(method, path, body, target) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    let answered = false;
    const req = http.request(
      {
        host: '127.0.0.1', port: target.port, method, path, agent: target.agent,
        localAddress: target.localAddress,
        headers: data ? { 'content-type': 'application/json', 'content-length': data.length } : {},
      },
      (res) => {
        answered = true;
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
      });
    req.on('error', (e) => {
      e.reusedSocket = req.reusedSocket && !answered && (e.code === 'ECONNRESET' || e.message === 'socket hang up');
      reject(e);
    });
    req.setTimeout(120000, () => req.destroy(new Error('no answer in 120 s')));
    if (data) req.write(data);
    req.end();
  });
}

function record(kind, ms) {
  if (!latencies.has(kind)) latencies.set(kind, []);
  latencies.get(kind).push(ms);
}

function plateOf(i) {
  // Three look-alike letters and four digits, as the EU-plate rule wants.
  const letters = 'ABEZHIKMNOPTYX';
  const a = letters[i % 14], b = letters[Math.floor(i / 14) % 14], c = letters[Math.floor(i / 196) % 14];
  return `${a}${b}${c}${String(1000 + (i % 9000)).padStart(4, '0')}`;
}

const keyOfCaption = {
  A: 'IWButton3', B: 'IWButton4', E: 'IWButton5', Z: 'IWButton6', H: 'IWButton7', I: 'IWButton8',
  K: 'IWButton9', M: 'IWButton10', N: 'IWButton11', O: 'IWButton22', P: 'IWButton23', T: 'IWButton24',
  Y: 'IWButton27', X: 'IWButton28', 1: 'IWButton12', 2: 'IWButton13', 3: 'IWButton14', 4: 'IWButton15',
  5: 'IWButton16', 6: 'IWButton17', 7: 'IWButton18', 8: 'IWButton19', 9: 'IWButton20', 0: 'IWButton21',
};

class Attendant {
  constructor(index, target) {
    this.index = index;
    this.target = target;
    this.controls = new Map();
    this.session = '';
    this.lastTick = 0;
    this.rand = mulberry(index * 7919 + 17);
  }

  visible(name) {
    const c = this.controls.get(name);
    return !!(c && c.visible);
  }
  text(name) {
    const c = this.controls.get(name);
    return c ? c.text || '' : '';
  }

  apply(reply) {
    if (reply.form) {
      this.controls.clear();
      for (const c of reply.form.controls) this.controls.set(c.name, c);
    }
    if (reply.changes) {
      for (const [name, props] of Object.entries(reply.changes)) {
        const c = this.controls.get(name) || { name };
        Object.assign(c, props);
        this.controls.set(name, c);
      }
    }
    if (reply.alerts && reply.alerts.length) {
      counts.alerts.push({ t: sinceStart(), session: this.index, alerts: reply.alerts });
    }
  }

  async start() {
    const t0 = performance.now();
    const page = await request('GET', '/$/start', undefined, this.target);
    record('start', performance.now() - t0);
    counts.requests++;
    const m = /data-session="([0-9a-f]+)"/.exec(page.text);
    if (page.status !== 200 || !m) throw new Error(`start page: ${page.status}`);
    this.session = m[1];
    const t1 = performance.now();
    const form = await request('POST', '/$/form', { session: this.session }, this.target);
    record('form', performance.now() - t1);
    counts.requests++;
    if (form.status !== 200) throw new Error(`form: ${form.status}`);
    this.apply(JSON.parse(form.text));
  }

  // One event as the page sends it; a reply other than 200 is counted as unexpected.
  async event(kind, control, event, params = {}, fields = {}) {
    counts.requests++;
    const t0 = performance.now();
    let res;
    try {
      res = await request('POST', '/$/event', { session: this.session, control, event, params, fields }, this.target);
    } catch (e) {
      counts.transportErrors++;
      counts.unexpected.push({ t: sinceStart(), session: this.index, kind, control, error: String(e) });
      return null;
    }
    record(kind, performance.now() - t0);
    counts.byStatus[res.status] = (counts.byStatus[res.status] || 0) + 1;
    if (res.status !== 200) {
      if (res.status === 404) counts.ended++;
      counts.unexpected.push({ t: sinceStart(), session: this.index, kind, control, status: res.status, body: res.text.slice(0, 200) });
      return null;
    }
    const reply = JSON.parse(res.text);
    this.apply(reply);
    return reply;
  }

  async tickIfDue() {
    const now = performance.now();
    if (now - this.lastTick < 1000) return;
    this.lastTick = now;
    await this.event('timer', 'IWTimer1', 'timer');
  }

  async login() {
    if (!this.visible('userwin')) return;
    const users = this.controls.get('userlist');
    const link = users && users.rows && users.rows.length ? users.rows[0].link : '1';
    await this.event('user', 'userlist', 'click', { value: link });
    // Half the logins use Enter in the password field, half the button.
    if (this.rand() < 0.5) {
      await this.event('login', 'password', 'keydown', { which: 13 }, { password });
    } else {
      await this.event('login', 'IWButton25', 'click', {}, { password });
    }
    if (this.visible('userwin')) counts.unexpected.push({ t: sinceStart(), session: this.index, kind: 'login', error: 'still locked' });
  }

  async typePlate(plate) {
    if (this.rand() < 0.5) {
      // On-screen keys; a long plate left in the field is cleared by the first key.
      while (this.text('pinakida').length > 0 && this.text('pinakida').length < 7) {
        await this.event('key', 'IWButton26', 'click');
      }
      for (const ch of plate) await this.event('key', keyOfCaption[ch], 'click');
    } else {
      for (let i = 1; i <= plate.length; i++) {
        await this.event('key', 'pinakida', 'keydown', { which: plate.charCodeAt(i - 1) }, { pinakida: plate.slice(0, i) });
      }
    }
  }

  async cycle() {
    await this.tickIfDue();
    const plate = plateOf(Math.floor(this.rand() * plateCount));
    await this.typePlate(plate);
    await this.tickIfDue();
    if (this.rand() < 0.5) {
      await this.event('check', 'kataxvrhsh', 'click', {}, { pinakida: this.text('pinakida') });
    } else {
      await this.event('check', 'pinakida', 'submit', {}, { pinakida: this.text('pinakida') });
    }
    await this.tickIfDue();
    if (this.visible('proionta')) {
      // Leaving: pick a service; the fixed-price one offers "Παραμονή".
      const grid = this.controls.get('listaproiontvn');
      const rows = (grid && grid.rows) || [];
      if (!rows.length) {
        counts.unexpected.push({ t: sinceStart(), session: this.index, kind: 'choose', error: 'empty service list' });
        return;
      }
      const row = rows[Math.floor(this.rand() * rows.length)];
      await this.event('choose', 'listaproiontvn', 'click', { value: row.link });
      if (!this.visible('messagedlg_')) return;
      const r = this.rand();
      if (r < 0.1) await this.event('no', 'IWButton1', 'click');
      else if (this.visible('paramonh') && r < 0.5) await this.event('checkout_stay', 'paramonh', 'click');
      else await this.event('checkout', 'IWButton2', 'click');
    } else if (this.visible('messagedlg_')) {
      // Arriving (or a subscriber): confirm, cancel the plate's last sale, or say no.
      const r = this.rand();
      if (r < 0.15 && this.visible('akyrwtikob')) {
        await this.event('cancel', 'akyrwtikob', 'click');
        if (this.visible('messagedlg_')) await this.event('no', 'IWButton1', 'click');
      } else if (r < 0.22) {
        await this.event('no', 'IWButton1', 'click');
      } else {
        const fields = {};
        if (this.visible('park_position') && this.rand() < 0.3) {
          fields.park_position = 'P' + Math.floor(this.rand() * 500);
        }
        await this.event('checkin', 'IWButton2', 'click', {}, fields);
        // A taken position empties the field and keeps the panel: go on without one.
        if (this.visible('messagedlg_')) await this.event('checkin', 'IWButton2', 'click', {}, { park_position: '' });
        if (this.visible('messagedlg_')) await this.event('no', 'IWButton1', 'click');
      }
    }
    if (this.visible('proionta') || this.visible('messagedlg_')) {
      counts.unexpected.push({ t: sinceStart(), session: this.index, kind: 'cycle', error: 'panel left open' });
      if (this.visible('messagedlg_')) await this.event('no', 'IWButton1', 'click');
    }
  }

  async run() {
    while (performance.now() < stopAt && counts.requests < maxRequests) {
      await this.cycle();
    }
  }

  // The parked list as this page shows it, after one more tick.
  async finalList() {
    this.lastTick = 0;
    await this.tickIfDue();
    const form = await request('POST', '/$/form', { session: this.session }, this.target);
    if (form.status !== 200) return null;
    this.apply(JSON.parse(form.text));
    const list = this.controls.get('listapin');
    return list ? list.items || [] : [];
  }
}

function mulberry(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function rssKb() {
  if (!serverPid) return 0;
  try {
    const status = fs.readFileSync(`/proc/${serverPid}/status`, 'utf8');
    return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  } catch {
    return 0;
  }
}
function peakKb() {
  if (!serverPid) return 0;
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${serverPid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

function percentile(sorted, p) {
  if (!sorted.length) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  if (args.realistic !== undefined) {
    const realistic = require('./realistic.js');
    return realistic.run({ args, ports, serverPids, Attendant, request, latencies, counts, percentile, record, plateOf, keyOfCaption,
      sinceStart, setLoadStart: (t) => { loadStart = t; } });
  }
  const rssBefore = rssKb();
  const attendants = Array.from({ length: sessionsWanted }, (_, i) => new Attendant(i));
  // Pages open in small waves, as browsers at a shift change would.
  for (let i = 0; i < attendants.length; i += 20) {
    await Promise.all(attendants.slice(i, i + 20).map((a) => a.start()));
  }
  await Promise.all(attendants.map((a) => a.login()));
  const rssSessions = rssKb();
  const sampler = setInterval(() => rssSamples.push(rssKb()), 1000);

  const t0 = performance.now();
  stopAt = t0 + seconds * 1000;
  loadStart = t0;
  if (args.ready) fs.writeFileSync(args.ready, String(Date.now()));
  const requestsBefore = counts.requests;
  await Promise.all(attendants.map((a) => a.run()));
  const elapsed = (performance.now() - t0) / 1000;
  const loadRequests = counts.requests - requestsBefore;
  clearInterval(sampler);

  // Quiet for a moment, then every page's own list.
  await new Promise((r) => setTimeout(r, 1500));
  const lists = [];
  for (const a of attendants) lists.push(await a.finalList());

  const kinds = {};
  for (const [kind, values] of latencies) {
    values.sort((x, y) => x - y);
    kinds[kind] = { count: values.length, p50: percentile(values, 50), p99: percentile(values, 99), max: values[values.length - 1] };
  }
  const documents = ['checkin', 'checkout', 'checkout_stay', 'cancel'].reduce((s, k) => s + (kinds[k] ? kinds[k].count : 0), 0);
  const result = {
    sessions: sessionsWanted, seconds: elapsed, requests: loadRequests, requestsPerSecond: loadRequests / elapsed,
    documentActionsPerSecond: documents / elapsed, kinds, byStatus: counts.byStatus,
    alerts: counts.alerts, unexpected: counts.unexpected, transportErrors: counts.transportErrors,
    rssBeforeKb: rssBefore, rssWithSessionsKb: rssSessions,
    memoryPerSessionKb: rssBefore && rssSessions ? (rssSessions - rssBefore) / sessionsWanted : 0,
    rssMaxSampledKb: Math.max(0, ...rssSamples), peakRssKb: peakKb(), lists,
  };
  if (args.out) fs.writeFileSync(args.out, JSON.stringify(result, null, 1));
  console.log(`sessions ${sessionsWanted}, ${elapsed.toFixed(0)} s, ${loadRequests} requests, ` +
    `${result.requestsPerSecond.toFixed(1)} req/s, ${result.documentActionsPerSecond.toFixed(2)} document actions/s`);
  console.log('kind            count     p50 ms    p99 ms    max ms');
  for (const [kind, k] of Object.entries(kinds).sort()) {
    console.log(`${kind.padEnd(14)} ${String(k.count).padStart(7)} ${k.p50.toFixed(2).padStart(10)} ${k.p99.toFixed(2).padStart(9)} ${k.max.toFixed(1).padStart(9)}`);
  }
  console.log(`statuses ${JSON.stringify(counts.byStatus)}; alerts ${counts.alerts.length}; unexpected ${counts.unexpected.length}; transport errors ${counts.transportErrors}; resent on a new connection ${counts.resent}`);
  const perMinute = rssSamples.filter((_, i) => i % 60 === 59).map((kb) => Math.round(kb / 1024));
  if (perMinute.length) console.log(`server RSS each minute of the load (MB): ${perMinute.join(' ')}`);
  console.log(`server RSS: before sessions ${rssBefore} kB, with ${sessionsWanted} sessions ${rssSessions} kB ` +
    `(${result.memoryPerSessionKb.toFixed(0)} kB per session), peak ${result.peakRssKb} kB`);
  for (const a of counts.alerts.slice(0, 5)) console.log('alert:', JSON.stringify(a));
  for (const u of counts.unexpected.slice(0, 5)) console.log('unexpected:', JSON.stringify(u));
  agent.destroy();
}

main().catch((e) => {
  console.error('attendants:', e.stack || e);
  process.exit(1);
});
