'use strict';
// The user window in the browser: shown over the black cover at start, opened only by the
// chosen user's exact code, and enforced by the server whatever a crafted request says.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk, key } = require('./session_helpers');

const visible = (page, id) => page.locator('#' + id).isVisible();

async function chooseUser(page, row, name) {
  await page.click(`#userlist tr.web-row >> nth=${row}`);
  await waitFor(async () => (await page.locator('#IWDBLabel1').textContent()) === name, { what: name + ' chosen' });
}

// Posts an event as a crafted request would, with the page's own session.
async function craftedEvent(page, control, kind = 'click', fields = {}) {
  return page.evaluate(async ({ control, kind, fields }) => {
    const session = document.body.dataset.session;
    const r = await fetch('/$/event', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ session, control, event: kind, params: {}, fields }),
    });
    return r.status;
  }, { control, kind, fields });
}

test('login with users', async (t) => {
  // Demo users plus one whose code has letters, so that letter case can be tried.
  const kiosk = await startKiosk({ sql: `insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (9, 'Ιωάννα', 'Gate7x');` });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });

  await t.test('the user window lies over the black cover at start', async () => {
    const page = await openKiosk(browser, kiosk.url);
    assert.equal(await visible(page, 'userwin'), true);
    assert.equal(await visible(page, 'blackscreen'), true);
    const region = await page.locator('#IWRegion1').boundingBox();
    const cover = await page.locator('#blackscreen').boundingBox();
    assert.deepEqual(cover, region);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'password');
    assert.deepEqual(await page.locator('#userlist tr.web-row').allTextContents(), ['Μαρία', 'Νίκος', 'Ελένη', 'Ιωάννα']);
    await screenshot(page, 'login-start');
    await page.close();
  });

  await t.test('a wrong code or one differing in case changes nothing', async () => {
    const page = await openKiosk(browser, kiosk.url);
    await chooseUser(page, 3, 'Ιωάννα');
    for (const typed of ['wrong', 'gate7X', 'GATE7X']) {
      await page.fill('#password', typed);
      await page.click('#IWButton25');
      // Events run in order: once another choice shows, the login attempt has been answered.
      await chooseUser(page, 2, 'Ελένη');
      await chooseUser(page, 3, 'Ιωάννα');
      assert.equal(await visible(page, 'userwin'), true, typed);
      assert.equal(await visible(page, 'blackscreen'), true, typed);
      assert.equal(await page.inputValue('#password'), typed);
    }
    // Two mistakes are free; the third starts a short lock-out that the attendant is told about.
    assert.equal(page.alerts.length, 1);
    assert.match(page.alerts[0], /^Λανθασμένος κωδικός\. Δοκιμάστε ξανά σε \d+ δευτερόλεπτα\.$/);
    await page.fill('#password', 'Gate7x');
    await waitFor(async () => {
      await page.click('#IWButton25');
      await new Promise((r) => setTimeout(r, 500));
      return !(await visible(page, 'userwin'));
    }, { what: 'user window closed once the lock-out ran out' });
    assert.equal(await visible(page, 'blackscreen'), false);
    assert.equal(await page.locator('#IWDBLabel1').textContent(), 'Ιωάννα');
    await page.close();
  });

  await t.test("the first user's code and Enter log in without choosing a name", async () => {
    const page = await openKiosk(browser, kiosk.url);
    await page.locator('#password').pressSequentially('1234');
    await page.locator('#password').press('Enter');
    await waitFor(async () => !(await visible(page, 'userwin')), { what: 'user window closed' });
    assert.equal(await page.locator('#IWDBLabel1').textContent(), 'Μαρία');
    assert.equal(await page.inputValue('#password'), '');
    await waitFor(async () => (await page.evaluate(() => document.activeElement.id)) === 'pinakida', { what: 'plate focus' });
    await page.close();
  });

  await t.test('crafted events are refused while the user window is open', async () => {
    const page = await openKiosk(browser, kiosk.url);
    for (const [control, kind] of [['IWButton3', 'click'], ['kataxvrhsh', 'click'], ['pinakida', 'keydown'], ['allaghxrhsth', 'click']]) {
      assert.equal(await craftedEvent(page, control, kind, { pinakida: 'ABE1234' }), 409, control);
    }
    await page.fill('#password', '1234');
    await page.click('#IWButton25');
    await waitFor(async () => !(await visible(page, 'userwin')), { what: 'user window closed' });
    assert.equal(await craftedEvent(page, 'IWButton3'), 200);
    await page.close();
  });
});

test('login without users', async (t) => {
  const kiosk = await startKiosk({ schemaOnly: true });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const page = await openKiosk(browser, kiosk.url);
  assert.equal(await visible(page, 'userwin'), false);
  assert.equal(await visible(page, 'blackscreen'), false);
  await key(page, 'A').click();
  await waitFor(async () => (await page.inputValue('#pinakida')) === 'A', { what: 'key typed' });
  await page.click('#allaghxrhsth');
  // The change of user puts the focus on the plate; a key typed after it shows it was answered.
  await key(page, 'B').click();
  await waitFor(async () => (await page.inputValue('#pinakida')) === 'AB', { what: 'second key typed' });
  assert.equal(await visible(page, 'userwin'), false);
  assert.equal(await visible(page, 'blackscreen'), false);
});
