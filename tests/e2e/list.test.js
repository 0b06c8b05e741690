'use strict';
// The parked list in two tabs: a document written by another session shows in both, a stay
// without a position ends with "|", and choosing a row shows its plate and duration.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk } = require('./session_helpers');

const items = (page) => page.locator('#listapin > div').allTextContents();
const rowOf = (list, plate) => list.find((item) => item.split('|')[1] === plate);

async function login(page) {
  await page.locator('#password').pressSequentially('1234');
  await page.locator('#password').press('Enter');
  await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
}

// Waits until the page's list holds the plate; "about a second" is generous here on purpose.
const listed = (page, plate) => waitFor(async () => rowOf(await items(page), plate),
  { timeoutMs: 20000, what: `${plate} listed` });

test('parked list', async (t) => {
  // A stay of 2 days and 7 minutes that was registered without a position.
  const kiosk = await startKiosk({
    sql: `insert into "pvlhseis" ("Aa", "Hmeromhnia", "Parastatiko", "Pinakida")
          values (gen_id("gen_pvlhseis_id", 1), dateadd(-2887 minute to current_timestamp), 94, 'KEN5050');`,
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const a = await openKiosk(browser, kiosk.url);
  const b = await openKiosk(browser, kiosk.url);
  await login(a);
  await login(b);

  await t.test('a stay without position ends with "|"', async () => {
    for (const page of [a, b]) assert.match(await listed(page, 'KEN5050'), /\|KEN5050\|$/);
  });

  await t.test('a document written by another session shows in both tabs', async () => {
    const c = await openKiosk(browser, kiosk.url);
    await login(c);
    await c.fill('#pinakida', 'ZHN4321');
    await c.click('#kataxvrhsh');
    await c.locator('#messagedlg_').waitFor({ state: 'visible' });
    await c.fill('#park_position', 'B12');
    await c.click('#IWButton2');
    for (const page of [a, b]) assert.match(await listed(page, 'ZHN4321'), /\|ZHN4321\|B12$/);
    await screenshot(a, 'list-two-tabs');
    await c.close();
  });

  await t.test('choosing a row shows its plate and duration', async () => {
    await a.click('#listapin > div >> text=KEN5050');
    await waitFor(async () => (await a.inputValue('#pinakida')) === 'KEN5050', { what: 'plate taken' });
    // The list keeps whole minutes, so a minute may tick over before the choice.
    assert.ok(['02:00:07', '02:00:08'].includes(await a.locator('#diarkeia').textContent()));
    assert.deepEqual(a.alerts, []);
  });
});
