#!/usr/bin/env node
// A hostile client of the kiosk's LAN against a running ornis_park, one of three ways, with the
// figures that tell whether the attendants are still served:
//  idle    connections (256 by default, from 9 addresses) each served once and then left idle,
//          opened again whenever the server closes one; meanwhile a new connection a tenth of a
//          second asks for the runtime: how many were served;
//  flood   new pages loaded as fast as the server answers from 64 addresses, while attendants
//          (20) open pages, tick every second, type their code key by key (a key every 500 ms,
//          starting 0-4 s in) and log in: how many logged in;
//  guess   wrong codes for the first user from 250 addresses (a page each, each trying again as
//          soon as it is answered): how many codes the server compared per minute.
//   hostile_lan.js --port N --mode idle|flood|guess [--seconds 30] [--connections 256]
'use strict';
const net = require('net');
const http = require('http');
const { Page, options } = require('./kiosk');

const args = options();
const port = Number(args.port);
const seconds = Number(args.seconds || 30);
const until = Date.now() + seconds * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const address = (block, i) => `127.0.${block}.${1 + i}`;

async function idle() {
  const count = Number(args.connections || 256);
  const request = 'GET /$/runtime.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
  let closedByServer = 0;
  let held = 0;
  const hold = (i) => {
    if (Date.now() > until) return;
    const s = net.connect({ host: '127.0.0.1', port, localAddress: address(3, i % 9) });
    let answered = false;
    s.on('connect', () => s.write(request));
    s.on('data', () => { if (!answered) { answered = true; held++; } });
    s.on('error', () => {});
    s.on('close', () => {
      if (answered) { held--; closedByServer++; }
      setTimeout(() => hold(i), 50);
    });
  };
  for (let i = 0; i < count; i++) hold(i);
  await sleep(3000);
  console.log(`idle: ${held} of ${count} connections from 9 addresses served and held idle`);
  let served = 0, refused = 0, failed = 0;
  while (Date.now() < until) {
    await new Promise((resolve) => {
      const req = http.get({ host: '127.0.0.1', port, path: '/$/runtime.css', agent: false, localAddress: '127.0.0.1' },
        (res) => { res.resume(); res.statusCode === 200 ? served++ : refused++; resolve(); });
      req.on('error', () => { failed++; resolve(); });
      req.setTimeout(5000, () => req.destroy());
    });
    await sleep(100);
  }
  console.log(`idle: new connections served ${served}, refused ${refused}, failed ${failed}; ` +
    `idle connections closed by the server ${closedByServer} (each opened again)`);
  process.exit(0);
}

async function flood() {
  let loads = 0, refusedLoads = 0;
  const flooder = async (i) => {
    while (Date.now() < until) {
      await new Promise((resolve) => {
        const req = http.get({ host: '127.0.0.1', port, path: '/$/start', agent: false, localAddress: address(6, i) },
          (res) => { res.resume(); res.statusCode === 200 ? loads++ : refusedLoads++; res.on('end', resolve); });
        req.on('error', resolve);
      });
    }
  };
  const attendants = Number(args.attendants || 20);
  let loggedIn = 0, ended = 0, notOpened = 0;
  const attendant = async (i) => {
    await sleep(2000 + Math.random() * 1000);  // the flood is on
    const p = new Page(port, address(7, i));
    const opened = await p.open();
    if (!p.session) { notOpened++; return; }
    const ticker = setInterval(() => { p.tick().catch(() => {}); }, 1000);
    await sleep(Math.random() * 4000);
    let typed = '';
    for (const key of '1234') {
      typed += key;
      const status = await p.event('password', 'keydown', { which: key.charCodeAt(0) }, { password: typed });
      if (status === 404) { clearInterval(ticker); ended++; return; }
      await sleep(500);
    }
    const status = await p.login();
    clearInterval(ticker);
    if (status === 404) ended++;
    else if (status === 200 && !p.visible('userwin')) loggedIn++;
    void opened;
  };
  const started = Date.now();
  const all = [];
  for (let i = 0; i < 64; i++) all.push(flooder(i));
  const logins = [];
  for (let i = 0; i < attendants; i++) logins.push(attendant(i));
  await Promise.all(logins);
  await Promise.all(all);
  const elapsed = (Date.now() - started) / 1000;
  console.log(`flood: ${(loads / elapsed).toFixed(0)} new pages/s made, ${(refusedLoads / elapsed).toFixed(0)}/s refused ` +
    `from 64 addresses; attendants logged in ${loggedIn} of ${attendants} ` +
    `(page ended before the login ${ended}, page refused at load ${notOpened})`);
  process.exit(0);
}

async function guess() {
  const refused = /Πολλές λανθασμένες/;
  let compared = 0, tries = 0, code = 0;
  const guesser = async (i) => {
    const p = new Page(port, address(8, i));
    await p.open();
    while (Date.now() < until) {
      const before = p.alerts.length;
      const status = await p.event('IWButton25', 'click', {}, { password: String(5000 + (code++ % 4000)) });
      tries++;
      if (status === 200 && !p.alerts.slice(before).some((a) => refused.test(a))) compared++;
    }
  };
  const started = Date.now();
  const all = [];
  for (let i = 0; i < 250; i++) all.push(guesser(i));
  await Promise.all(all);
  const minutes = (Date.now() - started) / 60000;
  console.log(`guess: from 250 addresses ${(compared / minutes).toFixed(1)} codes compared per minute ` +
    `(${compared} in ${(minutes * 60).toFixed(0)} s), ${(tries / minutes / 60).toFixed(0)} tries/s answered`);
  process.exit(0);
}

({ idle, flood, guess })[args.mode]().catch((e) => { console.error(e); process.exit(1); });
