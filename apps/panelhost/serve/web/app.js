// The live panel's page: the host draws the panel; this page only places the
// tiles it is sent, passes the mouse on in panel pixels, and shows the
// inspector.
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

function connect() {
  const stream = new EventSource('/api/stream');
  stream.addEventListener('frame', (event) => showFrame(JSON.parse(event.data)));
  stream.onerror = () => say('connection to the panel lost; retrying');
  stream.onopen = () => say('');
}

setInterval(() => {
  const now = performance.now();
  $('rate').textContent = (shown.frames * 1000 / (now - shown.since)).toFixed(1) + ' frames/s';
  shown.frames = 0;
  shown.since = now;
}, 2000);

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
canvas.addEventListener('pointermove', (event) => { if (held) sendMouse('move', panelPoint(event)); });
const release = (event) => {
  if (!held) return;
  held = false;
  sendMouse('up', panelPoint(event));
};
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);

// --- the clock
let paused = false;
$('pause').onclick = async () => {
  changes += 1;
  // What the button says is what it does.
  try { await post('/api/sim', { pause: $('pause').textContent === 'Pause' }); } finally { changes += 1; }
  refresh();
};
$('step').onclick = async () => { await post('/api/sim', { step: true }); refresh(); };
$('speed').onchange = () => post('/api/sim', { speed: Number($('speed').value) });

// --- record and snapshot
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

const history = [];
let plotNames = null;
function drawPlot() {
  const plot = $('plot');
  const g = plot.getContext('2d');
  const name = $('plot-of').value;
  g.fillStyle = '#111';
  g.fillRect(0, 0, plot.width, plot.height);
  const points = history.filter((h) => typeof h.values[name] === 'number');
  if (points.length < 2) return;
  const values = points.map((p) => p.values[name]);
  let low = Math.min(...values), high = Math.max(...values);
  if (high - low < 1e-9) { high += 1; low -= 1; }
  const t0 = points[0].t, t1 = points[points.length - 1].t;
  g.strokeStyle = '#6c6';
  g.beginPath();
  points.forEach((p, i) => {
    const x = (p.t - t0) / Math.max(t1 - t0, 1e-9) * (plot.width - 4) + 2;
    const y = plot.height - 14 - (p.values[name] - low) / (high - low) * (plot.height - 28);
    if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
  });
  g.stroke();
  g.fillStyle = '#aab';
  g.font = '11px sans-serif';
  g.fillText(format(high), 4, 11);
  g.fillText(format(low) + '   last ' + format(values[values.length - 1]) + '   over ' + (t1 - t0).toFixed(0) + ' s', 4, plot.height - 3);
}

let variablesBuilt = false;
function showVariables(variables) {
  const table = $('variables');
  if (!variablesBuilt) {
    for (const [token, v] of Object.entries(variables)) {
      const row = table.insertRow();
      row.dataset.token = token;
      cell(row, token);
      cell(row, v.name);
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
        } catch (e) { input.classList.add('bad'); }
      });
      row.insertCell().appendChild(input);
    }
    variablesBuilt = true;
  }
  for (const row of table.rows) row.querySelector('.now').textContent = format(variables[row.dataset.token].value);
}

function showState(state) {
  $('clock').textContent = 'update ' + state.update + ' · ' + state.time_s.toFixed(1) + ' s';
  paused = state.paused;
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  $('step').disabled = !paused;
  $('speed').value = String(state.speed);
  recording = state.recording;
  $('record').textContent = recording ? 'Stop recording' : 'Record';
  $('record').classList.toggle('on', recording);
  $('sw-model').checked = state.model;
  $('sw-brake').checked = state.aircraft.parking_brake === 1;
  $('sw-lights').checked = state.aircraft.panel_lights === 1;

  const aircraft = $('aircraft');
  aircraft.replaceChildren();
  for (const [name, value] of Object.entries(state.aircraft)) {
    const row = aircraft.insertRow();
    row.dataset.name = name;
    cell(row, name);
    cell(row, format(value), true);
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
  showVariables(state.variables);

  if (!plotNames) {
    plotNames = Object.keys(state.aircraft);
    for (const name of plotNames) $('plot-of').add(new Option(name, name));
    $('plot-of').value = 'engine1.torque';
  }
  if (!history.length || history[history.length - 1].t !== state.time_s) history.push({ t: state.time_s, values: state.aircraft });
  while (history.length && history[history.length - 1].t - history[0].t > 60) history.shift();
  if (history.length && history[history.length - 1].t < history[0].t) history.length = 0;
  drawPlot();
}
$('plot-of').onchange = drawPlot;

let gaugesListed = false;
async function showElements() {
  const gauges = await (await fetch('/api/elements')).json();
  const select = $('gauge');
  if (!gaugesListed) {
    gauges.forEach((g, i) => select.add(new Option(g.name, String(i))));
    gaugesListed = true;
  }
  const gauge = gauges[Number(select.value) || 0];
  const body = $('elements').tBodies[0];
  body.replaceChildren();
  for (const e of gauge.elements) {
    const row = body.insertRow();
    row.dataset.index = e.index;
    cell(row, e.index, true);
    cell(row, e.kind);
    cell(row, format(e.value), true);
    cell(row, e.text);
    cell(row, e.flags);
    cell(row, e.hidden ? 'yes' : '');
  }
}
$('gauge').onchange = showElements;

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

connect();
refresh();
setInterval(refresh, 250);
