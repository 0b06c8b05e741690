#!/usr/bin/env node
// One fault scenario against a running ornis_park; prints "ok"/"FAIL" lines, exits 1 on a FAIL.
//   scenario.js --port N --case log|printer|book|settings-broken|settings-back --plate ABE1234
// log:      the log folder cannot be made: pages work as always and show no error.
// printer:  the receipt printer is gone: the entry is stored, listed, and its page says why the
//           ticket did not print; the page goes on working.
// book:     the book device cannot be opened: as printer.
// settings-broken: settings.ini cannot be read: a new page shows the start error, a page opened
//           before goes on working (its port is given by --open-page-file, written by "settings-open").
// settings-open / settings-back: opens a page before the damage / a new page after the repair.

'use strict';
const fs = require('fs');
const { Page, options } = require('./kiosk');

const args = options();
const port = Number(args.port);
const plate = args.plate || 'ABE1234';
let failed = false;
function expect(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${args.case}: ${what}`);
  if (!ok) failed = true;
}

async function workingPage() {
  const page = new Page(port);
  const start = await page.open();
  expect(start.status === 200 && page.session, `a page opens (${start.status})`);
  await page.login();
  expect(!page.visible('userwin'), 'the attendant logs in');
  return page;
}

async function listed(page, wanted) {
  await page.tick();
  return page.items('listapin').some((item) => item.split('|')[1] === wanted);
}

async function main() {
  switch (args.case) {
    case 'log': {
      const page = await workingPage();
      const status = await page.checkIn(plate);
      expect(status === 200 && page.alerts.length === 0, `the entry is written without an error shown (${page.alerts})`);
      expect(await listed(page, plate), 'the plate is listed');
      const other = await workingPage();
      expect(await listed(other, plate), 'another page lists it too');
      expect((await other.checkOut(plate)) === 200 && other.alerts.length === 0, 'the check-out goes through');
      break;
    }
    case 'printer':
    case 'book': {
      const page = await workingPage();
      const status = await page.checkIn(plate);
      expect(status === 200, 'the confirmation is answered');
      expect(page.alerts.length === 1, `the page shows one error: ${JSON.stringify(page.alerts)}`);
      expect(!page.visible('messagedlg_') && !page.visible('blackscreen'), 'the page is back at rest');
      expect(await listed(page, plate), 'the entry is stored and listed');
      page.alerts = [];
      const out = await page.checkOut(plate);
      expect(out === 200 && !(await listed(page, plate)), 'the same page checks the vehicle out');
      break;
    }
    case 'settings-open': {
      const page = await workingPage();
      fs.writeFileSync(args.state, JSON.stringify({ session: page.session }));
      break;
    }
    case 'settings-broken': {
      const page = new Page(port);
      const start = await page.open();
      expect(!page.session && start.status >= 400, `a new page does not start a session (${start.status})`);
      expect(/error|σφάλμα|settings|Logs/i.test(start.text), 'the start page says why');
      const old = new Page(port);
      old.session = JSON.parse(fs.readFileSync(args.state, 'utf8')).session;
      const tickStatus = await old.tick();
      expect(tickStatus === 200, `a page opened before goes on working (${tickStatus})`);
      expect((await old.checkIn(plate)) === 200 && (await listed(old, plate)), 'and writes an entry');
      break;
    }
    case 'settings-back': {
      const page = await workingPage();
      expect(await listed(page, plate), 'after the repair a new page works and lists the entry');
      break;
    }
    default:
      console.error('unknown --case');
      process.exit(2);
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${args.case}: ${e.stack || e}`);
  process.exit(1);
});
