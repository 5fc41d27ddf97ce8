// The live panel as a pilot flies it unaided: hover help and cursors over real
// mouse areas, the wheel on a knob, the keys, the key events by kind, the
// viewer limit and a stopped server, a scenario loaded from a file, and the
// page's pictures at two window sizes (docs/).
//
// Environment: as support.mjs says; DOCS is where the pictures go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { env, until, serve, launchBrowser, framesShown, onPage as panelPoint } from './support.mjs';

const work = env('WORK');

const ALT_KNOB_TOP = { x: 440, y: 612 };
const AP_BUTTON = { x: 317, y: 589 };

let server, browser, page;

const api = (pathname) => server.api(pathname);
const onPage = (point) => panelPoint(page, point);

before(async () => {
  server = await serve(['--aircraft', 'running']);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(server.url);
  await framesShown(page);
  await until(async () => (await page.locator('#gauge option').count()) > 5, 'the gauges listed');
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test('hovering a control names it with its gauge and takes its cursor', async () => {
  const cases = [
    { point: AP_BUTTON, text: /Autopilot controls, area \d+: .*click/, cursor: 'pointer' },
    { point: ALT_KNOB_TOP, text: /^Target selector: .* — alt_knob, area 2: .*hold to repeat/, cursor: 'n-resize' },
    { point: { x: 789, y: 600 }, text: /lever: .* — throttle\.levers, area \d+: .*drag/, cursor: 'pointer' },
  ];
  for (const c of cases) {
    const at = await onPage(c.point);
    await page.mouse.move(at.x, at.y);
    await until(async () => c.text.test(await page.textContent('#tooltip')), `the tooltip over ${JSON.stringify(c.point)}`);
    assert.equal(await page.locator('#tooltip').isVisible(), true);
    assert.equal(await page.evaluate(() => document.getElementById('panel').style.cursor), c.cursor);
  }
  // Off any control: no tooltip, the plain cross.
  const empty = await onPage({ x: 700, y: 100 });
  await page.mouse.move(empty.x, empty.y);
  await until(async () => !(await page.locator('#tooltip').isVisible()), 'the tooltip gone');
  assert.equal(await page.evaluate(() => document.getElementById('panel').style.cursor), 'crosshair');
});

test('the inspector outlines a mouse area on the panel', async () => {
  await page.locator('#gauges-box summary').click();
  await page.selectOption('#gauge', { label: 'alt_knob' });
  const row = page.locator('#areas tr[data-entry="2"]');
  await row.hover();
  const outline = await page.locator('#highlight').boundingBox();
  const top = await onPage({ x: 412, y: 600 });
  assert.ok(Math.abs(outline.x - top.x) < 4 && Math.abs(outline.y - top.y) < 4, 'outline at the area');
  await page.locator('#gauges-box summary').click();
});

test('the wheel on the altitude knob changes the selected altitude: up raises it, down lowers it', async () => {
  // The selected altitude as the autopilot display shows it.
  const target = async () => Number((await api('/api/elements')).find((g) => g.name === 'Autopilot display')
    .elements[10].text);
  const at = await onPage({ x: 440, y: 640 });  // the lower half: the wheel chooses the half, not the pointer
  await page.mouse.move(at.x, at.y);
  const start = await target();
  for (let i = 0; i < 3; i += 1) { await page.mouse.wheel(0, -100); await page.waitForTimeout(120); }
  await until(async () => (await target()) > start, 'a higher altitude target');
  const raised = await target();
  for (let i = 0; i < 3; i += 1) { await page.mouse.wheel(0, 100); await page.waitForTimeout(120); }
  await until(async () => (await target()) < raised, 'a lower altitude target');
});

test('keys: Space pauses and resumes, . steps, + and - change the speed, ? shows help', async () => {
  await page.locator('#panel').focus();
  await page.keyboard.press(' ');
  await until(async () => (await api('/api/state')).paused === true, 'paused by Space');
  await until(async () => (await page.textContent('#veil-text')) === 'paused', 'the paused mark');
  const before = (await api('/api/state')).update;
  await page.keyboard.press('.');
  await until(async () => (await api('/api/state')).update === before + 1, 'one step');
  await page.keyboard.press('+');
  await until(async () => (await api('/api/state')).speed === 2, 'speed 2');
  await page.keyboard.press('+');
  await until(async () => (await api('/api/state')).speed === 4, 'speed 4');
  await page.keyboard.press('-');
  await until(async () => (await api('/api/state')).speed === 2, 'speed back to 2');
  await page.keyboard.press('?');
  assert.equal(await page.locator('#help-box').isVisible(), true);
  await page.keyboard.press('Escape');
  await page.keyboard.press(' ');
  await until(async () => (await api('/api/state')).paused === false, 'running again');
  // Every button is reached by Tab.
  const reached = new Set();
  await page.locator('#pause').focus();
  for (let i = 0; i < 20; i += 1) {
    reached.add(await page.evaluate(() => document.activeElement.id));
    await page.keyboard.press('Tab');
  }
  for (const id of ['pause', 'speed', 'record', 'snapshot', 'fit', 'actual', 'fullscreen', 'toggle-inspector', 'help']) {
    assert.ok(reached.has(id), `${id} reached by Tab`);
  }
});

test('key events are grouped by kind with counts, filterable', async () => {
  // On the ground the propellers report every update: thousands of events, one row each.
  await until(async () => {
    const row = page.locator('#kinds tr[data-id="0x10162"]');
    return Number((await row.locator('td:nth-child(3)').textContent()).replace(/[×,]/g, '')) > 50;
  }, 'a count past 50');
  const state = await api('/api/state');
  const kind = state.event_kinds.find((k) => k.id === '0x10183');
  assert.ok(kind.count > 50 && typeof kind.last === 'number');
  await page.fill('#event-filter', 'propeller 1');
  await until(async () => (await page.locator('#kinds tbody tr').count()) === 1, 'one kind left');
  assert.equal(await page.locator('#kinds tbody tr').first().getAttribute('data-id'), '0x10183');
  await page.fill('#event-filter', '');
});

test('a variable the model owns says so next to its field', async () => {
  await page.locator('summary', { hasText: 'Host variables' }).click();
  const note = page.locator('#variables tr[data-token="0x275"] .owned');
  await until(() => note.isVisible(), 'the owned note');
  assert.match(await note.textContent(), /owned by the aircraft model.*switch the model off/);
  await page.locator('#sw-model').click();
  await until(async () => !(await note.isVisible()), 'the note gone with the model off');
  await page.locator('#sw-model').click();
  await until(async () => (await api('/api/state')).model === true, 'model on again');
  await page.locator('summary', { hasText: 'Host variables' }).click();
});

test('a loaded scenario flies live and checks its events', async () => {
  const file = path.join(work, 'pilot.scenario');
  mkdirSync(work, { recursive: true });
  writeFileSync(file, [
    '# hand-written: the AP button twice, a check of what it sent',
    'panel turboprop',
    'mark',
    `click ${AP_BUTTON.x},${AP_BUTTON.y}`,
    'run 1s',
    'expect-event 0x1002C',
    'expect-no-event 0x1007F',
    'run 10',
    '',
  ].join('\n'));
  await page.setInputFiles('#scenario-file', file);
  await until(async () => (await api('/api/state')).scenario?.status === 'done', 'the scenario flown');
  const s = (await api('/api/state')).scenario;
  assert.deepEqual(s.failures, []);
  assert.equal(s.checks, 2);
  await until(async () => /scenario: done, .* 2 checks held/.test(await page.textContent('#scenario-status')), 'shown');
  assert.equal((await api('/api/state')).aircraft['ap.master'], 1, 'the click flew');
});

test('pictures of the page at 1280 x 720 and 1600 x 1000, inspector collapsed and open', async () => {
  const docs = env('DOCS');
  mkdirSync(docs, { recursive: true });
  // The pointer parked on the header's title, off the panel: no tooltip, no
  // outline left from an inspector row (the earlier tests hovered some), and
  // no veil box over the panel while it runs.
  const parked = async () => {
    await page.mouse.move(4, 4);
    assert.equal(await page.locator('#tooltip').isVisible(), false, 'no tooltip in the picture');
    assert.equal(await page.locator('#highlight').isVisible(), false, 'no outline in the picture');
    assert.equal(await page.locator('#veil-text').isVisible(), false, 'no veil while live');
  };
  await page.locator('#toggle-inspector').click();
  await page.waitForTimeout(400);
  // The panel fills the window without the inspector.
  const box = await page.locator('#panel').boundingBox();
  assert.ok(box.height > 560 && box.y + box.height <= 720, `panel fits: ${JSON.stringify(box)}`);
  await parked();
  await page.screenshot({ path: path.join(docs, 'live_panel_1280.png') });
  await page.locator('#toggle-inspector').click();
  await page.setViewportSize({ width: 1600, height: 1000 });
  // The inspector from its top: the switches, the light level and the failures.
  await page.evaluate(() => { document.getElementById('inspector').scrollTop = 0; });
  await page.waitForTimeout(400);
  await parked();
  await page.screenshot({ path: path.join(docs, 'live_panel_1600.png') });
});

test('a fifth viewer is told there are too many; a stopped server greys the picture', async () => {
  const others = [];
  for (let i = 0; i < 3; i += 1) {
    const other = await browser.newPage();
    await other.goto(server.url);
    others.push(other);
  }
  await until(async () => (await api('/api/viewers')).viewers === 4, 'four viewers');
  const fifth = await browser.newPage();
  await fifth.goto(server.url);
  await until(async () => /too many viewers \(4\)/.test(await fifth.textContent('#veil-text')), 'the fifth told');
  assert.equal(await fifth.locator('#veil').isVisible(), true);
  for (const other of [...others, fifth]) await other.close();

  await server.stop();
  await until(async () => /server has stopped/.test(await page.textContent('#veil-text')), 'the stopped message');
  assert.equal(await page.evaluate(() => document.getElementById('veil').className), 'stopped');
});
