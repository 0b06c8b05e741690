#!/usr/bin/env node
// Two pages racing on one running ornis_park (demo database, user code 1234). Prints, over the
// given number of trials, how often the books went wrong:
//   entry race:      both pages ask about one new plate, then press "Ναι" at the same moment;
//   stale cancel:    a page opens the entry panel of a sold plate, the other page brings the car
//                    in and sells it again, then the first presses "Ακύρωση";
//   cancel vs entry: one page presses "Ακύρωση" on a sold plate while the other registers it.
// A plate with two open stays, or with an open stay after the stale cancel, is counted.
//   race_stays.js --port N [--trials 100]
'use strict';
const { Page, options } = require('./kiosk');

const args = options();
const port = Number(args.port);
const trials = Number(args.trials || 100);
const run = Date.now() % 900;  // plates of this run differ from an earlier run's

async function page() {
  const p = new Page(port);
  await p.open();
  await p.login();
  if (p.visible('userwin')) throw new Error('login failed');
  return p;
}

// Open stays of a plate as a fresh tick of the page lists them.
async function openStays(p, plate) {
  await p.tick();
  await p.tick();
  return p.items('listapin').filter((item) => item.split('|')[1] === plate).length;
}

function plate(prefix, i) {
  return prefix + String(1000 + ((run * 10 + i) % 9000)).padStart(4, '0');
}

async function sold(p, q) {
  await p.checkIn(q);
  await p.checkOut(q);
}

async function main() {
  const a = await page();
  const b = await page();
  const bad = { entry: 0, stale: 0, crossed: 0 };
  for (let i = 0; i < trials; i++) {
    // Entry race.
    const p = plate('ABE', i);
    await a.event('kataxvrhsh', 'click', {}, { pinakida: p });
    await b.event('kataxvrhsh', 'click', {}, { pinakida: p });
    await Promise.all([a.event('IWButton2', 'click', {}, { park_position: '' }),
      b.event('IWButton2', 'click', {}, { park_position: '' })]);
    if (await openStays(a, p) > 1) bad.entry++;
    for (const pg of [a, b]) if (pg.visible('messagedlg_')) await pg.event('IWButton1', 'click');

    // Stale cancellation.
    const q = plate('BEZ', i);
    await sold(a, q);
    await a.event('kataxvrhsh', 'click', {}, { pinakida: q });
    await sold(b, q);
    if (a.visible('akyrwtikob')) await a.event('akyrwtikob', 'click');
    if (await openStays(a, q) > 0) bad.stale++;
    for (const pg of [a, b]) if (pg.visible('messagedlg_')) await pg.event('IWButton1', 'click');

    // Cancellation against an entry of the same plate.
    const r = plate('EZH', i);
    await sold(a, r);
    await a.event('kataxvrhsh', 'click', {}, { pinakida: r });
    await b.event('kataxvrhsh', 'click', {}, { pinakida: r });
    await Promise.all([a.event('akyrwtikob', 'click'), b.event('IWButton2', 'click', {}, { park_position: '' })]);
    if (await openStays(a, r) > 1) bad.crossed++;
    for (const pg of [a, b]) if (pg.visible('messagedlg_')) await pg.event('IWButton1', 'click');
  }
  console.log(`entry race:      duplicate stays in ${bad.entry} of ${trials} trials`);
  console.log(`stale cancel:    stay re-opened in ${bad.stale} of ${trials} trials`);
  console.log(`cancel vs entry: duplicate stays in ${bad.crossed} of ${trials} trials`);
  const alerts = a.alerts.concat(b.alerts);
  if (alerts.length) console.log(`alerts: ${alerts.length}, first: ${alerts[0]}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
