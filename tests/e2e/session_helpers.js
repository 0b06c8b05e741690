'use strict';
// A staged installation of the kiosk for the session browser tests: its own folders, database
// and port; the program started on it and stopped again.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startProgram } = require('./lib/browser');

const ROOT = path.join(__dirname, '..', '..');
const BUILD = process.env.ORNIS_BUILD_DIR || path.join(ROOT, 'build');
const FB_ROOT = '/usr/lib/x86_64-linux-gnu/firebird/3.0';

// Runs SQL on a database file with the embedded engine only (never through a running server).
function runSql(file, sql) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-isql-'));
  try {
    const fbroot = path.join(work, 'root');
    fs.mkdirSync(fbroot);
    for (const entry of fs.readdirSync(FB_ROOT)) {
      if (entry !== 'firebird.conf') fs.symlinkSync(path.join(FB_ROOT, entry), path.join(fbroot, entry));
    }
    fs.writeFileSync(path.join(fbroot, 'firebird.conf'), 'Providers = Engine12\n');
    const script = path.join(work, 'seed.sql');
    fs.writeFileSync(script, `${sql}\ncommit;\n`);
    return execFileSync('isql-fb', ['-b', '-q', '-ch', 'UTF8', '-user', 'SYSDBA', '-i', script, file],
      { env: { ...process.env, FIREBIRD: fbroot }, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Lays out an installation (demo data unless schemaOnly), runs the seed SQL, sets park.ini keys,
// adds `settings` (sections of settings.ini) to the base folder's settings.ini, writes `files`
// beside the program and starts it on a port the system picks (it prints the one it got, so no
// other test's connection can take a port picked beforehand) with `env` added to its environment; the page's
// address uses `scheme`. Resolves with
// { url, dir, db, halt(), stop() }: halt() ends the program and keeps the folder, so the
// database can be read afterwards; stop() ends it and removes the folder.
async function startKiosk({ schemaOnly = false, sql = '', parkIni = {}, settings = '', files = {}, env = {}, scheme = 'http' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-kiosk-'));
  const db = path.join(dir, 'dbs', 'main.fdb');
  if (schemaOnly) execFileSync('bash', [path.join(ROOT, 'scripts', 'create-db.sh'), '--schema-only', db], { stdio: 'ignore' });
  execFileSync('bash', [path.join(ROOT, 'scripts', 'stage.sh'), BUILD, dir], { stdio: 'ignore' });
  if (sql) runSql(db, sql);
  const ini = path.join(dir, 'ornis_park', 'park.ini');
  for (const [k, v] of Object.entries(parkIni)) {
    const text = fs.readFileSync(ini, 'utf8');
    const line = new RegExp(`^${k}=.*$`, 'm');
    fs.writeFileSync(ini, line.test(text) ? text.replace(line, `${k}=${v}`) : `${text}\n${k}=${v}\n`);
  }
  if (settings) fs.appendFileSync(path.join(dir, 'settings.ini'), `\n${settings}\n`);
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, 'ornis_park', name), text);
  const program = await startProgram(path.join(dir, 'ornis_park', 'ornis_park'), [], {
    env: { ORNIS_PARK_PORT: '0', APPDATA: path.join(dir, 'appdata'), QT_QPA_PLATFORM: 'offscreen', ...env },
    ready: /Port: (\d+)/,
    cwd: dir,
  });
  return {
    url: `${scheme}://127.0.0.1:${program.match[1]}/$/start`,
    dir,
    db,
    halt: () => program.stop(),
    async stop() {
      await program.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Opens the kiosk page and waits until the form is drawn.
async function openKiosk(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#pinakida');
  return page;
}

// An on-screen key by its caption.
function key(page, caption) {
  const escaped = caption.replace(/[.*+?^${}()|[\]\\<]/g, '\\$&');
  return page.locator('[id^="IWButton"]').filter({ hasText: new RegExp(`^${escaped}$`) });
}

module.exports = { startKiosk, openKiosk, runSql, key };
