'use strict';
// The kiosk page against a real ornis_park when replies come late or the list changes under the
// attendant's finger: a list click takes the car its row showed, typed characters survive a late
// key reply, the position field takes a tap at its centre, and the page plays the car tones and
// shows Greek prices though the program has no locale.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk } = require('./session_helpers');

const items = (page) => page.locator('#listapin > div').allTextContents();
const rowOf = (list, plate) => list.find((item) => item.split('|')[1] === plate);
const isEvent = (url) => url.pathname === '/$/event';
const eventOf = (route) => JSON.parse(route.request().postData() || '{}');

async function login(page) {
  await page.locator('#password').pressSequentially('1234');
  await page.locator('#password').press('Enter');
  await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
}

// The page's Web Audio oscillators: pitch and length of every tone it started.
function watchTones(page) {
  return page.addInitScript(() => {
    window.tonesPlayed = [];
    const { start, stop } = OscillatorNode.prototype;
    OscillatorNode.prototype.start = function (when = 0, ...rest) {
      this.played = { hertz: this.frequency.value, at: when };
      window.tonesPlayed.push(this.played);
      return start.call(this, when, ...rest);
    };
    OscillatorNode.prototype.stop = function (when = 0, ...rest) {
      if (this.played) this.played.ms = Math.round((when - this.played.at) * 1000);
      return stop.call(this, when, ...rest);
    };
  });
}
const tones = (page) => page.evaluate(() => window.tonesPlayed.map(({ hertz, ms }) => ({ hertz, ms })));

test('kiosk page', async (t) => {
  const stay = (plate, minutesAgo) => `insert into "pvlhseis" ("Aa", "Hmeromhnia", "Parastatiko", "Pinakida")
    values (gen_id("gen_pvlhseis_id", 1), dateadd(${-minutesAgo} minute to current_timestamp), 94, '${plate}');`;
  // Run as the service runs it: no locale, and the server's console tone taken away.
  const kiosk = await startKiosk({
    sql: [stay('ABE1111', 60), stay('BEZ2222', 30), stay('ZHK3333', 10)].join('\n'),
    env: { ORNIS_SPEAKER_DEVICE: '/dev/null', LANG: 'C', LC_ALL: '', LC_NUMERIC: '', LC_MONETARY: '' },
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const page = await browser.newPage();
  await watchTones(page);
  await page.goto(kiosk.url);
  await page.waitForSelector('#pinakida');
  const other = await openKiosk(browser, kiosk.url);
  await login(page);
  await login(other);
  await waitFor(async () => rowOf(await items(page), 'ZHK3333'), { timeoutMs: 20000, what: 'stays listed' });

  await t.test('a click on a row takes its car, though the list was refilled before the page drew it', async () => {
    // The page's ticks are held back while the other tab checks ABE1111 out, so the page still
    // shows it; then one tick reaches the server (which refills this session's list) and its reply
    // waits until the attendant has clicked BEZ2222 on the old drawing.
    let mode = 'abort';
    let held = null;
    let heldReady;
    const tickHeld = new Promise((resolve) => { heldReady = resolve; });
    await page.route(isEvent, async (route) => {
      if (eventOf(route).event !== 'timer' || mode === 'pass') return route.continue();
      if (mode === 'abort') return route.abort();
      mode = 'holding';
      held = { route, response: await route.fetch() };
      heldReady();
    });
    await other.fill('#pinakida', 'ABE1111');
    await other.click('#kataxvrhsh');
    await other.locator('#listaproiontvn tr.web-row').first().click();
    await other.locator('#messagedlg_').waitFor({ state: 'visible' });
    await other.click('#IWButton2');
    await other.locator('#messagedlg_').waitFor({ state: 'hidden' });
    assert.ok(rowOf(await items(page), 'ABE1111'), 'the page still shows the car that left');

    mode = 'hold';
    await tickHeld;
    await page.click('#listapin > div >> text=BEZ2222');
    mode = 'pass';
    await held.route.fulfill({ response: held.response });
    await waitFor(async () => !rowOf(await items(page), 'ABE1111'), { what: 'the list redrawn' });
    await waitFor(async () => (await page.inputValue('#pinakida')) !== '', { what: 'a plate taken' });
    assert.equal(await page.inputValue('#pinakida'), 'BEZ2222');
    await page.unroute(isEvent);
  });

  await t.test('characters typed while a key reply is late are neither lost nor reordered', async () => {
    await page.fill('#pinakida', '');
    // The reply to the first key is held until the attendant has typed on.
    let first = true;
    let heldReady;
    let release;
    const held = new Promise((resolve) => { heldReady = resolve; });
    const released = new Promise((resolve) => { release = resolve; });
    await page.route(isEvent, async (route) => {
      if (eventOf(route).event !== 'keydown' || !first) return route.continue();
      first = false;
      const response = await route.fetch();
      heldReady();
      await released;
      await route.fulfill({ response });
    });
    // "D" is no plate letter: the late reply to it empties the field the attendant typed on in.
    // (The field takes seven characters.)
    await page.locator('#pinakida').press('d');
    await held;
    await page.locator('#pinakida').pressSequentially('abe123', { delay: 30 });
    release();
    await waitFor(async () => (await page.inputValue('#pinakida')) === 'ABE123',
      { what: 'ABE123 after the replies', timeoutMs: 10000 }).catch(() => {});
    // Later replies must not change it again either.
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await page.inputValue('#pinakida'), 'ABE123');
    await page.unroute(isEvent);
  });

  await t.test('arriving, the page plays the arrival tone', async () => {
    const before = (await tones(page)).length;
    await page.fill('#pinakida', 'KEN5555');
    await page.click('#kataxvrhsh');
    await page.locator('#messagedlg_').waitFor({ state: 'visible' });
    await waitFor(async () => (await tones(page)).length > before, { what: 'the arrival tone' });
    assert.deepEqual((await tones(page)).slice(before), [{ hertz: 3500, ms: 200 }]);
  });

  await t.test('a tap at the centre of the position field reaches the field', async () => {
    // The panel of the arrival above is open with the position field.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const box = await page.locator('#park_position').boundingBox();
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, centre), 'park_position');
    await page.mouse.click(centre.x, centre.y);
    await page.keyboard.type('b12');
    assert.equal(await page.inputValue('#park_position'), 'B12');
    await screenshot(page, 'kiosk-position-tap');
    await page.click('#IWButton2');
    await page.locator('#messagedlg_').waitFor({ state: 'hidden' });
    await waitFor(async () => rowOf(await items(page), 'KEN5555'), { timeoutMs: 20000, what: 'KEN5555 listed' });
    assert.match(rowOf(await items(page), 'KEN5555'), /\|KEN5555\|B12$/);
  });

  await t.test('leaving, the page plays the departure tone', async () => {
    const before = (await tones(page)).length;
    await page.fill('#pinakida', 'KEN5555');
    await page.click('#kataxvrhsh');
    await page.locator('#proionta').waitFor({ state: 'visible' });
    await waitFor(async () => (await tones(page)).length > before, { what: 'the departure tone' });
    assert.deepEqual((await tones(page)).slice(before), [{ hertz: 2500, ms: 200 }]);
    // Without a locale the prices are Greek: decimal comma.
    const wash = page.locator('#listaproiontvn tr.web-row', { hasText: 'Πλύσιμο και στάθμευση' });
    assert.equal(await wash.locator('td').nth(1).textContent(), '12,40');
    assert.deepEqual(page.alerts, []);
  });
});
