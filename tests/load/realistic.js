// Attendants with think time, for attendants.js --realistic: per attendant a car every ten
// seconds (seven keys about 300 ms apart on the page's keys, the check, the confirmation the page
// offers) and the page's tick every second throughout, one request of a page at a time as the
// browser queues them. Attendants are added in steps (pages stay open from step to step); each
// step prints p50/p99 per event kind, errors, every server's CPU and memory, and whether every
// p99 stayed under the limit. With several gates it also samples how many ticks the pages of one
// gate take to show a document written through another.

'use strict';
const http = require('http');
const fs = require('fs');
const os = require('os');

const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)));

function procStatus(pid, field) {
  try {
    return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// User plus system CPU of a process, in seconds.
function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

exports.run = async function run(ctx) {
  const { args, ports, serverPids, Attendant, latencies, counts, percentile, plateOf, keyOfCaption } = ctx;
  const steps = String(args.steps || args.sessions || 100).split(',').map(Number).filter(Boolean);
  const seconds = Number(args.seconds || 60);
  const warmup = Number(args.warmup || 15);
  const limitMs = Number(args['limit-ms'] || 100);
  const perAddress = Number(args['per-address'] || 16);
  const plateCount = Math.min(Number(args.plates || 400), 2000);
  const carEveryMs = Number(args['car-every'] || 10) * 1000;
  const keyGapMs = 300;
  const readMs = 1000; // the attendant reads the panel before confirming
  const keepGoing = args['keep-going'] !== undefined;
  const gates = ports.length;
  const databasePid = Number(args['db-pid'] || 0); // the Firebird server, when there is one

  // Each loopback address plays one browser machine with up to perAddress pages; like a browser
  // it shares a few connections among them, so the server's connection cap (256) holds too.
  const mostPerGate = Math.ceil(Math.max(...steps) / gates);
  const addressesPerGate = Math.ceil(mostPerGate / perAddress);
  const socketsPerAddress = Math.max(1, Math.min(6, Math.floor(240 / addressesPerGate)));
  const agents = new Map();
  function targetOf(gate, j) {
    const a = Math.floor(j / perAddress);
    const localAddress = `127.${gate + 1}.${Math.floor(a / 250)}.${2 + (a % 250)}`;
    if (!agents.has(localAddress)) {
      agents.set(localAddress, new http.Agent({ keepAlive: true, maxSockets: socketsPerAddress }));
    }
    return { port: ports[gate], agent: agents.get(localAddress), localAddress };
  }

  let running = true;
  const all = [];
  const follow = { samples: 0, byTicks: [0, 0, 0], failures: [] };

  class Walker extends Attendant {
    constructor(index, gate, target) {
      super(index, target);
      this.gate = gate;
      this.chain = Promise.resolve();
      this.tickBusy = false;
      this.watchers = new Set();
      this.probe = null;
      this.begun = false;
    }

    // The browser sends a page's events one at a time, in order.
    serial(fn) {
      const p = this.chain.then(fn);
      this.chain = p.catch(() => {});
      return p;
    }

    begin(offsetMs) {
      this.begun = true;
      this.timerStart = setTimeout(() => {
        this.ticker = setInterval(() => this.tick(), 1000);
      }, Math.random() * 1000);
      this.loop = this.cars(offsetMs);
    }

    tick() {
      // Like the page's timer: no second tick while one waits or runs.
      if (this.tickBusy || !running) return;
      this.tickBusy = true;
      this.serial(async () => {
        const sentAt = performance.now();
        const reply = await this.event('timer', 'IWTimer1', 'timer');
        if (reply) this.observe(sentAt);
      }).finally(() => { this.tickBusy = false; });
    }

    shows(plate) {
      const list = this.controls.get('listapin');
      return !!(list && (list.items || []).some((item) => item.split('|')[1] === plate));
    }

    // A sampled page counts its ticks sent after the other gate's document; by the second the
    // list must show it.
    observe(sentAt) {
      for (const w of [...this.watchers]) {
        if (sentAt < w.after) continue;
        w.ticks++;
        if (this.shows(w.plate) === w.present) {
          follow.byTicks[w.ticks]++;
          this.watchers.delete(w);
          w.done();
        } else if (w.ticks >= 2) {
          follow.failures.push({ t: ctx.sinceStart(), page: this.index, plate: w.plate, present: w.present });
          this.watchers.delete(w);
          w.done();
        }
      }
    }

    async cars(offsetMs) {
      await sleep(offsetMs);
      let due = performance.now();
      while (running) {
        await this.car();
        due = Math.max(due + carEveryMs, performance.now());
        await sleep(due - performance.now());
      }
    }

    async key(control) {
      await this.serial(() => this.event('key', control, 'click'));
      await sleep(keyGapMs);
    }

    async car() {
      const probe = this.probe;
      this.probe = null;
      const plate = probe ? probe.plate : plateOf(Math.floor(this.rand() * plateCount));
      // A plate shorter than a whole one left in the field is cleared first, as an attendant would.
      while (running && this.text('pinakida').length > 0 && this.text('pinakida').length < 7) {
        await this.key('IWButton26');
      }
      for (const ch of plate) await this.key(keyOfCaption[ch]);
      await this.serial(() => this.event('check', 'kataxvrhsh', 'click', {}, { pinakida: this.text('pinakida') }));
      await sleep(readMs);
      let done = null;
      if (this.visible('proionta')) {
        const grid = this.controls.get('listaproiontvn');
        const rows = (grid && grid.rows) || [];
        if (rows.length) {
          const row = rows[Math.floor(this.rand() * rows.length)];
          await this.serial(() => this.event('choose', 'listaproiontvn', 'click', { value: row.link }));
          await sleep(readMs / 2);
          if (this.visible('messagedlg_')) {
            await this.serial(() => this.event('checkout', 'IWButton2', 'click'));
            done = 'departure';
          }
        } else {
          counts.unexpected.push({ t: ctx.sinceStart(), session: this.index, kind: 'choose', error: 'empty service list' });
        }
      } else if (this.visible('messagedlg_')) {
        await this.serial(() => this.event('checkin', 'IWButton2', 'click', {}, { park_position: '' }));
        done = 'arrival';
      }
      const at = performance.now();
      if (this.visible('proionta') || this.visible('messagedlg_')) {
        counts.unexpected.push({ t: ctx.sinceStart(), session: this.index, kind: 'car', plate, error: 'panel left open' });
        if (this.visible('messagedlg_')) await this.serial(() => this.event('no', 'IWButton1', 'click'));
        done = null;
      }
      if (probe) probe.settle(done, at);
    }
  }

  function pick(list, n) {
    const copy = [...list];
    for (let i = copy.length - 1; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [copy[i], copy[j]] = [copy[j], copy[i]];
    }
    return copy.slice(0, n);
  }

  // One probe at a time: a plate kept apart from the ordinary cars arrives through one gate and
  // later leaves through another; after each, pages of the other gates must follow.
  async function probes() {
    let parked = null;
    let next = 0;
    while (running) {
      await sleep(2000);
      if (!running) break;
      const present = parked === null;
      const plate = present ? plateOf(2000 + (next++ % 700)) : parked.plate;
      const gate = present ? next % gates : (parked.gate + 1) % gates;
      const doers = all.filter((a) => a.gate === gate && a.begun && !a.probe);
      if (!doers.length) continue;
      const doer = pick(doers, 1)[0];
      const outcome = await new Promise((resolve) => {
        doer.probe = { plate, settle: (done, at) => resolve({ done, at }) };
      });
      if (!running) break;
      const wanted = present ? 'arrival' : 'departure';
      if (outcome.done !== wanted) {
        follow.failures.push({ t: ctx.sinceStart(), plate, error: `the probe car at gate ${gate} was a ${outcome.done}, not a ${wanted}` });
        parked = null;
        continue;
      }
      const watchers = pick(all.filter((a) => a.gate !== gate && a.begun), 8);
      await Promise.all(watchers.map((a) => new Promise((done) => {
        follow.samples++;
        a.watchers.add({ plate, present, after: outcome.at, ticks: 0, done });
      })));
      parked = present ? { plate, gate } : null;
    }
  }

  async function add(n) {
    const fresh = [];
    for (let k = 0; k < n; k++) {
      const i = all.length;
      const gate = i % gates;
      const a = new Walker(i, gate, targetOf(gate, Math.floor(i / gates)));
      all.push(a);
      fresh.push(a);
    }
    for (let i = 0; i < fresh.length; i += 20) await Promise.all(fresh.slice(i, i + 20).map((a) => a.start()));
    for (let i = 0; i < fresh.length; i += 20) await Promise.all(fresh.slice(i, i + 20).map((a) => a.login()));
    // Cars spread evenly over one car interval, so the new attendants do not arrive in step.
    fresh.forEach((a, k) => a.begin((k / fresh.length) * carEveryMs));
  }

  const loadStart = performance.now();
  ctx.setLoadStart(loadStart);
  if (args.ready) fs.writeFileSync(args.ready, String(Date.now()));
  const prober = gates > 1 ? probes() : null;
  const results = [];
  let held = 0;
  console.log(`realistic: steps ${steps.join(', ')} attendants over ${gates} gate(s), a car every ` +
    `${carEveryMs / 1000} s, ${warmup} s to settle then ${seconds} s measured per step; ` +
    `${perAddress} pages and ${socketsPerAddress} connections per loopback address`);
  for (const wanted of steps) {
    const unexpectedBefore = counts.unexpected.length + counts.alerts.length;
    const followBefore = { samples: follow.samples, failures: follow.failures.length };
    await add(wanted - all.length);
    await sleep(warmup * 1000);
    latencies.clear();
    const cpu0 = serverPids.map(cpuSeconds);
    const databaseCpu0 = cpuSeconds(databasePid);
    const driver0 = process.cpuUsage();
    const t0 = performance.now();
    await sleep(seconds * 1000);
    const elapsed = (performance.now() - t0) / 1000;
    const cpu = serverPids.map((pid, g) => (100 * (cpuSeconds(pid) - cpu0[g])) / elapsed);
    const databaseCpu = (100 * (cpuSeconds(databasePid) - databaseCpu0)) / elapsed;
    const driverUse = process.cpuUsage(driver0);
    const kinds = {};
    for (const [kind, values] of latencies) {
      const sorted = [...values].sort((x, y) => x - y);
      kinds[kind] = { count: sorted.length, p50: percentile(sorted, 50), p99: percentile(sorted, 99), max: sorted[sorted.length - 1] };
    }
    const errors = counts.unexpected.length + counts.alerts.length - unexpectedBefore;
    const followFailures = follow.failures.length - followBefore.failures;
    const missed = Object.entries(kinds).filter(([, k]) => k.p99 >= limitMs).map(([kind, k]) => `${kind} p99 ${k.p99.toFixed(1)} ms`);
    const ok = missed.length === 0 && errors === 0 && followFailures === 0;
    const step = {
      attendants: all.length, seconds: elapsed, kinds, errors, ok, missed,
      serverCpuPercent: cpu, databaseCpuPercent: databasePid ? databaseCpu : undefined, driverCpuPercent: (100 * (driverUse.user + driverUse.system)) / 1e6 / elapsed,
      serverRssKb: serverPids.map((pid) => procStatus(pid, 'VmRSS')), serverPeakKb: serverPids.map((pid) => procStatus(pid, 'VmHWM')),
      loadAverage: os.loadavg(), followSamples: follow.samples - followBefore.samples, followFailures,
    };
    results.push(step);
    const requests = Object.values(kinds).reduce((s, k) => s + k.count, 0);
    console.log(`\n${all.length} attendants: ${elapsed.toFixed(0)} s, ${(requests / elapsed).toFixed(0)} req/s, ` +
      `load average ${step.loadAverage.map((x) => x.toFixed(2)).join(' ')}`);
    console.log('kind            count     p50 ms    p99 ms    max ms');
    for (const [kind, k] of Object.entries(kinds).sort()) {
      console.log(`${kind.padEnd(14)} ${String(k.count).padStart(7)} ${k.p50.toFixed(2).padStart(10)} ${k.p99.toFixed(2).padStart(9)} ${k.max.toFixed(1).padStart(9)}`);
    }
    serverPids.forEach((pid, g) => console.log(`gate ${g + 1} (pid ${pid}): CPU ${cpu[g].toFixed(0)}% of a core, ` +
      `RSS ${(step.serverRssKb[g] / 1024).toFixed(0)} MB, peak ${(step.serverPeakKb[g] / 1024).toFixed(0)} MB`));
    if (databasePid) {
      console.log(`Firebird server (pid ${databasePid}): CPU ${databaseCpu.toFixed(0)}% of a core, ` +
        `RSS ${(procStatus(databasePid, 'VmRSS') / 1024).toFixed(0)} MB`);
    }
    console.log(`driver CPU ${step.driverCpuPercent.toFixed(0)}% of a core; errors ${errors}` +
      (gates > 1 ? `; other gate's pages followed ${step.followSamples} documents, ${followFailures} not within two ticks` : ''));
    console.log(ok ? `held: every p99 < ${limitMs} ms` : `not held: ${[...missed, errors ? `${errors} errors` : '', followFailures ? 'lists behind' : ''].filter(Boolean).join(', ')}`);
    if (ok) held = all.length;
    else if (!keepGoing) break;
  }

  running = false;
  for (const a of all) {
    clearTimeout(a.timerStart);
    clearInterval(a.ticker);
    for (const w of a.watchers) w.done();
  }
  await Promise.all(all.map((a) => a.loop));
  await Promise.all(all.map((a) => a.chain));
  for (const a of all) if (a.probe) a.probe.settle(null, 0);
  if (prober) await prober;
  await sleep(1500);
  const lists = [];
  for (let i = 0; i < all.length; i += 20) lists.push(...(await Promise.all(all.slice(i, i + 20).map((a) => a.finalList()))));
  console.log(`\nlargest step held (every p99 < ${limitMs} ms, no errors): ${held} attendants`);
  if (gates > 1) {
    console.log(`other gate's pages: ${follow.samples} samples, shown on the 1st tick ${follow.byTicks[1]}, ` +
      `the 2nd ${follow.byTicks[2]}, later ${follow.failures.filter((f) => f.page !== undefined).length}`);
  }
  if (counts.resent) console.log(`requests a closing kept-alive connection dropped, resent on a new one: ${counts.resent}`);
  for (const a of counts.alerts.slice(0, 5)) console.log('alert:', JSON.stringify(a));
  for (const u of counts.unexpected.slice(0, 5)) console.log('unexpected:', JSON.stringify(u));
  for (const f of follow.failures.slice(0, 5)) console.log('follow:', JSON.stringify(f));
  const result = { realistic: true, steps: results, held, lists, alerts: counts.alerts, unexpected: counts.unexpected };
  if (gates > 1) result.follow = follow;
  if (args.out) fs.writeFileSync(args.out, JSON.stringify(result, null, 1));
  for (const agent of agents.values()) agent.destroy();
};
