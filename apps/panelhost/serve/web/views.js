// The inspector's views of the state: the aircraft's quantities grouped with
// their units, the flight-data strip, the plot of the last minute, the host
// variables (each settable), and the key events with the last press's own.
'use strict';

import { $, post, say } from './page.js';

export function cell(row, text, numeric) {
  const td = row.insertCell();
  td.textContent = text;
  if (numeric) td.className = 'n';
  return td;
}
export function format(value) {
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
export function showAircraft(values) {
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

export function showStrip(state) {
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
export const history = [];
const COLOURS = ['#6c6', '#6af', '#fa5', '#f6a', '#ee6', '#aaf'];
export function drawPlot() {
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
export function showVariables(variables, owned, modelOn) {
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

export function showEvents(state) {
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

