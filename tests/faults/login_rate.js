#!/usr/bin/env node
// Guessing user codes on a running ornis_park: ten wrong codes, then wrong codes as fast as the
// server answers for a while, from one page and from a new page for every try. Prints the tries
// per second the server took (compared the code) and the requests per second it answered.
//   login_rate.js --port N [--seconds 10]
'use strict';
const { Page, options } = require('./kiosk');

const args = options();
const port = Number(args.port);
const seconds = Number(args.seconds || 10);
const refused = /Πολλές λανθασμένες/;

// One try; true when the server compared the code (it did not refuse the try for a lock).
async function attempt(p, code) {
  const before = p.alerts.length;
  await p.event('IWButton25', 'click', {}, { password: code });
  return !p.alerts.slice(before).some((a) => refused.test(a));
}

async function measure(name, next) {
  let code = 0;
  const first = await next();
  for (let i = 0; i < 10; i++) await attempt(first, String(9000 + code++));
  let tries = 0;
  let compared = 0;
  const start = Date.now();
  while (Date.now() - start < seconds * 1000) {
    const p = await next();
    if (await attempt(p, String(9000 + (code++ % 999)))) compared++;
    tries++;
  }
  const elapsed = (Date.now() - start) / 1000;
  console.log(`${name}: after ten wrong codes ${(compared / elapsed).toFixed(2)} tries/s compared ` +
    `(${compared} in ${elapsed.toFixed(1)} s), ${(tries / elapsed).toFixed(0)} requests/s answered`);
}

async function main() {
  const one = new Page(port);
  await one.open();
  await measure('one page', async () => one);
  await measure('new page each try', async () => {
    const p = new Page(port);
    await p.open();
    return p;
  });
}

main().catch((e) => { console.error(e); process.exit(1); });
