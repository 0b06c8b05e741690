'use strict';
// Plate input in the browser: the on-screen keys and the physical keyboard.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk, key } = require('./session_helpers');

const plateIs = (page, want) => waitFor(async () => (await page.inputValue('#pinakida')) === want,
  { what: `plate "${want}"` });

// Each sequence ends with a key that changes the plate, so seeing the result means every
// earlier key has been answered too.
const ON_SCREEN = [
  ['1ABE', 'ABE'], // digits wait for three letters
  ['ABEZ1234', 'ABE1234'], // a fourth letter is ignored
  ['ABE1234K', 'K'], // a full plate starts over with a letter
  ['ABE12345A', 'A'], // ... and a digit clears it and is dropped
  ['AB1E', 'ABE'],
  ['<A', 'A'], // "<" on an empty plate does nothing
  ['ABE1<', 'ABE'],
];

const TYPED_EU = [
  ['ικυ1234', 'IKY1234'],
  ['ΑΓΒ1234', 'AB1234'],
  ['abc1234', 'ABC1234'],
  ['ΧΥΖ-12345', 'XYZ-123'],
  ['ά', 'A'],
];

test('keyboard with EU plates', async (t) => {
  const kiosk = await startKiosk({ schemaOnly: true });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const page = await openKiosk(browser, kiosk.url);

  await t.test('on-screen sequences', async () => {
    for (const [keys, want] of ON_SCREEN) {
      await page.fill('#pinakida', '');
      for (const c of keys) await key(page, c).click();
      await plateIs(page, want);
    }
    // The last sequence's "<" reset the duration.
    assert.equal(await page.locator('#diarkeia').textContent(), '00:00:00');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pinakida');
  });

  await t.test('physical keyboard', async () => {
    for (const [typed, want] of TYPED_EU) {
      await page.fill('#pinakida', typed);
      await page.locator('#pinakida').press('End');
      await plateIs(page, want);
    }
    await page.fill('#pinakida', '');
    await page.locator('#pinakida').pressSequentially('αβε1234', { delay: 100 });
    await plateIs(page, 'ABE1234');
    assert.deepEqual(page.alerts, []);
  });
});

test('keyboard without EU plates', async (t) => {
  const kiosk = await startKiosk({ schemaOnly: true, parkIni: { euplates: '0' } });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const page = await openKiosk(browser, kiosk.url);
  for (const [typed, want] of [['άβγ12345678', 'ΑΒΓ12345678'], ['abc-1234', 'ABC-1234']]) {
    await page.fill('#pinakida', typed);
    await page.locator('#pinakida').press('End');
    await plateIs(page, want);
  }
});
