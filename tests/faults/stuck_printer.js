'use strict';
// While every confirming page prints its book line on a device that takes nothing, an idle page
// ticks once every 100 ms: prints how long its ticks waited and how the confirmations came back.
//   stuck_printer.js --port N [--pages 8]
const { Page, options } = require('./kiosk');

const args = options();
const port = Number(args.port);
const confirming = Number(args.pages || 8);

(async () => {
  const pages = [];
  for (let i = 0; i <= confirming; i++) {
    const p = new Page(port);
    await p.open();
    await p.login();
    pages.push(p);
  }
  const idle = pages.pop();
  for (let i = 0; i < confirming; i++) await pages[i].event('kataxvrhsh', 'click', {}, { pinakida: `ZZT${1000 + i}` });

  let running = true;
  const waits = [];
  const ticking = (async () => {
    while (running) {
      const t0 = Date.now();
      await idle.tick();
      waits.push(Date.now() - t0);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  const t0 = Date.now();
  const results = await Promise.all(pages.map(async (p) => {
    const status = await p.event('IWButton2', 'click', {}, { park_position: '' });
    return { status, ms: Date.now() - t0, alert: p.alerts.join(' | ') };
  }));
  await new Promise((r) => setTimeout(r, 500));
  running = false;
  await ticking;

  const withError = results.filter((r) => r.status === 200 && /printer|Printing/.test(r.alert)).length;
  const sorted = [...waits].sort((a, b) => a - b);
  const pct = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`confirmations: ${results.length}, back with the book error: ${withError}, ` +
              `slowest back after ${Math.max(...results.map((r) => r.ms))} ms`);
  console.log(`first alert: ${results[0].alert}`);
  console.log(`idle page ticks while the book printer was stuck: ${waits.length}, ` +
              `median ${pct(0.5)} ms, max ${sorted[sorted.length - 1]} ms`);
})().catch((e) => { console.error(e); process.exit(1); });
