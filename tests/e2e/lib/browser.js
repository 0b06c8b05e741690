'use strict';
// Shared pieces of the browser tests: Debian's chromium through playwright-core with a fresh
// profile, programs started on a free port and stopped again, alerts collected, screenshots
// kept in the build folder's e2e-artifacts.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function artifactsDir() {
  const dir = process.env.E2E_ARTIFACTS ||
    path.join(process.env.ORNIS_BUILD_DIR || path.join(__dirname, '..', '..', '..', 'build'), 'e2e-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// A browser with a profile of its own; close() removes the profile. ignoreHTTPSErrors stands for
// a tablet that trusts the kiosk's own certificate.
async function launch({ viewport = { width: 1024, height: 768 }, ignoreHTTPSErrors = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, viewport, ignoreHTTPSErrors,
  });
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      page.alerts = [];
      page.on('dialog', (d) => { page.alerts.push(d.message()); d.accept().catch(() => {}); });
      return page;
    },
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function screenshot(page, name) {
  const file = path.join(artifactsDir(), name.endsWith('.png') ? name : name + '.png');
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
  });
}

// Starts a program and waits until a line of its output matches `ready` (a RegExp); resolves
// with { proc, match, output(), stop() }. stop() sends SIGTERM, then SIGKILL after a grace time.
function startProgram(file, args = [], { env = {}, ready = /listening (\d+)/, timeoutMs = 60000, cwd } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(file, args, { env: { ...process.env, ...env }, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let done = false;
    const stop = () => new Promise((res) => {
      if (proc.exitCode !== null || proc.signalCode !== null) return res(proc.exitCode);
      const kill = setTimeout(() => proc.kill('SIGKILL'), 10000);
      proc.once('exit', (code) => { clearTimeout(kill); res(code); });
      proc.kill('SIGTERM');
    });
    const timer = setTimeout(() => {
      if (done) return;
      done = true;
      proc.kill('SIGKILL');
      reject(new Error(`${file} did not become ready; output:\n${out}`));
    }, timeoutMs);
    const onData = (chunk) => {
      out += chunk.toString();
      const m = out.match(ready);
      if (m && !done) {
        done = true;
        clearTimeout(timer);
        resolve({ proc, match: m, output: () => out, stop });
      }
    };
    proc.stdout.on('data', onData);
    proc.stderr.on('data', onData);
    proc.on('exit', (code) => {
      if (!done) { done = true; clearTimeout(timer); reject(new Error(`${file} exited with ${code}; output:\n${out}`)); }
    });
  });
}

// Polls fn until it returns a truthy value or the deadline passes (a deadline, not a speed check).
async function waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

module.exports = { launch, screenshot, freePort, startProgram, waitFor, artifactsDir, CHROMIUM_ARGS };
