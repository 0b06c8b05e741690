'use strict';
// One hostile client of the LAN against a logged-in kiosk page: the attendant's page (from
// 127.0.0.1) logs in and ticks every second while the attacker (other loopback addresses) either
// floods /$/start or holds many connections with requests never finished. Prints what the attacker
// got and what the attendant's ticks and new pages saw. Bounded by --seconds and counts.
//   node lan_flood.js --port P --pid PID --mode pages|slow [--seconds 30] [--loops 4]
//                     [--connections 1100] [--from 127.0.0.2] [--addresses 1]
const http = require('http');
const net = require('net');
const fs = require('fs');
const { Page, options, request } = require('./kiosk');

const args = options();
const port = Number(args.port);
const pid = Number(args.pid || 0);
const mode = args.mode || 'pages';
const seconds = Number(args.seconds || 30);
const addresses = Number(args.addresses || 1);
const base = (args.from || '127.0.0.2').split('.').map(Number);
const attackerAddress = (i) => `${base[0]}.${base[1]}.${base[2]}.${base[3] + (i % addresses)}`;
const deadline = Date.now() + seconds * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function rssMb() {
  try {
    const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch { return -1; }
}

function pct(values, p) {
  if (!values.length) return NaN;
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
}

// The attendant: logged in, one tick a second, and a fresh page every five seconds.
async function attendant(stats) {
  const page = new Page(port);
  await page.open();
  await page.login();
  stats.signedIn = !page.visible('userwin');
  let nextPage = Date.now() + 5000;
  while (Date.now() < deadline) {
    const t0 = Date.now();
    try {
      const status = await Promise.race([page.tick(), sleep(10000).then(() => 'timeout')]);
      stats.ticks.push(Date.now() - t0);
      if (status !== 200) stats.tickErrors[status] = (stats.tickErrors[status] || 0) + 1;
    } catch (e) {
      stats.tickErrors[e.code || e.message] = (stats.tickErrors[e.code || e.message] || 0) + 1;
    }
    if (Date.now() >= nextPage) {
      nextPage += 5000;
      const t1 = Date.now();
      try {
        const p = await Promise.race([new Page(port).open(), sleep(10000).then(() => ({ status: 'timeout' }))]);
        stats.pages[p.status] = (stats.pages[p.status] || 0) + 1;
        stats.pageMs.push(Date.now() - t1);
      } catch (e) {
        stats.pages[e.code || e.message] = (stats.pages[e.code || e.message] || 0) + 1;
      }
    }
    await sleep(Math.max(0, 1000 - (Date.now() - t0)));
  }
}

function getStart(localAddress) {
  return new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port, path: '/$/start', localAddress, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const m = /data-session="([0-9a-f]+)"/.exec(Buffer.concat(chunks).toString());
        resolve({ status: res.statusCode, session: m ? m[1] : '' });
      });
    });
    req.on('error', (e) => resolve({ status: e.code || 'error' }));
    req.setTimeout(15000, () => req.destroy(new Error('timeout')));
    req.end();
  });
}

async function pageFlood(report) {
  const sessions = [];
  let n = 0;
  const loops = Number(args.loops || 4);
  const max = Number(args.requests || 20000);
  await Promise.all(Array.from({ length: loops }, async () => {
    while (Date.now() < deadline && n < max) {
      const r = await getStart(attackerAddress(n++));
      report.starts[r.status] = (report.starts[r.status] || 0) + 1;
      if (r.session) sessions.push(r.session);
      report.peakRss = Math.max(report.peakRss, rssMb());
    }
  }));
  // How many of the attacker's pages the server still holds.
  let held = 0;
  for (const s of sessions) {
    const r = await request(port, 'POST', '/$/form', { session: s });
    if (r.status === 200) held++;
  }
  report.held = held;
  report.requested = n;
}

async function slowFlood(report) {
  const target = Number(args.connections || 1100);
  const sockets = new Set();
  let opened = 0;
  const open = (i) => {
    if (Date.now() >= deadline) return;
    const s = net.connect({ host: '127.0.0.1', port, localAddress: attackerAddress(i) });
    opened++;
    let answered = '';
    s.on('connect', () => { sockets.add(s); s.write('GET /$/start HTTP/1.1\r\nHost: 127.0.0.1\r\n'); });
    s.on('data', (d) => { answered += d.toString(); });
    s.on('error', () => {});
    s.on('close', () => {
      sockets.delete(s);
      const kind = answered.startsWith('HTTP/1.1 503') ? 'refused 503' : answered ? 'answered' : 'closed';
      report.ends[kind] = (report.ends[kind] || 0) + 1;
      // Reopen at once, as a patient attacker does, within the run's time.
      if (Date.now() < deadline - 1000) setTimeout(() => open(i), 200);
    });
    // A header line now and then, never the end of the headers.
    const drip = setInterval(() => { if (!s.destroyed) s.write('X-a: b\r\n'); else clearInterval(drip); }, 3000);
  };
  for (let i = 0; i < target; i++) {
    open(i);
    if (i % 100 === 99) await sleep(50);
  }
  while (Date.now() < deadline) {
    report.peakOpen = Math.max(report.peakOpen, sockets.size);
    report.peakRss = Math.max(report.peakRss, rssMb());
    await sleep(500);
  }
  report.opened = opened;
  for (const s of sockets) s.destroy();
}

(async () => {
  const stats = { ticks: [], tickErrors: {}, pages: {}, pageMs: [], signedIn: false };
  const report = { starts: {}, ends: {}, peakRss: rssMb(), peakOpen: 0 };
  const rssBefore = rssMb();
  const attacker = mode === 'pages' ? pageFlood(report) : slowFlood(report);
  await Promise.all([attendant(stats), attacker]);
  const alive = (() => { try { process.kill(pid, 0); return true; } catch { return false; } })();
  console.log(`mode ${mode}, ${seconds} s, attacker from ${addresses} address(es) starting ${args.from || '127.0.0.2'}`);
  if (mode === 'pages') {
    console.log(`  attacker: ${report.requested} page loads, answers ${JSON.stringify(report.starts)}, pages still held at the end ${report.held}`);
  } else {
    console.log(`  attacker: ${report.opened} connections opened, at most ${report.peakOpen} open at once, ends ${JSON.stringify(report.ends)}`);
  }
  console.log(`  server memory: ${rssBefore.toFixed(0)} MB before, peak ${report.peakRss.toFixed(0)} MB, server ${alive ? 'running' : 'GONE'}`);
  console.log(`  attendant signed in: ${stats.signedIn}; ticks ${stats.ticks.length}, errors ${JSON.stringify(stats.tickErrors)}, ` +
    `latency p50 ${pct(stats.ticks, 0.5)} ms p99 ${pct(stats.ticks, 0.99)} ms max ${Math.max(...stats.ticks)} ms`);
  console.log(`  attendant new pages: ${JSON.stringify(stats.pages)}, p50 ${pct(stats.pageMs, 0.5)} ms max ${Math.max(...stats.pageMs)} ms`);
  const tickFailures = Object.values(stats.tickErrors).reduce((a, b) => a + b, 0);
  const pageFailures = Object.entries(stats.pages).filter(([k]) => k !== '200').reduce((a, [, v]) => a + v, 0);
  const ok = alive && stats.signedIn && tickFailures === 0 && pageFailures === 0;
  console.log(ok ? 'ok   the logged-in page kept working' : 'FAIL the logged-in page was disturbed or the server ended');
  process.exit(ok ? 0 : 1);
})();
