'use strict';
// The browser runtime against the demo form: drawing, events both ways, errors as alerts and
// the page of an ended session.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launch, screenshot, startProgram, waitFor } = require('./lib/browser');

const SERVER = process.env.WEB_DEMO_SERVER;

test('web runtime', async (t) => {
  assert.ok(SERVER, 'WEB_DEMO_SERVER names the demo server');
  let server = await startProgram(SERVER, ['0']);
  const port = Number(server.match[1]);
  const url = `http://127.0.0.1:${port}/$/start`;
  const browser = await launch();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#count');

  await t.test('controls are drawn at their designed places', async () => {
    // The panel sits at 13,15 on the page; the others at their places inside it.
    const designed = [
      ['panel', 13, 15, 640, 420], ['caption', 23, 25, 200, 30], ['name', 233, 25, 200, 36],
      ['add', 23, 75, 100, 40], ['list', 23, 125, 200, 120], ['grid', 233, 125, 300, 120],
      ['combo', 23, 255, 200, 30], ['pic', 233, 255, 60, 60],
    ];
    for (const [id, x, y, w, h] of designed) {
      const box = await page.locator('#' + id).boundingBox();
      assert.deepEqual([box.x, box.y, box.width, box.height], [x, y, w, h], id);
    }
    assert.equal(await page.locator('#caption').textContent(), 'Name:');
    const style = await page.locator('#caption').evaluate((e) => {
      const s = getComputedStyle(e);
      return [s.textAlign, s.color, s.fontWeight, s.fontSize];
    });
    assert.deepEqual(style, ['right', 'rgb(255, 255, 255)', '700', '18.6667px']);
    assert.equal(await page.locator('#dialog').isVisible(), false);
    assert.equal(await page.locator('#close').isVisible(), false);
    assert.equal(await page.title(), 'Demo form');
    assert.equal(await page.locator('#combo option:checked').textContent(), '-- No Selection --');
    assert.equal(await page.locator('#grid tr.web-row').count(), 2);
  });

  await t.test('events go to the server and the changes come back', async () => {
    await page.click('#add');
    await waitFor(async () => (await page.locator('#count').textContent()) === '1', { what: 'count 1' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'name');

    await page.locator('#name').pressSequentially('abc');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'ABC', { what: 'key echo' });
    await page.locator('#name').press('Enter');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'submitted abc', { what: 'submit' });

    await page.click('#grid tr.web-row >> nth=1');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'row 9', { what: 'grid row' });
    assert.deepEqual(await page.locator('#grid tr.web-row').evaluateAll(
      (rows) => rows.map((r) => r.classList.contains('web-highlighted'))), [false, true]);

    await page.click('#list >> text=second');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'second', { what: 'list item' });

    await page.selectOption('#combo', '4');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'key 4', { what: 'combo' });

    // Texts are set as text: markup typed into a field comes back as the same characters.
    await page.locator('#name').fill('');
    await page.locator('#name').pressSequentially('<b>x');
    await waitFor(async () => (await page.locator('#echo').textContent()) === '<B>X', { what: 'markup as text' });
    assert.equal(await page.locator('#echo b').count(), 0);

    // The timer ticks by itself in the background.
    await waitFor(async () => Number(await page.locator('#clock').textContent()) >= 2, { what: 'timer ticks' });

    await page.click('#full');
    await waitFor(async () => (await page.locator('#echo').textContent()) === 'full', { what: 'full submit' });
    assert.equal(await page.locator('#\\$busy').isVisible(), false);
  });

  await t.test('a modal panel takes the events while shown', async () => {
    await page.click('#open');
    await page.locator('#close').waitFor({ state: 'visible' });
    const status = await page.evaluate(async () => {
      const session = document.body.dataset.session;
      const r = await fetch('/$/event', { method: 'POST', body: JSON.stringify({ session, control: 'add', event: 'click' }) });
      return r.status;
    });
    assert.equal(status, 409);
    await page.click('#close');
    await page.locator('#dialog').waitFor({ state: 'hidden' });
  });

  await t.test('an error in a handler is shown as an alert and the page goes on', async () => {
    const before = Number(await page.locator('#count').textContent());
    await page.click('#boom');
    await waitFor(() => page.alerts.includes('Something broke'), { what: 'alert' });
    await page.click('#add');
    await waitFor(async () => Number(await page.locator('#count').textContent()) === before + 1, { what: 'count' });
  });

  await t.test('a screenshot of the page is kept', async () => {
    const file = await screenshot(page, 'web-demo');
    assert.ok(fs.statSync(file).size > 1000);
  });

  await t.test('an event of a session the server no longer has shows the ended page', async () => {
    await server.stop();
    server = await startProgram(SERVER, [String(port)]);
    // The page's own tick may reach the new server before the click does (a slow restart):
    // either event shows the ended page, and the click then finds its button gone.
    const clicked = page.click('#add', { timeout: 10000 }).catch(() => {});
    await page.locator('#\\$restart').waitFor();
    await clicked;
    assert.match(await page.locator('#\\$notice').textContent(), /session has ended/);
    await page.click('#\\$restart');
    await page.waitForSelector('#count');
    assert.equal(await page.locator('#count').textContent(), '0');
  });
});
