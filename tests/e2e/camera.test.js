'use strict';
// Plate cameras at a gate against a real ornis_park: a read fills the plate field of its gate's
// pages with the picture and runs the register check, and the attendant's confirmation writes
// what a typed plate writes; a page of another gate stays as it was; a camera's repeated reads
// of one car give one offer; a read that comes while the attendant types waits its turn.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk, runSql, key } = require('./session_helpers');

const FIXTURES = path.join(__dirname, '..', 'fixtures', 'camera');
const fixture = (name) => fs.readFileSync(path.join(FIXTURES, name));
const CAMERAS = `[camera gate1-in]
direction=in
gate=1
secret=in-s3cret

[camera gate2-in]
direction=in
gate=2
secret=other
`;

async function login(page) {
  await page.locator('#password').pressSequentially('1234');
  await page.locator('#password').press('Enter');
  await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
}

// A read as the camera posts it: its body, its type and the gate's secret as a header token.
async function post(base, camera, body, type, secret = 'in-s3cret') {
  const res = await fetch(`${base}/$/camera/${camera}`, {
    method: 'POST', body, headers: { 'Content-Type': type, Authorization: `Token ${secret}` },
  });
  return { status: res.status, body: await res.json() };
}
const jsonRead = (plate, score) => JSON.stringify({ data: { camera_id: 'cam', timestamp: new Date().toISOString(),
  results: [{ plate, score, candidates: [{ plate }] }] } });

// The columns of a document's rows that differ between two plates' documents.
function documentRows(db, plate) {
  const out = runSql(db, `set list on;
    select p.*, '|' as "end_" from "pvlhseis" p where p."Pinakida" = '${plate}';
    select g.*, '|' as "end_" from "grammes" g join "pvlhseis" p on g."Aapar" = p."Aa" where p."Pinakida" = '${plate}';`);
  const rows = [];
  let row = {};
  for (const line of out.split('\n')) {
    const m = line.match(/^(\S+)\s+(.*)$/);
    if (!m) continue;
    if (m[1] === 'end_') { rows.push(row); row = {}; } else row[m[1]] = m[2].trim();
  }
  return rows;
}

test('camera reads at a gate', async (t) => {
  const kiosk = await startKiosk({ files: { 'cameras.ini': CAMERAS }, env: { ORNIS_SPEAKER_DEVICE: '/dev/null' } });
  const browser = await launch();
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const base = new URL(kiosk.url).origin;
  const gate1 = await openKiosk(browser, `${kiosk.url}?gate=1`);
  const gate2 = await openKiosk(browser, `${kiosk.url}?gate=2`);
  await login(gate1);
  await login(gate2);

  await t.test('a read fills its gate\'s page with the picture and offers the entry', async () => {
    const read = await post(base, 'gate1-in', fixture('anpr-event.formdata'),
      fs.readFileSync(path.join(FIXTURES, 'anpr-event.content-type'), 'utf8').trim());
    assert.equal(read.status, 200, JSON.stringify(read.body));
    await gate1.locator('#messagedlg_').waitFor({ state: 'visible', timeout: 5000 });
    // Greek letters folded to the look-alikes the keyboard would give.
    assert.equal(await gate1.inputValue('#pinakida'), 'IKH4521');
    assert.equal(await gate1.locator('#messagetext').textContent(), 'Θα καταχωρηθεί η πινακίδα: IKH4521. Σίγουρα;');
    assert.match(await gate1.locator('#camera_picture').getAttribute('src'), /^data:image\/jpeg;base64,/);
    assert.ok(await gate1.locator('#camera_picture').isVisible());
    await screenshot(gate1, 'camera-read');
  });

  await t.test('the same car read again gives no second offer', async () => {
    for (let i = 0; i < 3; ++i) assert.equal((await post(base, 'gate1-in', jsonRead('ikh4521', 0.95), 'application/json')).status, 200);
    // Two ticks: an offer for a second car would have replaced the first by now.
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(await gate1.locator('#messagetext').textContent(), 'Θα καταχωρηθεί η πινακίδα: IKH4521. Σίγουρα;');
    assert.doesNotMatch(await gate1.locator('#camera_note').textContent(), /αναμονή/);
  });

  await t.test('the page of another gate is untouched', async () => {
    assert.equal(await gate2.inputValue('#pinakida'), '');
    assert.ok(!(await gate2.locator('#messagedlg_').isVisible()));
    assert.ok(!(await gate2.locator('#camera_note').isVisible()));
  });

  await t.test('a read while the attendant types waits and keeps the typing', async () => {
    await gate1.click('#IWButton2'); // confirms the camera's car
    await gate1.locator('#messagedlg_').waitFor({ state: 'hidden' });
    for (const c of 'ABE') await key(gate1, c).click();
    await waitFor(async () => (await gate1.inputValue('#pinakida')) === 'ABE', { what: 'typed' });
    assert.equal((await post(base, 'gate1-in', jsonRead('zxy9876', 0.95), 'application/json')).status, 200);
    await waitFor(async () => /ZXY9876 — σε αναμονή/.test(await gate1.locator('#camera_note').textContent()),
      { what: 'shown as waiting' });
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await gate1.inputValue('#pinakida'), 'ABE');
    // The attendant finishes the plate and registers it, as with no camera.
    for (const c of '5678') await key(gate1, c).click();
    await gate1.click('#kataxvrhsh');
    await gate1.locator('#messagedlg_').waitFor({ state: 'visible' });
    assert.equal(await gate1.locator('#messagetext').textContent(), 'Θα καταχωρηθεί η πινακίδα: ABE5678. Σίγουρα;');
    await gate1.click('#IWButton2');
    // Then the waiting car comes in. Its offer can follow the registration within one tick, so the
    // dialog is not waited on to hide in between: the offer itself shows that it closed.
    await waitFor(async () => (await gate1.inputValue('#pinakida')) === 'ZXY9876', { what: 'the waiting read taken' });
    await waitFor(async () => (await gate1.locator('#messagetext').textContent()) ===
      'Θα καταχωρηθεί η πινακίδα: ZXY9876. Σίγουρα;', { what: 'the waiting car offered' });
    await gate1.locator('#messagedlg_').waitFor({ state: 'visible' });
    await gate1.click('#IWButton1'); // "Όχι": nothing written for it
    await gate1.locator('#messagedlg_').waitFor({ state: 'hidden' });
  });

  await t.test('a low-confidence read is flagged and not checked', async () => {
    const read = await post(base, 'gate1-in', fixture('recognition-webhook-with-image.formdata'),
      fs.readFileSync(path.join(FIXTURES, 'recognition-webhook-with-image.content-type'), 'utf8').trim());
    assert.equal(read.status, 200);
    await waitFor(async () => (await gate1.inputValue('#pinakida')) === 'YKP3310', { what: 'flagged read shown' });
    assert.match(await gate1.locator('#camera_note').textContent(), /έλεγχος: χαμηλή βεβαιότητα 61%/);
    assert.ok(!(await gate1.locator('#messagedlg_').isVisible()));
  });

  await t.test('the camera\'s car and the typed car have the same documents', async () => {
    assert.deepEqual(gate1.alerts, []);
    await kiosk.halt();
    const camera = documentRows(kiosk.db, 'IKH4521');
    const typed = documentRows(kiosk.db, 'ABE5678');
    assert.equal(camera.length, typed.length);
    assert.ok(camera.length >= 2, JSON.stringify(camera));
    // Only the plate, the numbers and the moment may differ.
    const own = new Set(['Aa', 'Aapar', 'Pinakida', 'Ariumospar', 'Hmeromhnia']);
    camera.forEach((row, i) => {
      for (const [column, value] of Object.entries(row)) {
        if (!own.has(column)) assert.equal(value, typed[i][column], `${column} of row ${i}`);
      }
    });
    assert.equal(documentRows(kiosk.db, 'ZXY9876').length, 0);
    assert.equal(documentRows(kiosk.db, 'YKP3310').length, 0);
  });

  await t.test('each read is kept, and the confirmed one names its document and plate', async () => {
    const out = runSql(kiosk.db, `set list on;
      select r."camera", r."plate_read", r."plate_confirmed", p."Pinakida" as "document_plate", '|' as "end_"
      from "camera_reads" r left join "pvlhseis" p on p."Aa" = r."document" order by r."id";`);
    const kept = [];
    let row = {};
    for (const line of out.split('\n')) {
      const m = line.match(/^(\S+)\s+(.*)$/);
      if (!m) continue;
      if (m[1] === 'end_') { kept.push(row); row = {}; } else row[m[1]] = m[2].trim();
    }
    // One row per car: the camera's repeats of IKH4521 are counted in its row.
    assert.deepEqual(kept.map((r) => r.camera), ['gate1-in', 'gate1-in', 'gate1-in'], JSON.stringify(kept));
    const linked = kept.filter((r) => r.document_plate !== '<null>');
    assert.equal(linked.length, 1, JSON.stringify(kept));
    assert.equal(linked[0].camera, 'gate1-in');
    assert.equal(linked[0].plate_confirmed, linked[0].document_plate);
    assert.equal(linked[0].document_plate, 'IKH4521');
    // The typed car's document is no read's.
    assert.ok(!kept.some((r) => r.document_plate === 'ABE5678'), JSON.stringify(kept));
  });
});
