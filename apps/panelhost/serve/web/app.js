// The live panel's page: the host draws the panel; this page only places the
// tiles it is sent, passes the mouse (and the wheel, as clicks) on in panel
// pixels, names what is under the pointer, and shows the inspector.
'use strict';

import { $, post, say } from './page.js';
import { cell, drawPlot, format, history, showAircraft, showEvents, showStrip, showVariables } from './views.js';

const canvas = $('panel');
const context = canvas.getContext('2d');
const shown = { frames: 0, since: performance.now(), update: 0 };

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

// --- the inspector (its views: views.js)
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
