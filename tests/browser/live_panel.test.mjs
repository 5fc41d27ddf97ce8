// The live panel in a real browser: `panelhost serve` on a free loopback port,
// the page opened in the system Chromium, and the panel operated as a person
// would. One session runs through every step in order and is recorded; at the
// end the recording is replayed by `panelhost fly` and must send the same key
// events.
//
// Environment: as support.mjs says; SCREENSHOT is where the page's picture goes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { env, until, serve, launchBrowser, onPage as panelPoint, flyEvents, eventsSince, download } from './support.mjs';

const work = env('WORK');

// Points of the default panel, in panel pixels.
const AP_BUTTON = { x: 317, y: 589 };
const AP_LAMP = { x: 296, y: 576, width: 44, height: 26 };
const POWER_1_BACK = { x: 789, y: 660 };
const POWER_1_FORWARD = { x: 789, y: 530 };
const TORQUE_1 = { x: 16, y: 12, width: 200, height: 200 };
const TORQUE_2 = { x: 224, y: 12, width: 200, height: 200 };
const ALT_KNOB_UP = { x: 445, y: 612 };
const DISPLAY_ALT_ROW = { x: 220, y: 262, width: 100, height: 24 };

let server, browser, page;

const api = (pathname) => server.api(pathname);

// Mean brightness of a panel rectangle as the page's canvas shows it.
function brightness(box) {
  return page.evaluate((b) => {
    const canvas = document.getElementById('panel');
    const data = canvas.getContext('2d').getImageData(b.x, b.y, b.width, b.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
    return sum / (data.length / 4);
  }, box);
}

// The canvas's pixels of a rectangle, to tell whether it changed.
function pixels(box) {
  return page.evaluate((b) => Array.from(document.getElementById('panel').getContext('2d')
    .getImageData(b.x, b.y, b.width, b.height).data).join(','), box);
}

const onPage = (point) => panelPoint(page, point);

// Clicks Pause or Resume once the page shows that button.
async function pressClock(label) {
  await until(async () => (await page.textContent('#pause')) === label, `the ${label} button`);
  await page.click('#pause');
  await until(async () => (await api('/api/state')).paused === (label === 'Pause'), label);
}

async function elementText(gauge, index) {
  await page.selectOption('#gauge', { label: gauge });
  return page.locator(`#elements tbody tr[data-index="${index}"] td:nth-child(4)`).textContent();
}
async function elementValue(gauge, index) {
  await page.selectOption('#gauge', { label: gauge });
  return Number(await page.locator(`#elements tbody tr[data-index="${index}"] td:nth-child(3)`).textContent());
}

before(async () => {
  server = await serve(['--aircraft', 'flight', '5000', '180']);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1500, height: 900 }, acceptDownloads: true });
  await page.goto(server.url);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

let recordFrom = 0;

test('the panel appears and is recorded from here on', async () => {
  await until(() => page.evaluate(() => Number(document.getElementById('panel').dataset.frame || 0) >= 3), 'frames');
  // Lit and drawn: the dial faces are far from black.
  assert.ok(await brightness(TORQUE_1) > 60, 'torque 1 dial drawn');
  assert.ok(await brightness({ x: 0, y: 0, width: 1024, height: 768 }) > 40, 'the whole panel drawn');
  await pressClock('Pause');
  recordFrom = (await api('/api/state')).update;
  await page.click('#record');
  await until(async () => (await page.textContent('#record')) === 'Stop recording', 'recording');
});

test('clicking the AP button while paused lights its lamp and shows what the press sent', async () => {
  const dark = await brightness(AP_LAMP);
  const frozenAt = (await api('/api/state')).aircraft.time_s;
  assert.equal(await page.textContent('#veil-text'), 'paused', 'the panel says it is paused');
  const point = await onPage(AP_BUTTON);
  await page.mouse.click(point.x, point.y);
  // The press's own events, apart from those every update sends.
  // The press's own events first, then what the update that draws it sent.
  await until(async () => /every update meanwhile: .*0x10162/.test(await page.textContent('#press')), 'the press view');
  const press = await page.textContent('#press');
  assert.match(press, /Autopilot controls at 317,589/);
  assert.match(press, /sent: AP from off \(0x10215\) ×1[^.]*AP master \(0x1002C\) ×1/);
  assert.match(press, /every update meanwhile: .*0x10162/);
  // Drawn while paused; the aircraft stood still.
  await until(async () => await brightness(AP_LAMP) > dark + 15, 'the AP lamp lit while paused');
  const state = await api('/api/state');
  assert.equal(state.paused, true);
  assert.equal(state.aircraft.time_s, frozenAt, 'the aircraft did not move on');
  assert.equal(state.last_press.events.find((e) => e.id === '0x1002C').from_input, true);
  await pressClock('Resume');
});

test('dragging power lever 1 forward raises torque 1', async () => {
  await page.locator('#gauges-box summary').click();
  const readout = Number(await elementText('torque1', 3));
  const needle = await elementValue('torque1', 9);
  const dial = await pixels(TORQUE_1);
  const from = await onPage(POWER_1_BACK);
  const to = await onPage(POWER_1_FORWARD);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.mouse.up();
  await until(async () => Number(await elementText('torque1', 3)) > readout + 10, 'the torque 1 readout rising');
  assert.ok(await elementValue('torque1', 9) > needle + 0.1, 'the torque 1 needle value rose');
  assert.notEqual(await pixels(TORQUE_1), dial, 'the dial picture changed');
});

test('turning the altitude knob changes the selected altitude on the display', async () => {
  const before = await elementText('Autopilot display', 10);
  const row = await pixels(DISPLAY_ALT_ROW);
  const point = await onPage(ALT_KNOB_UP);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  await page.waitForTimeout(700);  // held: the knob repeats
  await page.mouse.up();
  await until(async () => Number(await elementText('Autopilot display', 10)) > Number(before), 'a higher selected altitude');
  await until(async () => (await pixels(DISPLAY_ALT_ROW)) !== row, 'the display row redrawn');
});

test('editing a variable in the inspector changes the gauge that reads it', async () => {
  await page.locator('#sw-model').click();  // off, else the model rewrites torque every update
  await until(async () => (await api('/api/state')).model === false, 'the model switched off');
  await page.locator('summary', { hasText: 'Host variables' }).click();
  const input = page.locator('#variables tr[data-token="0x288"] input');
  // Refused with a message, nothing applied.
  await input.fill('7');
  await input.press('Enter');
  await until(async () => (await page.textContent('#message')).includes('takes 0 to 2'), 'the refusal');
  const dial = await pixels(TORQUE_2);
  await input.fill('0.91');
  await input.press('Enter');
  await until(async () => (await elementText('torque2', 3)).trim() === '91', 'torque 2 reading 91');
  await until(async () => (await pixels(TORQUE_2)) !== dial, 'the torque 2 dial redrawn');
  await page.evaluate(() => { document.getElementById('inspector').scrollTop = 0; });
  await page.screenshot({ path: env('SCREENSHOT') });
});

test('the recording replays with panelhost fly to the same key events', async () => {
  await pressClock('Pause');
  const file = path.join(work, 'recorded.scenario');
  await download(page, '#record', file);
  const script = readFileSync(file, 'utf8');
  assert.match(script, /^press 317,589$/m);
  assert.match(script, /^aircraft off$/m);
  assert.match(script, /^set 0x288 0\.91$/m);

  const state = await api('/api/state?events=4096');
  const live = eventsSince(state, recordFrom);
  assert.ok(live.length > 10);

  const replayed = flyEvents(file, path.join(work, 'replay'), recordFrom, state.update);
  assert.deepEqual(replayed, live);
});
