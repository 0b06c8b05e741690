'use strict';
// A whole stay in the browser with the program's clock moved by faketime: the plate typed on the
// on-screen keys and registered, three and a half hours later chosen in the list, priced by the
// hourly service, confirmed; a second tab follows, and the database holds the faked times.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk, runSql, key } = require('./session_helpers');

const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1';

const items = (page) => page.locator('#listapin > div').allTextContents();
const listed = async (page, plate) => (await items(page)).some((item) => item.split('|')[1] === plate);

async function login(page) {
  await page.locator('#password').pressSequentially('1234');
  await page.locator('#password').press('Enter');
  await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
}

test('a stay priced by the clock', { skip: !fs.existsSync(FAKETIME_LIB) && 'libfaketime is not installed' },
  async (t) => {
    const clockDir = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-clock-'));
    const clock = path.join(clockDir, 'now');
    const setClock = (when) => fs.writeFileSync(clock, `@${when}\n`);
    setClock('2025-03-03 10:00:00'); // a Monday
    const kiosk = await startKiosk({
      env: {
        LD_PRELOAD: FAKETIME_LIB,
        FAKETIME_TIMESTAMP_FILE: clock,
        FAKETIME_NO_CACHE: '1',
        FAKETIME_DONT_FAKE_MONOTONIC: '1',
      },
    });
    const browser = await launch();
    t.after(async () => {
      await browser.close();
      await kiosk.stop();
      fs.rmSync(clockDir, { recursive: true, force: true });
    });
    const a = await openKiosk(browser, kiosk.url);
    const b = await openKiosk(browser, kiosk.url);
    await login(a);
    await login(b);

    await t.test('the plate typed on the keys is registered and shows in both tabs', async () => {
      for (const c of 'ABE1234') await key(a, c).click();
      await waitFor(async () => (await a.inputValue('#pinakida')) === 'ABE1234', { what: 'plate typed' });
      await a.click('#kataxvrhsh');
      await a.locator('#messagedlg_').waitFor({ state: 'visible' });
      assert.equal(await a.locator('#messagetext').textContent(), 'Θα καταχωρηθεί η πινακίδα: ABE1234. Σίγουρα;');
      await a.click('#IWButton2');
      await a.locator('#messagedlg_').waitFor({ state: 'hidden' });
      for (const page of [a, b]) await waitFor(() => listed(page, 'ABE1234'), { timeoutMs: 20000, what: 'listed' });
    });

    await t.test('hours later the hourly service shows the price of the stay', async () => {
      setClock('2025-03-03 13:30:00');
      await waitFor(async () => /13.30.\d\d$/.test(await a.locator('#wra').textContent()),
        { timeoutMs: 20000, what: 'the clock moved' });
      await a.click('#listapin > div >> text=ABE1234');
      await waitFor(async () => (await a.inputValue('#pinakida')) === 'ABE1234', { what: 'plate chosen' });
      assert.match(await a.locator('#diarkeia').textContent(), /^00:03:3\d$/);
      await a.click('#kataxvrhsh');
      await a.locator('#proionta').waitFor({ state: 'visible' });
      // 211 counted minutes: past the 60 and 180 minute tiers, within the day's.
      const hourly = a.locator('#listaproiontvn tr[data-link="11"] td');
      assert.equal(await hourly.nth(0).textContent(), 'Ωριαία στάθμευση');
      assert.match(await hourly.nth(1).textContent(), /^8[.,]00$/);
      // The day rule of a weekday counts the same minutes at its own price.
      assert.match(await a.locator('#listaproiontvn tr[data-link="12"] td').nth(1).textContent(), /^6[.,]00$/);
      await screenshot(a, 'stay-priced');
      await hourly.nth(0).click();
      await a.locator('#messagedlg_').waitFor({ state: 'visible' });
      assert.equal(await a.locator('#messagetext').textContent(),
        'Θα καταχωρηθεί η πινακίδα: ABE1234 για "Ωριαία στάθμευση";');
    });

    await t.test('the confirmed sale takes the car out of the other tab too', async () => {
      await a.click('#IWButton2');
      await a.locator('#messagedlg_').waitFor({ state: 'hidden' });
      for (const page of [a, b]) {
        await waitFor(async () => !(await listed(page, 'ABE1234')), { timeoutMs: 20000, what: 'gone from the list' });
      }
      assert.deepEqual(a.alerts, []);
      assert.deepEqual(b.alerts, []);
    });

    await t.test('the sale and stay record carry the faked times', async () => {
      await kiosk.halt();
      const out = runSql(kiosk.db, `set heading off;
        select 'SALE|' || cast(p."synolo_" * 100 as integer) || '|' || cast(k."Enarjh" as varchar(30))
          || '|' || cast(k."Lhjh" as varchar(30)) || '|' || cast(p."Hmeromhnia" as varchar(30))
        from "pvlhseis" p join "kinhseis" k on k."aapar" = p."Aa"
        where p."Parastatiko" = 95 and p."Pinakida" = 'ABE1234';`);
      const rows = out.split('\n').filter((l) => l.trim().startsWith('SALE|'));
      assert.equal(rows.length, 1, out);
      const [, cents, entered, left, written] = rows[0].trim().split('|');
      assert.equal(cents, '800');
      assert.match(entered, /^2025-03-03 10:0\d:/);
      assert.match(left, /^2025-03-03 13:3\d:/);
      assert.equal(left, written);
    });
  });
