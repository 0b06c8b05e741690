'use strict';
// The kiosk over HTTPS with a certificate of its own and plain HTTP refused: the certificate
// is made owner-only and valid for the page's address, a plain address moves to https, and an
// attendant logs in and registers a car over TLS, written to the database.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const tls = require('node:tls');
const { launch, screenshot, waitFor } = require('./lib/browser');
const { startKiosk, openKiosk, runSql } = require('./session_helpers');

const items = (page) => page.locator('#listapin > div').allTextContents();

// A TLS connection that trusts only the given certificate, as a tablet that installed it.
function trustedHandshake(port, ca) {
  return new Promise((resolve) => {
    const socket = tls.connect({ host: '127.0.0.1', port, ca }, () => {
      resolve({ ok: socket.authorized, protocol: socket.getProtocol() });
      socket.end();
    });
    socket.on('error', (e) => resolve({ ok: false, error: e.message }));
  });
}

function plainGet(port, target) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: target }, (res) => {
      res.resume();
      resolve({ status: res.statusCode, location: res.headers.location });
    }).on('error', reject);
  });
}

test('kiosk over https', async (t) => {
  const kiosk = await startKiosk({ settings: '[Https]\nenabled=1\nplain_http=0', scheme: 'https' });
  const browser = await launch({ ignoreHTTPSErrors: true });
  t.after(async () => { await browser.close(); await kiosk.stop(); });
  const port = Number(new URL(kiosk.url).port);
  const certificate = path.join(kiosk.dir, 'https', 'certificate.pem');

  await t.test('its own certificate is made owner-only and valid for the address', async () => {
    for (const file of ['certificate.pem', 'key.pem']) {
      assert.equal(fs.statSync(path.join(kiosk.dir, 'https', file)).mode & 0o777, 0o600, file);
    }
    assert.equal(fs.statSync(path.join(kiosk.dir, 'https')).mode & 0o777, 0o700);
    const handshake = await trustedHandshake(port, fs.readFileSync(certificate));
    assert.equal(handshake.ok, true, handshake.error);
    assert.match(handshake.protocol, /^TLSv1\.[23]$/);
  });

  await t.test('a plain address moves to https and nothing else is served in clear', async () => {
    const moved = await plainGet(port, '/$/start?gate=1');
    assert.equal(moved.status, 308);
    assert.equal(moved.location, `https://127.0.0.1:${port}/$/start?gate=1`);
    assert.equal((await plainGet(port, '/$/runtime.js')).status, 403);
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/$/start`);
    await page.waitForSelector('#pinakida');
    assert.ok(page.url().startsWith('https://'), page.url());
    await page.close();
  });

  await t.test('an attendant logs in and registers a car', async () => {
    const page = await openKiosk(browser, kiosk.url);
    await page.locator('#password').pressSequentially('1234');
    await page.locator('#password').press('Enter');
    await waitFor(async () => !(await page.locator('#userwin').isVisible()), { what: 'logged in' });
    await page.fill('#pinakida', 'ZHN4321');
    await page.click('#kataxvrhsh');
    await page.locator('#messagedlg_').waitFor({ state: 'visible' });
    await page.fill('#park_position', 'B12');
    await page.click('#IWButton2');
    await waitFor(async () => (await items(page)).some((row) => row.endsWith('|ZHN4321|B12')),
      { timeoutMs: 20000, what: 'ZHN4321 listed' });
    await screenshot(page, 'https-registered');
    assert.deepEqual(page.alerts, []);
    await page.close();
  });

  await t.test('the stay is in the database', async () => {
    await kiosk.halt();
    const rows = runSql(kiosk.db, `select "Pinakida" from "pvlhseis" where "Pinakida" = 'ZHN4321';`);
    assert.match(rows, /ZHN4321/);
  });
});
