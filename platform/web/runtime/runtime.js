'use strict';
// The page side of the web forms: draws the form the server describes, sends the events the
// form listens to with the values of the page's fields, and applies what comes back. Texts are
// always set as text, never as markup.
(function () {
  const body = document.body;
  const session = body.dataset.session || '';
  const startPath = body.dataset.start || '/$/start';
  const busy = document.getElementById('$busy');
  const page = document.createElement('div');
  page.id = '$page';
  body.appendChild(page);

  const controls = new Map(); // name -> { data, el, timer }
  const queue = [];
  let running = false;
  let ended = false;

  function setBusy(on) { busy.classList.toggle('web-shown', on); }

  function notice(lines, linkText) {
    page.replaceChildren();
    for (const c of controls.values()) if (c.timer) clearInterval(c.timer);
    controls.clear();
    const box = document.createElement('div');
    box.className = 'web-notice';
    box.id = '$notice';
    for (const line of lines) {
      const p = document.createElement('p');
      p.textContent = line;
      box.appendChild(p);
    }
    if (linkText) {
      const a = document.createElement('a');
      a.href = startPath;
      a.id = '$restart';
      a.textContent = linkText;
      box.appendChild(a);
    }
    page.appendChild(box);
    setBusy(false);
  }

  function showEnded() {
    ended = true;
    queue.length = 0;
    notice(['This session has ended.'], 'Start a new session');
  }

  // ---- drawing ----

  function cssFamily(family) {
    const generic = ['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui'];
    return family.split(',').map((f) => f.trim()).filter((f) => f)
      .map((f) => (generic.includes(f) ? f : '"' + f.replace(/["\\]/g, '') + '"')).join(',');
  }

  const tags = {
    region: 'div', label: 'div', edit: 'input', button: 'button', image: 'img', listbox: 'div',
    grid: 'div', combobox: 'select', rectangle: 'div', memo: 'textarea', timer: null,
  };

  function create(data) {
    const c = { data: { name: data.name, kind: data.kind }, el: null, timer: null };
    const tag = tags[data.kind];
    if (tag) {
      const el = document.createElement(tag);
      el.id = data.name;
      el.className = 'web-ctl web-' + data.kind;
      if (data.kind === 'edit') {
        el.type = 'text';
        el.autocomplete = 'off';
        el.spellcheck = false;
      }
      if (data.kind === 'button') el.type = 'button';
      if (data.kind === 'memo') el.readOnly = true;
      if (data.kind === 'image') el.alt = '';
      c.el = el;
      listen(c);
    }
    controls.set(data.name, c);
    return c;
  }

  function render(c, changes) {
    const d = Object.assign(c.data, changes);
    const el = c.el;
    if (!el) { armTimer(c); return; }
    const s = el.style;
    const has = (k) => Object.prototype.hasOwnProperty.call(changes, k);
    if (has('left')) { s.left = d.left + 'px'; s.top = d.top + 'px'; s.width = d.width + 'px'; s.height = d.height + 'px'; }
    if (has('visible')) el.classList.toggle('web-hidden', !d.visible);
    if (has('enabled')) {
      if ('disabled' in el) el.disabled = !d.enabled;
      el.classList.toggle('web-disabled', !d.enabled);
    }
    if (has('z')) s.zIndex = String(d.z);
    if (has('font') && d.font) {
      s.fontFamily = d.font.family ? cssFamily(d.font.family) : '';
      s.fontSize = d.font.size + 'pt';
      s.fontWeight = d.font.bold ? 'bold' : 'normal';
    }
    if (has('color')) s.color = d.color || '';
    if (has('background')) s.backgroundColor = d.background || '';
    if (has('border') && d.border) s.border = d.border.width > 0 ? d.border.width + 'px solid ' + (d.border.color || '#000') : '';
    if (has('align')) s.textAlign = d.align;
    if (has('hint')) el.title = d.hint || '';
    switch (d.kind) {
      case 'edit':
        if (has('password')) el.type = d.password ? 'password' : 'text';
        if (has('maxLength')) { if (d.maxLength > 0) el.maxLength = d.maxLength; else el.removeAttribute('maxlength'); }
        if (has('upperCase')) s.textTransform = d.upperCase ? 'uppercase' : '';
        if (has('text')) setEditText(c, d.text);
        break;
      case 'memo':
        if (has('text')) el.value = d.text;
        break;
      case 'label': case 'button':
        if (has('text')) el.textContent = d.text;
        break;
      case 'image':
        if (has('imageUrl')) { if (d.imageUrl) el.src = d.imageUrl; else el.removeAttribute('src'); }
        break;
      case 'listbox':
        if (has('items') || has('selected')) drawList(c);
        break;
      case 'grid':
        if (has('rows') || has('columns') || has('columnAligns')) drawGrid(c);
        if (has('highlightColor')) s.setProperty('--web-highlight', d.highlightColor || 'transparent');
        break;
      case 'combobox':
        if (has('comboItems') || has('selectedKey') || has('noSelectionText')) drawCombo(c);
        break;
      default:
        break;
    }
    if (has('events')) el.classList.toggle('web-clickable', !!(d.events && d.events.click) && d.kind !== 'edit');
  }

  // A reply answers the field texts its request carried. What the user typed after the request
  // left is kept: typed on at the end, it follows the server's text; otherwise the field stays as
  // the user left it. Either way the next queued event sends it.
  let answered = null;
  function setEditText(c, text) {
    const el = c.el;
    const sent = answered && Object.prototype.hasOwnProperty.call(answered, c.data.name) ? answered[c.data.name] : null;
    let value = text;
    if (sent !== null && el.value !== sent) value = el.value.startsWith(sent) ? text + el.value.slice(sent.length) : el.value;
    if (el.value !== value) el.value = value;
  }

  function drawList(c) {
    const d = c.data;
    const items = d.items || [];
    c.el.replaceChildren(...items.map((text, i) => {
      const row = document.createElement('div');
      row.textContent = text;
      row.dataset.index = String(i);
      if (d.keys && d.keys.length) row.dataset.key = d.keys[i];
      if (i === d.selected) row.className = 'web-selected';
      return row;
    }));
    const sel = c.el.children[d.selected];
    if (sel) sel.scrollIntoView({ block: 'nearest' });
  }

  function drawGrid(c) {
    const d = c.data;
    const rows = d.rows || [];
    const titles = d.columns || [];
    const aligns = d.columnAligns || [];
    const table = document.createElement('table');
    if (titles.some((t) => t)) {
      const tr = table.createTHead().insertRow();
      titles.forEach((t, i) => {
        const th = document.createElement('th');
        th.textContent = t;
        th.style.textAlign = aligns[i] || 'left';
        tr.appendChild(th);
      });
    }
    const tbody = table.createTBody();
    let first = null;
    for (const r of rows) {
      const tr = tbody.insertRow();
      tr.className = 'web-row' + (r.highlighted ? ' web-highlighted' : '');
      tr.dataset.link = r.link;
      r.cells.forEach((text, i) => {
        const td = tr.insertCell();
        td.textContent = text;
        td.style.textAlign = aligns[i] || 'left';
      });
      if (r.highlighted && !first) first = tr;
    }
    c.el.replaceChildren(table);
    if (first) first.scrollIntoView({ block: 'nearest' });
  }

  function drawCombo(c) {
    const d = c.data;
    const options = [];
    const items = d.comboItems || [];
    const known = items.some((i) => i.key === d.selectedKey);
    if (!d.selectedKey || !known) {
      const none = document.createElement('option');
      none.value = '';
      none.textContent = d.noSelectionText || '';
      options.push(none);
    }
    for (const i of items) {
      const o = document.createElement('option');
      o.value = i.key;
      o.textContent = i.text;
      options.push(o);
    }
    c.el.replaceChildren(...options);
    c.el.value = known ? d.selectedKey : '';
  }

  function armTimer(c) {
    const d = c.data;
    if (c.timer) { clearInterval(c.timer); c.timer = null; }
    if (d.enabled && d.interval > 0 && d.events && d.events.timer) {
      c.timer = setInterval(() => {
        if (queue.some((q) => q.control === d.name) || (running && running.control === d.name)) return;
        enqueue({ control: d.name, event: 'timer', mode: 'async', quiet: true });
      }, d.interval);
    }
  }

  // Draws a whole form: existing elements are updated in place, so focus and scroll survive.
  function drawForm(form) {
    document.title = form.title;
    body.style.backgroundColor = form.background || '';
    const seen = new Set();
    const fresh = [];
    for (const data of form.controls) {
      seen.add(data.name);
      let c = controls.get(data.name);
      if (!c) { c = create(data); fresh.push(c); }
      render(c, data);
    }
    for (const [name, c] of controls) {
      if (!seen.has(name)) { if (c.timer) clearInterval(c.timer); if (c.el) c.el.remove(); controls.delete(name); }
    }
    for (const c of fresh) {
      if (!c.el) continue;
      const parent = controls.get(c.data.parent);
      (parent && parent.el ? parent.el : page).appendChild(c.el);
    }
  }

  function applyReply(reply, sent) {
    answered = sent || null;
    try {
      applyChanges(reply);
    } finally {
      answered = null;
    }
  }

  function applyChanges(reply) {
    if (reply.form) drawForm(reply.form);
    if (reply.changes) {
      for (const [name, changes] of Object.entries(reply.changes)) {
        const c = controls.get(name);
        if (c) render(c, changes);
      }
    }
    if (reply.focus) {
      const c = controls.get(reply.focus);
      if (c && c.el && typeof c.el.focus === 'function') {
        c.el.focus();
        if (c.data.kind === 'edit') { const n = c.el.value.length; try { c.el.setSelectionRange(n, n); } catch (e) { /* password fields */ } }
      }
    }
    for (const tone of reply.tones || []) playTone(tone.hertz, tone.ms);
    for (const text of reply.alerts || []) window.alert(text);
    for (const code of reply.scripts || []) runScript(code);
    if (reply.download) fetchDownload(reply.download);
  }

  // A file the server offers: fetched once with the session in the body (an id in a link would
  // stay in histories and logs), then handed to the browser to save under the server's name.
  async function fetchDownload(token) {
    try {
      const res = await fetch('/$/download', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ session, file: token }),
      });
      if (!res.ok) return;
      const named = /filename="([^"]*)"/.exec(res.headers.get('Content-Disposition') || '');
      const url = URL.createObjectURL(await res.blob());
      const a = document.createElement('a');
      a.href = url;
      a.download = named ? named[1] : 'download';
      a.style.display = 'none';
      body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (e) { /* the page goes on; the file can be asked for again */ }
  }

  // ---- tones ----

  // Browsers let a page sound only after the user has touched it: the audio starts at the first
  // touch or key, so that a tone a later reply asks for can play.
  let audio = null;
  function audioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) audio = new Context();
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
    return audio;
  }
  for (const kind of ['pointerdown', 'keydown']) document.addEventListener(kind, audioContext, { capture: true });

  function playTone(hertz, ms) {
    try {
      const ctx = audioContext();
      if (!ctx) return;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'square';
      osc.frequency.value = hertz;
      gain.gain.value = 0.1;
      osc.connect(gain).connect(ctx.destination);
      const at = ctx.currentTime;
      osc.start(at);
      osc.stop(at + ms / 1000);
    } catch (e) {
      console.warn('tone failed', e);
    }
  }

  function runScript(code) {
    const plain = code.replace(/<!\[CDATA\[/g, '').replace(/\]\]>/g, '');
    try {
      new Function(plain)();
    } catch (e) {
      console.error('script failed', e);
    }
  }

  // ---- events ----

  function fields() {
    const out = {};
    for (const [name, c] of controls) {
      const k = c.data.kind;
      if (k === 'edit') out[name] = c.el.value;
      else if (k === 'combobox') out[name] = c.el.value;
      else if (k === 'listbox') out[name] = listValue(c.data);
    }
    return out;
  }

  // A list with row keys names its chosen row by key (empty: none), so that a list refilled on
  // the server meanwhile cannot turn the choice into another row; otherwise by index.
  function listValue(d) {
    if (d.keys && d.keys.length) return d.keys[d.selected] ?? '';
    return String(d.selected);
  }

  function listen(c) {
    const el = c.el;
    const d = c.data;
    const bound = (kind) => d.events && d.events[kind];
    const send = (kind, params) => {
      if (!bound(kind)) return false;
      enqueue({ control: d.name, event: kind, mode: d.events[kind], params });
      return true;
    };
    el.addEventListener('click', (e) => {
      if (d.kind === 'grid') {
        const tr = e.target.closest('tr.web-row');
        if (tr) send('click', { value: tr.dataset.link });
      } else if (d.kind === 'listbox') {
        const row = e.target.closest('[data-index]');
        if (row) render(c, { selected: Number(row.dataset.index) });
        send('click', { value: listValue(d) });
      } else if (d.kind !== 'edit' && d.kind !== 'combobox' && d.kind !== 'memo') {
        send('click', {});
      }
    });
    if (d.kind === 'edit') {
      el.addEventListener('input', () => {
        if (d.upperCase) {
          const [a, b] = [el.selectionStart, el.selectionEnd];
          el.value = el.value.toUpperCase();
          try { el.setSelectionRange(a, b); } catch (e) { /* password fields */ }
        }
      });
      el.addEventListener('keydown', (e) => {
        const which = e.keyCode;
        if (which === 13) e.preventDefault();
        // The field changes after keydown: read it once the browser has applied the key.
        setTimeout(() => {
          send('keydown', { which, value: el.value });
          if (which === 13 && !send('submit', { value: el.value }) && d.submitOnEnter) {
            enqueue({ control: '', event: 'refresh', mode: 'submit' });
          }
        }, 0);
      });
      el.addEventListener('change', () => send('change', { value: el.value }));
    }
    if (d.kind === 'combobox') {
      el.addEventListener('change', () => {
        d.selectedKey = el.value;
        send('change', { value: el.value });
      });
    }
  }

  function enqueue(item) {
    if (ended) return;
    queue.push(item);
    pump();
  }

  async function pump() {
    if (running || !queue.length) return;
    const item = queue.shift();
    running = item;
    const submit = item.mode === 'submit';
    if (submit) setBusy(true);
    try {
      const refresh = item.event === 'refresh';
      const sent = fields();
      const payload = refresh
        ? { session, fields: sent }
        : { session, control: item.control, event: item.event, async: !submit, params: item.params || {}, fields: sent };
      const res = await fetch(refresh ? '/$/form' : '/$/event', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(payload),
      });
      const reply = await res.json().catch(() => ({}));
      if (res.status === 404 && reply.ended) {
        showEnded();
      } else if (!res.ok) {
        console.warn('refused:', res.status, reply.error);
      } else {
        applyReply(reply, sent);
      }
    } catch (e) {
      if (!item.quiet) console.error('request failed', e);
    } finally {
      running = false;
      if (submit && !ended) setBusy(false);
      pump();
    }
  }

  // Submits the page in full: the fields go to the server and the whole form comes back.
  window.SubmitClick = function () { enqueue({ control: '', event: 'refresh', mode: 'submit' }); };

  // ---- start ----

  if (body.dataset.error) {
    notice(['The page could not be started:', body.dataset.error], 'Try again');
    window.alert(body.dataset.error);
    return;
  }
  if (!session) { showEnded(); return; }
  enqueue({ control: '', event: 'refresh', mode: 'submit' });
})();
