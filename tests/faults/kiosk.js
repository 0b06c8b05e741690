'use strict';
// A kiosk page driven over HTTP as the browser runtime drives it: the form kept up to date from
// whole forms and changes, alerts collected.

const http = require('http');

// localAddress: the loopback address the request comes from (another machine of the LAN).
function request(port, method, path, body, localAddress = undefined) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const req = http.request({
      host: '127.0.0.1', port, method, path, localAddress,
      headers: data ? { 'content-type': 'application/json', 'content-length': data.length } : {},
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.setTimeout(120000, () => req.destroy(new Error('no answer in 120 s')));
    if (data) req.write(data);
    req.end();
  });
}

class Page {
  constructor(port, localAddress = undefined) {
    this.port = port;
    this.localAddress = localAddress;
    this.controls = new Map();
    this.alerts = [];
    this.session = '';
  }

  // Opens the page; resolves with the start page's status and text (the error page when the
  // session could not start).
  async open() {
    const page = await request(this.port, 'GET', '/$/start', undefined, this.localAddress);
    const m = /data-session="([0-9a-f]+)"/.exec(page.text);
    if (page.status === 200 && m) {
      this.session = m[1];
      const form = await request(this.port, 'POST', '/$/form', { session: this.session }, this.localAddress);
      if (form.status === 200) this.apply(JSON.parse(form.text));
    }
    return page;
  }

  apply(reply) {
    if (reply.form) {
      this.controls.clear();
      for (const c of reply.form.controls) this.controls.set(c.name, c);
    }
    for (const [name, props] of Object.entries(reply.changes || {})) {
      this.controls.set(name, Object.assign(this.controls.get(name) || { name }, props));
    }
    if (reply.alerts) this.alerts.push(...reply.alerts);
  }

  visible(name) { return !!(this.controls.get(name) || {}).visible; }
  text(name) { return (this.controls.get(name) || {}).text || ''; }
  items(name) { return (this.controls.get(name) || {}).items || []; }

  async event(control, event, params = {}, fields = {}) {
    const res = await request(this.port, 'POST', '/$/event',
      { session: this.session, control, event, params, fields }, this.localAddress);
    if (res.status === 200) this.apply(JSON.parse(res.text));
    return res.status;
  }

  async login(password = '1234') {
    return this.event('IWButton25', 'click', {}, { password });
  }
  async tick() { return this.event('IWTimer1', 'timer'); }

  // Types a plate, checks it and confirms the entry; resolves with the confirm's status.
  async checkIn(plate) {
    await this.event('kataxvrhsh', 'click', {}, { pinakida: plate });
    if (!this.visible('messagedlg_')) return 0;
    return this.event('IWButton2', 'click', {}, { park_position: '' });
  }

  // Checks a parked plate and sells it the fixed-price service with "Ναι".
  async checkOut(plate, serviceLink = '10') {
    await this.event('kataxvrhsh', 'click', {}, { pinakida: plate });
    if (!this.visible('proionta')) return 0;
    await this.event('listaproiontvn', 'click', { value: serviceLink });
    if (!this.visible('messagedlg_')) return 0;
    return this.event('IWButton2', 'click');
  }
}

// The script's "--name value" arguments as { name: value }.
function options(argv = process.argv.slice(2)) {
  const args = {};
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  return args;
}

module.exports = { Page, request, options };
