'use strict';
// Texts that look like HTML, from the database (a user's name, a service, a stay's position) and
// from the browser (a typed position), show as the same characters on the kiosk page: no element
// is made from them and no script in them runs.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('../e2e/lib/browser');
const { startKiosk, openKiosk, key } = require('../e2e/session_helpers');

const userName = '<b id=u>Όλγα</b>';  // the column holds 20 characters
const service = '<b id=inj>Πλύσιμο</b><script>__xss=2</script>';
const position = '<svg onload=window.__xss=3>';
const typedPosition = '<img src=x onerror=window.__xss=4>';

const seed = `
insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (9, '${userName}', '9999');
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada")
  values (90, '${service}', null, 5, 24, 2, 'X-HTML', 67);
insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Kvdikospelath", "Plhrvmh", "Sxetika", "Pinakida",
  "synolofpa_", "synolonpe_", "synolo_", "synoloposothtas_", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn", "synolikopososto")
  values (50, 'ΕΙΣ', 2, dateadd(-30 minute to cast('now' as timestamp)), 94, 1, 1, '${position}', 'NAB2020', 0, 0, 0, 0, 0, 0, 0, 0, 0);
insert into "grammes" ("Aa", "Aapar", "Eidos", "Monada", "Posothta", "Timh", "Ekptvsh", "PerigrafhEidoys", "KvdikosEidoys", "fpa_", "monada_")
  values (50, 50, 1, 1, 0, 0, 0, 'Είσοδος στάθμευσης', 'PARK-IN', 24, 'Ώρες');
update "eidhpar" set "Ariumos" = 3 where "Aa" = 94;
set generator "gen_pvlhseis_id" to 50;
set generator "gen_grammes_id" to 50;
`;

async function until(check, what) {
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('timed out waiting for ' + what);
}

async function typePlate(page, plate) {
  for (const ch of plate) await key(page, ch).click();
}

test('texts that look like HTML show as plain text', async () => {
  const kiosk = await startKiosk({ sql: seed });
  const browser = await launch();
  try {
    const page = await openKiosk(browser, kiosk.url);
    await until(async () => (await page.locator('#userlist').textContent()).includes(userName), 'the user list');

    await page.fill('#password', '1234');
    await page.click('#IWButton25');
    await until(async () => !(await page.locator('#userwin').isVisible()), 'the login');
    await until(async () => (await page.locator('#listapin').textContent()).includes(position), 'the parked list');

    // A service whose description is markup, offered for the parked car.
    await typePlate(page, 'NAB2020');
    await page.click('#kataxvrhsh');
    await until(async () => (await page.locator('#listaproiontvn').textContent()).includes(service), 'the services');
    // Chosen, it is named in the question too; "Όχι" closes the panel.
    await page.locator('#listaproiontvn tr', { hasText: 'Πλύσιμο</b>' }).click();
    await until(async () => (await page.locator('#messagetext').textContent()).includes(service), 'the question');
    await page.click('#IWButton1');
    await until(async () => !(await page.locator('#messagedlg_').isVisible()), 'the panel closed');

    // A position typed in the browser comes back in every list as typed (in capitals).
    await page.goto(kiosk.url);
    await page.waitForSelector('#pinakida');
    await page.fill('#password', '1234');
    await page.click('#IWButton25');
    await until(async () => !(await page.locator('#userwin').isVisible()), 'the second login');
    await typePlate(page, 'ABE1234');
    await page.click('#kataxvrhsh');
    await until(() => page.locator('#park_position').isVisible(), 'the entry panel');
    await page.fill('#park_position', typedPosition);
    await page.click('#IWButton2');
    await until(async () => (await page.locator('#listapin').textContent()).includes(typedPosition.toUpperCase()),
      'the typed position in the list');

    const injected = await page.evaluate(() => ({
      xss: window.__xss, XSS: window.__XSS,
      elements: document.querySelectorAll('#inj, #u, svg, script:not([src]), img[src="x"], img[src="X"]').length,
    }));
    assert.equal(injected.xss, undefined);
    assert.equal(injected.XSS, undefined);
    assert.equal(injected.elements, 0, 'no element was made from a text');
    assert.deepEqual(page.alerts, []);
  } finally {
    await browser.close();
    await kiosk.stop();
  }
});
