'use strict';
// The office page in the browser: the kiosk's login, the takings, the car park now (kept current
// by its tick while a kiosk tab registers a car), the tariff preview and the CSV download.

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
  const moreServices = [20, 21, 22, 23, 24, 25].map((aa) =>
    `insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada")
       values (${aa}, 'Στάθμευση με πλύσιμο σαλονιού ${aa}', null, 3, 24, 2, 'PARK-X${aa}', 67);`).join('\n');
  const kiosk = await startKiosk({
    sql: `insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Plhrvmh", "Pinakida",
            "Xrhsths", "synolofpa_", "synolonpe_", "synolo_")
          values (gen_id("gen_pvlhseis_id", 1), 'ΑΛΠ', 1, current_timestamp, 95, 1, 'KEN5050', 1, 10, 10, 12.4);
          ${moreServices}`,
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const officeUrl = kiosk.url.replace('/$/start', '/$/office');
  const page = await browser.newPage();
  await page.goto(officeUrl);
  await page.waitForSelector('#password');

  await t.test('nothing shows before the login', async () => {
    assert.equal(await page.locator('#userwin').isVisible(), true);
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

  await t.test('a car park wider than its view scrolls inside it', async () => {
    const grid = page.locator('#stays');
    const headers = grid.locator('th');
    await waitFor(async () => (await headers.allTextContents()).includes('Στάθμευση με πλύσιμο σαλονιού 25'),
      { what: 'every service a column' });
    const view = await grid.boundingBox();
    const region = await page.locator('#stays_view').boundingBox();
    assert.ok(view.x + view.width <= region.x + region.width, 'the grid stays inside its view');
    const last = headers.last();
    const shown = async () => {
      const b = await last.boundingBox();
      return b.x >= view.x - 1 && b.x + b.width <= view.x + view.width + 1;
    };
    assert.equal(await shown(), false, 'the last service starts out of sight');
    // The operator's wheel brings it in.
    await page.mouse.move(view.x + view.width / 2, view.y + view.height / 2);
    await waitFor(async () => { await page.mouse.wheel(600, 0); return shown(); },
      { what: 'the last service column scrolled into the view' });
    await screenshot(page, 'office-stays-scrolled');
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
