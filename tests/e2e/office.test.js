'use strict';
// The office page in the browser: the kiosk's login (titled as the office's), the takings, the car
// park now (kept current by its tick while a kiosk tab registers a car, every price beside its
// plate at 1024×768), the tariff preview and the CSV download.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk } = require('./session_helpers');

const rows = (page, grid) => page.locator(`#${grid} tr.web-row`).allTextContents();
const cells = (page, grid) => page.locator(`#${grid} tr.web-row td`).allTextContents();

async function login(page) {
  await page.locator('#password').pressSequentially('1234');
  await page.locator('#password').press('Enter');
  await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
}

test('office page', async (t) => {
  // A cash sale of 12.40 written today by user 1, beside the demo's parked car and subscription;
  // and more parking services than the car park view has room for side by side.
  // One of them charges only a stay's first minute, so a longer stay shows the mark of a stay no
  // tariff line covers.
  const moreServices = [20, 21, 22, 23, 24, 25].map((aa) =>
    `insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada")
       values (${aa}, 'Στάθμευση με πλύσιμο σαλονιού ${aa}', null, 3, 24, 2, 'PARK-X${aa}', 67);`).join('\n') +
    `\ninsert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada")
       values (26, 'Στάση ενός λεπτού', '1|5|||', 0, 24, 1, 'PARK-STOP', 67);`;
  const kiosk = await startKiosk({
    sql: `insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Plhrvmh", "Pinakida",
            "Xrhsths", "synolofpa_", "synolonpe_", "synolo_")
          values (gen_id("gen_pvlhseis_id", 1), 'ΑΛΠ', 1, current_timestamp, 95, 1, 'KEN5050', 1, 10, 10, 12.4);
          ${moreServices}`,
  });
  const browser = await launch({ viewport: { width: 1024, height: 768 } });
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const officeUrl = kiosk.url.replace('/$/start', '/$/office');
  const page = await browser.newPage();
  await page.goto(officeUrl);
  await page.waitForSelector('#password');

  await t.test('nothing shows before the login', async () => {
    assert.equal(await page.locator('#userwin').isVisible(), true);
    const title = page.locator('#userwin_title');
    assert.equal(await title.isVisible(), true);
    assert.match(await title.textContent(), /^Γραφείο/);
    assert.deepEqual(await rows(page, 'takings'), []);
    assert.deepEqual(await rows(page, 'stays'), []);
  });

  await t.test('the takings of today after the login', async () => {
    await login(page);
    await waitFor(async () => (await rows(page, 'takings')).length > 0, { what: 'takings shown' });
    const day = await page.locator('#takings tr.web-row >> nth=0').locator('td').allTextContents();
    assert.equal(day[0], 'Ημέρα');
    assert.match(day[3], /^12[,.]40$/);
    assert.ok((await cells(page, 'takings')).includes('Μαρία'));
    await screenshot(page, 'office-takings');
  });

  await t.test('the car park now follows the kiosk', async () => {
    await page.click('#b_stays');
    await waitFor(async () => (await cells(page, 'stays')).includes('NAB1010'), { what: 'parked car listed' });
    assert.ok((await cells(page, 'stays')).includes('A12'));
    assert.ok((await cells(page, 'subscriptions')).includes('IKY1234'));
    const gate = await openKiosk(browser, kiosk.url);
    await login(gate);
    await gate.fill('#pinakida', 'ZHN4321');
    await gate.click('#kataxvrhsh');
    await gate.locator('#messagedlg_').waitFor({ state: 'visible' });
    await gate.click('#IWButton2');
    await waitFor(async () => (await cells(page, 'stays')).includes('ZHN4321'),
      { timeoutMs: 20000, what: 'the new car listed by the tick' });
    await gate.close();
    await screenshot(page, 'office-stays');
  });

  await t.test('at 1024×768 every price is read beside its plate', async () => {
    const grid = page.locator('#stays');
    await waitFor(async () => (await cells(page, 'stays')).includes('Στάθμευση με πλύσιμο σαλονιού 25'),
      { what: 'every service listed' });
    assert.ok((await cells(page, 'stays')).some((text) => text.endsWith(' (εκτός τιμοκαταλόγου)')),
      'a stay no tariff line covers is marked');
    const view = await grid.boundingBox();
    assert.ok(view.x >= 0 && view.x + view.width <= 1024, 'the grid is inside the window');
    // Nothing to scroll sideways, and on every row the plate and the price are in sight.
    const laid = await grid.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const inside = (td) => {
        const b = td.getBoundingClientRect();
        return b.left >= box.left - 1 && b.right <= box.left + el.clientWidth + 1;
      };
      const rows = [...el.querySelectorAll('tr.web-row')];
      return {
        scrollWidth: el.scrollWidth,
        clientWidth: el.clientWidth,
        rows: rows.length,
        hidden: rows.filter((tr) => !inside(tr.cells[0]) || !inside(tr.cells[4])).map((tr) => tr.textContent),
      };
    });
    assert.ok(laid.scrollWidth <= laid.clientWidth, JSON.stringify(laid));
    assert.ok(laid.rows >= 12, JSON.stringify(laid));
    assert.deepEqual(laid.hidden, []);
    await screenshot(page, 'office-stays-1024');
  });

  await t.test('the tariff preview prices a stay', async () => {
    await page.click('#b_preview');
    await page.locator('#service option[value="11"]').waitFor({ state: 'attached' });
    await page.selectOption('#service', '11');
    await page.click('#b_price');
    await waitFor(async () => /^Ωριαία στάθμευση: \d+[,.]\d\d$/.test(await page.locator('#preview_price').textContent()),
      { what: 'price shown' });
    assert.ok((await rows(page, 'preview_analysis')).length >= 1);
    await screenshot(page, 'office-preview');
    // A refused preview leaves nothing of the one before it on the screen.
    await page.fill('#entry_time', 'χθες');
    await page.click('#b_price');
    await waitFor(async () => page.alerts.length === 1, { what: 'the refusal alerted' });
    await waitFor(async () => (await page.locator('#preview_price').textContent()) === '' &&
      (await rows(page, 'preview_analysis')).length === 0, { what: 'the earlier preview cleared' });
    page.alerts.length = 0;
  });

  await t.test('the CSV downloads under its fixed name', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#b_export')]);
    assert.match(download.suggestedFilename(), /^takings-\d{4}-\d{2}-\d{2}\.csv$/);
    const bytes = fs.readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = bytes.toString('utf8');
    assert.match(text, /\r\nΗμέρα;;\d\d\/\d\d\/\d{4};\d+;12,40;0,00;12,40\r\n/);
    assert.match(text, /\r\nNAB1010;\d\d\/\d\d\/\d{4} \d\d:\d\d;A12\r\n/);
    assert.deepEqual(page.alerts, []);
  });
});
