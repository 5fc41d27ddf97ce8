// The live panel's page: the host draws the panel; this page only places the
// tiles it is sent, passes the mouse (and the wheel, as clicks) on in panel
// pixels, names what is under the pointer, and shows the inspector.
'use strict';

const $ = (id) => document.getElementById(id);
const canvas = $('panel');
const context = canvas.getContext('2d');
const shown = { frames: 0, since: performance.now(), update: 0 };

function say(text) { $('message').textContent = text || ''; }

async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  if (!response.ok) {
    let message = response.statusText;
    try { message = (await response.json()).error || message; } catch (e) { /* not JSON */ }
    say(message);
    throw new Error(message);
  }
  say('');
  return response;
}

// --- the picture: tiles in the order they come, each frame whole before the next
let drawing = Promise.resolve();
function showFrame(frame) {
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas.width = frame.width;
    canvas.height = frame.height;
    layout();
  }
  const pictures = frame.tiles.map(([x, y, png]) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve([x, y, image]);
    image.onerror = () => resolve(null);
    image.src = 'data:image/png;base64,' + png;
  }));
  drawing = drawing.then(() => Promise.all(pictures)).then((loaded) => {
    for (const tile of loaded) if (tile) context.drawImage(tile[2], tile[0], tile[1]);
    shown.frames += 1;
    shown.update = frame.update;
    canvas.dataset.frame = String(frame.frame);
    canvas.dataset.update = String(frame.update);
  });
}

// --- the connection: live, too many viewers, or the server gone
let stream = null;
let lastPaused = false;
function veil(text, kind) {
  $('veil').hidden = !text;
  $('veil').className = kind || '';
  $('veil-text').textContent = text || '';
  document.body.dataset.connection = kind || 'live';
}
function connect() {
  stream = new EventSource('/api/stream');
  stream.addEventListener('frame', (event) => showFrame(JSON.parse(event.data)));
  stream.onopen = () => { veil(lastPaused ? 'paused' : '', lastPaused ? 'paused' : ''); say(''); };
  stream.onerror = async () => {
    // An event stream does not tell why it failed: ask the server.
    stream.close();
    try {
      const viewers = await (await fetch('/api/viewers')).json();
      if (viewers.viewers >= viewers.max) {
        veil(`too many viewers (${viewers.max}): this page shows the panel when one of them closes`, 'full');
      } else {
        veil('connection to the panel lost; retrying', 'lost');
      }
    } catch (e) {
      veil('the panel server has stopped: this picture is not live. It comes back when the server runs again.', 'stopped');
    }
    setTimeout(connect, 2000);
  };
}

setInterval(() => {
  const now = performance.now();
  $('rate').textContent = (shown.frames * 1000 / (now - shown.since)).toFixed(1) + ' frames/s';
  shown.frames = 0;
  shown.since = now;
}, 2000);

// --- size: fit the window, the panel's own size, or a zoom
let zoom = null;  // null: fit
function layout() {
  const stage = $('stage');
  if (zoom === null) {
    const view = $('view').getBoundingClientRect();
    const room = window.innerHeight - view.top - 12;
    const scale = Math.min(view.width / canvas.width, Math.max(room, 200) / canvas.height);
    stage.style.width = Math.floor(canvas.width * scale) + 'px';
  } else {
    stage.style.width = Math.round(canvas.width * zoom) + 'px';
  }
  $('fit').classList.toggle('on', zoom === null);
  $('actual').classList.toggle('on', zoom === 1);
}
window.addEventListener('resize', layout);
$('fit').onclick = () => { zoom = null; layout(); };
$('actual').onclick = () => { zoom = 1; layout(); };
$('fullscreen').onclick = () => {
  if (document.fullscreenElement) document.exitFullscreen(); else $('view').requestFullscreen().catch(() => {});
};
document.addEventListener('fullscreenchange', () => setTimeout(layout, 50));
$('toggle-inspector').onclick = () => {
  const hidden = document.body.classList.toggle('no-inspector');
  $('toggle-inspector').textContent = hidden ? 'Show inspector' : 'Hide inspector';
  $('toggle-inspector').setAttribute('aria-expanded', String(!hidden));
  layout();
};
$('move-inspector').onclick = () => {
  const below = document.body.classList.toggle('inspector-below');
  $('move-inspector').textContent = below ? 'Inspector beside' : 'Inspector below';
  layout();
};

// --- the mouse, in panel pixels; moves coalesce while one is on its way
const mouseQueue = [];
let mouseBusy = false;
function panelPoint(event) {
  const box = canvas.getBoundingClientRect();
  const x = (event.clientX - box.left) * canvas.width / box.width;
  const y = (event.clientY - box.top) * canvas.height / box.height;
  return { x: Math.min(Math.max(x, 0), canvas.width - 1), y: Math.min(Math.max(y, 0), canvas.height - 1) };
}
function sendMouse(action, point) {
  const last = mouseQueue[mouseQueue.length - 1];
  if (action === 'move' && last && last.action === 'move') mouseQueue.pop();
  mouseQueue.push({ action, ...point });
  pumpMouse();
}
async function pumpMouse() {
  if (mouseBusy) return;
  mouseBusy = true;
  while (mouseQueue.length) {
    const next = mouseQueue.shift();
    try { await post('/api/mouse', next); } catch (e) { /* shown by post */ }
    if (paused) refreshSoon();
  }
  mouseBusy = false;
}
let held = false;
canvas.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  held = true;
  sendMouse('down', panelPoint(event));
  event.preventDefault();
});
canvas.addEventListener('pointermove', (event) => {
  if (held) sendMouse('move', panelPoint(event)); else hover(event);
});
const release = (event) => {
  if (!held) return;
  held = false;
  sendMouse('up', panelPoint(event));
};
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);
canvas.addEventListener('pointerleave', () => { $('tooltip').hidden = true; });

// --- the mouse areas: what is under the pointer, what it does
let gauges = [];
function areaAt(point) {
  // The topmost gauge holding the point (drawn last), then its first area there.
  for (let g = gauges.length - 1; g >= 0; g -= 1) {
    const gauge = gauges[g];
    const [gx, gy, gw, gh] = gauge.rect;
    if (point.x < gx || point.y < gy || point.x >= gx + gw || point.y >= gy + gh) continue;
    for (const area of gauge.areas || []) {
      const [x, y, w, h] = area.rect;
      if (point.x >= x && point.y >= y && point.x < x + w && point.y < y + h) return { gauge, area };
    }
    return null;
  }
  return null;
}
function areaHelp(gauge, area) {
  const what = area.event_name ? `sends ${area.event_name} (${area.event})` : (area.drag ? 'drag to move' : 'click');
  const how = area.drag ? 'drag, or wheel over it' : (area.repeat ? 'hold to repeat, or wheel over it' : 'click');
  const detail = `${gauge.name}, area ${area.entry}: ${what}; ${how}`;
  return area.help ? `${area.help} — ${detail}` : detail;
}
function hover(event) {
  const point = panelPoint(event);
  const hit = areaAt(point);
  const tip = $('tooltip');
  if (!hit) {
    canvas.style.cursor = 'crosshair';
    tip.hidden = true;
    return;
  }
  canvas.style.cursor = hit.area.cursor || 'pointer';
  tip.textContent = areaHelp(hit.gauge, hit.area);
  tip.hidden = false;
  const stage = $('stage').getBoundingClientRect();
  tip.style.left = Math.min(event.clientX - stage.left + 14, stage.width - 260) + 'px';
  tip.style.top = (event.clientY - stage.top + 18) + 'px';
}
// Outlines a rectangle of panel pixels on the picture.
function outline(rect) {
  const box = $('highlight');
  if (!rect) { box.hidden = true; return; }
  const scale = canvas.getBoundingClientRect().width / canvas.width;
  box.style.left = rect[0] * scale + 'px';
  box.style.top = rect[1] * scale + 'px';
  box.style.width = rect[2] * scale + 'px';
  box.style.height = rect[3] * scale + 'px';
  box.hidden = false;
}

// --- the wheel: over a knob, wheel or lever, a click on the half that
// turns it that way (up or right increases); Ctrl + wheel zooms
let wheelBusy = false;
canvas.addEventListener('wheel', (event) => {
  if (event.ctrlKey) {
    event.preventDefault();
    const now = zoom === null ? canvas.getBoundingClientRect().width / canvas.width : zoom;
    zoom = Math.min(Math.max(now * (event.deltaY < 0 ? 1.1 : 1 / 1.1), 0.25), 4);
    layout();
    return;
  }
  const hit = areaAt(panelPoint(event));
  if (!hit || !(hit.area.repeat || hit.area.drag)) return;
  event.preventDefault();
  if (wheelBusy) return;
  const up = event.deltaY < 0 || event.deltaX > 0;
  const point = wheelPoint(hit.gauge, hit.area, up);
  wheelBusy = true;
  sendMouse('down', point);
  // A repeating area acts while held, every few updates: held a moment.
  const hold = hit.area.repeat ? 200 : 0;
  setTimeout(() => { sendMouse('up', point); }, hold);
  setTimeout(() => { wheelBusy = false; }, hold + 60);
}, { passive: false });
// A knob is often two areas side by side (left: less, right: more) or one
// above the other (top: more): the control is both; a lone area is halved.
function wheelPoint(gauge, area, up) {
  let [x, y, w, h] = area.rect;
  let vertical = h > w;  // a lone area: along its longer side
  for (const other of gauge.areas) {
    if (other === area) continue;
    const [ox, oy, ow, oh] = other.rect;
    const near = (a, b) => Math.abs(a - b) < 1.5;
    if (near(oy, y) && near(oh, h) && (near(ox + ow, x) || near(x + w, ox))) {
      x = Math.min(x, ox); w += ow; vertical = false; break;
    }
    if (near(ox, x) && near(ow, w) && (near(oy + oh, y) || near(y + h, oy))) {
      y = Math.min(y, oy); h += oh; vertical = true; break;
    }
  }
  if (vertical) return { x: x + w / 2, y: up ? y + h / 4 : y + 3 * h / 4 };
  return { x: up ? x + 3 * w / 4 : x + w / 4, y: y + h / 2 };
}

// --- the keyboard
document.addEventListener('keydown', (event) => {
  const typing = event.target.matches('input, select, textarea');
  if (event.key === 'Escape') {
    if (held) { held = false; sendMouse('up', { x: 0, y: 0 }); }
    return;
  }
  if (typing || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === ' ' && !event.target.matches('button, summary, a')) {
    event.preventDefault();
    $('pause').click();
  } else if (event.key === '.') {
    if (paused) $('step').click();
  } else if (event.key === '+' || event.key === '=' || event.key === '-') {
    const speeds = [1, 2, 4, 8, 16];
    const at = speeds.indexOf(Number($('speed').value));
    const next = speeds[Math.min(Math.max(at + (event.key === '-' ? -1 : 1), 0), speeds.length - 1)];
    $('speed').value = String(next);
    $('speed').onchange();

  } else if (event.key === '?') {
    const box = $('help-box');
    if (box.open) box.close(); else box.showModal();
  }
});
$('help').onclick = () => $('help-box').showModal();

// --- the clock
let paused = false;
$('pause').onclick = async () => {
  changes += 1;
  // What the button says is what it does.
  try { await post('/api/sim', { pause: $('pause').textContent === 'Pause' }); } finally { changes += 1; }
  refresh();
};
$('step').onclick = async () => { await post('/api/sim', { step: true }); refresh(); };
$('speed').onchange = async () => {
  changes += 1;  // a state asked for before this is not shown over it
  try { await post('/api/sim', { speed: Number($('speed').value) }); } finally { changes += 1; }
};

// --- record, snapshot, scenario
let recording = false;
$('record').onclick = async () => {
  if (!recording) {
    await post('/api/record', { action: 'start' });
  } else {
    const script = await (await post('/api/record', { action: 'stop' })).text();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([script], { type: 'text/plain' }));
    link.download = 'recorded.scenario';
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  refresh();
};
$('scenario-file').onchange = async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  try {
    await post('/api/scenario', { scenario: await file.text() });
    say(`flying ${file.name}: any input of yours takes over`);
  } catch (e) { /* shown by post */ }
  event.target.value = '';
  refresh();
};

// --- switches
// A state asked for before a change made here is not shown over it.
let changes = 0;
for (const name of ['model', 'brake', 'lights']) {
  $('sw-' + name).onchange = async (event) => {
    changes += 1;
    try { await post('/api/switch', { [name]: event.target.checked }); } catch (e) { /* shown by post */ }
    changes += 1;
    refresh();
  };
}

// The ambient light the host draws the panel in, and the systems failed.
$('sw-light').onchange = async (event) => {
  changes += 1;
  try { await post('/api/switch', { light: event.target.value }); } catch (e) { /* shown by post */ }
  changes += 1;
  refresh();
};
for (const box of document.querySelectorAll('#failures-box input')) {
  box.onchange = async (event) => {
    changes += 1;
    try { await post('/api/fail', { key: box.dataset.key, failed: event.target.checked }); } catch (e) { /* shown by post */ }
    changes += 1;
    refresh();
  };
}

// --- the inspector
function cell(row, text, numeric) {
  const td = row.insertCell();
  td.textContent = text;
  if (numeric) td.className = 'n';
  return td;
}
function format(value) {
  if (value === null || value === undefined) return '—';
  if (typeof value !== 'number') return String(value);
  return Number.isInteger(value) ? String(value) : value.toFixed(Math.abs(value) < 10 ? 3 : 1);
}

// The aircraft's quantities, grouped, each with its unit.
const GROUPS = [
  ['Engines', /^engine\d\.(?!prop)/], ['Propellers', /^engine\d\.prop/], ['Autopilot', /^ap\./],
  ['Flight', /^(altitude|ias|tas|vs|heading|pitch|on_ground|air_|density|time|flaps)/], ['Switches', /./],
];
function unitOf(name) {
  const units = [[/_ft$/, 'ft'], [/_kt$/, 'kt'], [/_fpm$/, 'ft/min'], [/_deg$/, '°'], [/_pct$/, '%'], [/_c$/, '°C'],
    [/rpm$/, 'rpm'], [/volts$/, 'V'], [/torque$/, '× full'], [/(throttle|lever|mixture)$/, 'fraction'], [/_s$/, 's']];
  for (const [pattern, unit] of units) if (pattern.test(name)) return unit;
  return '';
}
let aircraftBuilt = false;
function showAircraft(values) {
  const box = $('aircraft');
  if (!aircraftBuilt) {
    const groups = new Map(GROUPS.map(([title]) => [title, []]));
    for (const name of Object.keys(values)) groups.get(GROUPS.find(([, p]) => p.test(name))[0]).push(name);
    for (const [title, names] of groups) {
      if (!names.length) continue;
      const table = document.createElement('table');
      table.className = 'group';
      table.createCaption().textContent = title;
      for (const name of names) {
        const row = table.insertRow();
        row.dataset.name = name;
        cell(row, name);
        cell(row, '', true);
        cell(row, unitOf(name)).className = 'unit';
      }
      box.appendChild(table);
    }
    aircraftBuilt = true;
  }
  for (const row of box.querySelectorAll('tr')) row.cells[1].textContent = format(values[row.dataset.name]);
}

function showStrip(state) {
  const a = state.aircraft;
  const whole = (v) => (typeof v === 'number' ? Math.round(v).toLocaleString('en') : '—');
  $('fd-ias').textContent = whole(a.ias_kt);
  $('fd-alt').textContent = whole(a.altitude_ft);
  $('fd-vs').textContent = whole(a.vs_fpm);
  // A heading of 359.6 reads 000, as a compass card does.
  $('fd-hdg').textContent = typeof a.heading_deg === 'number'
    ? String(Math.round(a.heading_deg) % 360).padStart(3, '0') + '°' : '—';
  $('fd-pitch').textContent = typeof a.pitch_deg === 'number' ? a.pitch_deg.toFixed(1) + '°' : '—';
  const modes = [['master', 'AP'], ['yaw_damper', 'YD'], ['heading_hold', 'HDG'], ['nav_hold', 'NAV'],
    ['approach_hold', 'APR'], ['altitude_hold', 'ALT']].filter(([k]) => a['ap.' + k] === 1).map(([, n]) => n);
  $('fd-ap').textContent = modes.length ? modes.join(' ') : 'off';
  if (state.light !== undefined) {
    $('light-box').hidden = false;
    $('fd-light').textContent = typeof state.light === 'object' ? JSON.stringify(state.light) : String(state.light);
  }
  const s = state.scenario;
  $('scenario-status').hidden = !s;
  if (s) {
    $('scenario-status').textContent = `scenario: ${s.status}, line ${s.line} of ${s.lines}, ${s.checks} checks held` +
      (s.failures.length ? `, ${s.failures.length} failed: ${s.failures[s.failures.length - 1]}` : '');
  }
}

// The plot: any of the quantities, each on its own scale, time along the bottom.
const history = [];
const COLOURS = ['#6c6', '#6af', '#fa5', '#f6a', '#ee6', '#aaf'];
function drawPlot() {
  const plot = $('plot');
  const g = plot.getContext('2d');
  const names = Array.from($('plot-of').selectedOptions).map((o) => o.value).slice(0, COLOURS.length);
  g.fillStyle = '#111';
  g.fillRect(0, 0, plot.width, plot.height);
  g.font = '11px sans-serif';
  // What the lines mean, also for a screen reader (and a test): the labels drawn.
  const labels = [];
  plot.setAttribute('aria-label', 'Plot: nothing yet');
  if (history.length < 2 || !names.length) return;
  const t0 = history[0].t, t1 = history[history.length - 1].t;
  const left = 4, right = plot.width - 4, top = 16 * names.length, bottom = plot.height - 16;
  g.fillStyle = '#aab';
  g.fillText(`time, s: ${t0.toFixed(0)} … ${t1.toFixed(0)}`, left, plot.height - 3);
  names.forEach((name, n) => {
    const values = history.map((h) => h.values[name]).filter((v) => typeof v === 'number');
    if (values.length < 2) return;
    let low = Math.min(...values), high = Math.max(...values);
    // A flat trace sits mid-height with a range around its value.
    if (high - low < 1e-9) { const pad = Math.max(Math.abs(high) * 0.05, 1); high += pad; low -= pad; }
    g.strokeStyle = COLOURS[n];
    g.beginPath();
    let first = true;
    for (const p of history) {
      const v = p.values[name];
      if (typeof v !== 'number') continue;
      const x = left + (p.t - t0) / Math.max(t1 - t0, 1e-9) * (right - left);
      const y = bottom - (v - low) / (high - low) * (bottom - top);
      if (first) g.moveTo(x, y); else g.lineTo(x, y);
      first = false;
    }
    g.stroke();
    g.fillStyle = COLOURS[n];
    const unit = unitOf(name);
    const label = `${name}${unit ? ' (' + unit + ')' : ''}: ${format(low)} … ${format(high)}, now ${format(values[values.length - 1])}`;
    g.fillText(label, left, 12 + 16 * n);
    labels.push(label);
  });
  plot.setAttribute('aria-label', 'Plot: ' + (labels.join('; ') || 'nothing yet'));
}

let variablesBuilt = false;
function showVariables(variables, owned, modelOn) {
  const table = $('variables');
  if (!variablesBuilt) {
    for (const [token, v] of Object.entries(variables)) {
      const row = table.insertRow();
      row.dataset.token = token;
      cell(row, token);
      const name = cell(row, v.name);
      const note = document.createElement('div');
      note.className = 'owned small';
      note.textContent = 'owned by the aircraft model: it rewrites this every update; switch the model off to set it';
      note.hidden = true;
      name.appendChild(note);
      cell(row, '', true).className = 'n now';
      const input = document.createElement('input');
      input.type = 'text';
      input.title = v.min + ' to ' + v.max;
      input.setAttribute('aria-label', 'set ' + token);
      input.addEventListener('keydown', async (event) => {
        if (event.key !== 'Enter') return;
        const value = Number(input.value.trim());
        if (input.value.trim() === '' || !Number.isFinite(value)) {
          input.classList.add('bad');
          say('a value must be a finite number');
          return;
        }
        try {
          await post('/api/var', { token, value });
          input.classList.remove('bad');
          if (!note.hidden) say(`${token} is owned by the aircraft model: the next update writes its own value (switch the model off to keep yours)`);
        } catch (e) { input.classList.add('bad'); }
      });
      row.insertCell().appendChild(input);
    }
    variablesBuilt = true;
  }
  for (const row of table.rows) {
    row.querySelector('.now').textContent = format(variables[row.dataset.token].value);
    const isOwned = modelOn && owned.includes(row.dataset.token);
    row.querySelector('.owned').hidden = !isOwned;
    row.classList.toggle('owned-row', isOwned);
  }
}

function showEvents(state) {
  $('event-total').textContent = `${Number(state.event_count).toLocaleString('en')} sent, ${state.event_kinds_total} kinds`;
  const filter = $('event-filter').value.trim().toLowerCase();
  const body = $('kinds').tBodies[0];
  body.replaceChildren();
  for (const k of state.event_kinds) {
    if (filter && !k.id.toLowerCase().includes(filter) && !k.name.toLowerCase().includes(filter)) continue;
    const row = body.insertRow();
    row.dataset.id = k.id;
    cell(row, k.id);
    cell(row, k.name);
    cell(row, '×' + Number(k.count).toLocaleString('en'), true);
    cell(row, k.last, true);
    cell(row, 'u' + k.changed_update, true);
  }
  const press = state.last_press;
  const box = $('press');
  if (!press) {
    box.textContent = 'Press a control: what it sent shows here.';
  } else {
    const own = press.events.filter((e) => !e.background);
    const also = press.events.filter((e) => e.background);
    const list = (events) => events.map((e) => `${e.name} (${e.id}) ×${e.count}, last ${e.last}`).join('; ');
    box.textContent = `This press (${press.gauge || 'no gauge'} at ${press.point}, update ${press.update}) sent: ` +
      (own.length ? list(own) : (press.taken ? 'no event of its own' : 'nothing: no control there')) +
      (also.length ? `. Also sent every update meanwhile: ${list(also)}` : '');
  }
  const events = $('events').tBodies[0];
  events.replaceChildren();
  for (const e of state.events) {
    const row = events.insertRow();
    row.dataset.id = e.id;
    cell(row, e.update, true);
    cell(row, e.id);
    cell(row, e.name);
    cell(row, e.value, true);
  }
}

let plotBuilt = false;
function showState(state) {
  $('clock').textContent = 'update ' + state.update + ' · ' + state.time_s.toFixed(1) + ' s';
  paused = state.paused;
  if (paused !== lastPaused || ($('veil').hidden && paused)) {
    lastPaused = paused;
    if (!document.body.dataset.connection || ['live', 'paused'].includes(document.body.dataset.connection)) {
      veil(paused ? 'paused' : '', paused ? 'paused' : '');
    }
  }
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  $('step').disabled = !paused;
  $('speed').value = String(state.speed);
  recording = state.recording;
  $('record').textContent = recording ? 'Stop recording' : 'Record';
  $('record').classList.toggle('on', recording);
  $('sw-model').checked = state.model;
  $('sw-brake').checked = state.aircraft.parking_brake === 1;
  $('sw-lights').checked = state.aircraft.panel_lights === 1;
  if (typeof state.light === 'string') $('sw-light').value = state.light;
  const failed = new Set((state.failures || []).map((f) => f.key));
  for (const box of document.querySelectorAll('#failures-box input')) box.checked = failed.has(box.dataset.key);

  showStrip(state);
  showAircraft(state.aircraft);
  showEvents(state);
  showVariables(state.variables, state.model_tokens || [], state.model);

  if (!plotBuilt) {
    for (const name of Object.keys(state.aircraft)) $('plot-of').add(new Option(name, name));
    for (const name of ['engine1.torque', 'ias_kt']) {
      const option = Array.from($('plot-of').options).find((o) => o.value === name);
      if (option) option.selected = true;
    }
    plotBuilt = true;
  }
  if (!history.length || history[history.length - 1].t !== state.time_s) history.push({ t: state.time_s, values: state.aircraft });
  while (history.length && history[history.length - 1].t - history[0].t > 60) history.shift();
  if (history.length && history[history.length - 1].t < history[0].t) history.length = 0;
  drawPlot();
}
$('plot-of').onchange = drawPlot;
$('event-filter').oninput = () => refresh();

// An element named by what it shows: its kind, its bitmap, where it stands.
function elementName(e) {
  const at = e.position ? ` at ${e.position[0]},${e.position[1]}` : '';
  const art = e.bitmap === null || e.bitmap === undefined ? '' : ` bitmap ${e.bitmap}`;
  return '  '.repeat(e.depth || 0) + e.kind + art + at;
}
let gaugesListed = false;
async function showElements() {
  gauges = await (await fetch('/api/elements')).json();
  const select = $('gauge');
  if (!gaugesListed) {
    gauges.forEach((g, i) => select.add(new Option(g.name, String(i))));
    gaugesListed = true;
  }
  if (!$('gauges-box').open) return;
  const gauge = gauges[Number(select.value) || 0];
  const body = $('elements').tBodies[0];
  body.replaceChildren();
  const [gx, gy] = gauge.rect;
  const [sx, sy] = gauge.scale || [1, 1];
  for (const e of gauge.elements) {
    const row = body.insertRow();
    row.dataset.index = e.index;
    cell(row, e.index, true);
    cell(row, elementName(e)).className = 'pre';
    cell(row, format(e.value), true);
    cell(row, e.text);
    cell(row, e.flags);
    cell(row, e.hidden ? 'yes' : '');
    // Elements know where they stand, not how big they are: a box around
    // their position on the panel.
    if (e.position) {
      row.onmouseenter = () => outline([gx + e.position[0] * sx - 8, gy + e.position[1] * sy - 8, 16, 16]);
      row.onmouseleave = () => outline(null);
    }
  }
  const areas = $('areas').tBodies[0];
  areas.replaceChildren();
  for (const a of gauge.areas) {
    const row = areas.insertRow();
    row.dataset.entry = a.entry;
    cell(row, a.entry, true);
    cell(row, areaHelp(gauge, a));
    row.onmouseenter = () => outline(a.rect);
    row.onmouseleave = () => outline(null);
  }
}
$('gauge').onchange = showElements;
// An outline belongs to a row under the pointer: closing the box takes the row, and the outline, away.
$('gauges-box').addEventListener('toggle', () => { if (!$('gauges-box').open) outline(null); });
$('gauge').onfocus = () => { const g = gauges[Number($('gauge').value) || 0]; if (g) outline(g.rect); };
$('gauge').onblur = () => outline(null);

let refreshTimer = null;
function refreshSoon() {
  if (refreshTimer) return;
  refreshTimer = setTimeout(() => { refreshTimer = null; refresh(); }, 60);
}
async function refresh() {
  try {
    const hide = $('hide-tick').checked ? '&hide=0x10162' : '';
    const asked = changes;
    const state = await (await fetch('/api/state?events=40' + hide)).json();
    if (asked === changes) showState(state);
    if ($('gauges-box').open || !gaugesListed) await showElements();
  } catch (e) {
    say('the panel does not answer');
  }
}

layout();
connect();
refresh();
setInterval(refresh, 250);
