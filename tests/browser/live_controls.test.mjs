// The live panel's header and inspector controls in a real browser, from a
// cold and dark aircraft: the clock's speeds (the list and the keys), the
// panel-lights switch, the live plot, Snapshot, and recordings made from
// cold and from engines running that `panelhost fly` replays to the same key
// events.
//
// Environment: as support.mjs says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { env, until, serve, launchBrowser, framesShown, onPage, flyEvents, eventsSince, download } from './support.mjs';

const work = env('WORK');

// Points of the default panel, in panel pixels.
const AP_BUTTON = { x: 317, y: 589 };
const POWER_1_BACK = { x: 789, y: 660 };
const POWER_1_FORWARD = { x: 789, y: 560 };
const PANEL_LIGHTS_TOKEN = '0xA';

let browser;
const servers = [];

// `panelhost serve` with the aircraft at `start`, and a page open on it.
async function open(start) {
  const server = await serve(['--aircraft', start]);
  servers.push(server);
  const page = await browser.newPage({ viewport: { width: 1500, height: 900 }, acceptDownloads: true });
  await page.goto(server.url);
  await framesShown(page);
  return { page, api: server.api };
}

let cold;
before(async () => {
  browser = await launchBrowser();
  cold = await open('cold');
});

after(async () => {
  if (browser) await browser.close();
  for (const server of servers) await server.stop();
});

test('every speed of the list, and the keys + = -, set the clock\'s speed, held at 1 and 16', async () => {
  const { page, api } = cold;
  for (const speed of [2, 16, 8, 1, 4]) {
    await page.selectOption('#speed', String(speed));
    await until(async () => (await api('/api/state')).speed === speed, `speed ${speed} from the list`);
  }
  await page.locator('#panel').focus();
  const keys = [['+', 8], ['=', 16], ['+', 16], ['-', 8], ['-', 4], ['-', 2], ['-', 1], ['-', 1], ['=', 2], ['-', 1]];
  for (const [key, speed] of keys) {
    await page.keyboard.press(key);
    await until(async () => (await api('/api/state')).speed === speed, `speed ${speed} after ${key}`);
    await until(async () => (await page.inputValue('#speed')) === String(speed), `the list showing ${speed}`);
  }
  // The speed is what the clock does: four updates a tick run about four times as fast.
  await page.selectOption('#speed', '4');
  await until(async () => (await api('/api/state')).speed === 4, 'speed 4');
  const a = await api('/api/state');
  await page.waitForTimeout(1000);
  const b = await api('/api/state');
  assert.ok(b.update - a.update > 2 * 18, `${b.update - a.update} updates in a second at speed 4`);
  await page.selectOption('#speed', '1');
  await until(async () => (await api('/api/state')).speed === 1, 'speed 1 again');
});

test('the panel-lights switch turns the lights on and off', async () => {
  const { page, api } = cold;
  const start = await api('/api/state');
  assert.equal(start.aircraft.panel_lights, 0, 'cold and dark: lights off');
  assert.equal(await page.isChecked('#sw-lights'), false);
  for (const on of [true, false]) {
    await page.locator('#sw-lights').click();
    await until(async () => (await api('/api/state')).aircraft.panel_lights === (on ? 1 : 0), `lights ${on}`);
    // The model writes its token at the next update.
    await until(async () => (await api('/api/state')).variables[PANEL_LIGHTS_TOKEN].value === (on ? 1 : 0),
      `the light switch token ${on ? 1 : 0}`);
    await until(async () => (await page.isChecked('#sw-lights')) === on, 'the box shows it');
  }
});

test('the light level and the failures are set from the page and drawn', async () => {
  const { page, api } = cold;
  const before = await api('/api/state');
  assert.equal(before.light, 'day');
  assert.deepEqual(before.failures, []);
  await page.selectOption('#sw-light', 'night');
  await until(async () => (await api('/api/state')).light === 'night', 'night in the state');
  await page.locator('#fail-0x15').check();
  await until(async () => (await api('/api/state')).failures.some((f) => f.key === '0x15'), 'the autopilot failed');
  await page.locator('#fail-0x15').uncheck();
  await until(async () => (await api('/api/state')).failures.length === 0, 'the autopilot repaired');
  await page.selectOption('#sw-light', 'day');
  await until(async () => (await api('/api/state')).light === 'day', 'day again');
  await until(async () => (await page.inputValue('#sw-light')) === 'day', 'the selector shows it');
});

test('the live plot draws the quantities chosen, each labelled with its unit and range', async () => {
  const { page } = cold;
  await until(async () => (await page.locator('#plot-of option').count()) > 10, 'the quantities listed');
  await page.selectOption('#plot-of', ['altitude_ft', 'engine1.torque']);
  const chosen = await page.evaluate(() => Array.from(document.getElementById('plot-of').selectedOptions)
    .map((o) => o.value));
  // Each chosen quantity gets its line and its label.
  await until(async () => {
    const label = await page.getAttribute('#plot', 'aria-label');
    return chosen.every((name) => label.includes(name + ' '));
  }, 'a label for each chosen quantity');
  const label = await page.getAttribute('#plot', 'aria-label');
  assert.deepEqual(chosen, ['altitude_ft', 'engine1.torque']);
  assert.match(label, /altitude_ft \(ft\): [-\d.,]+ … [-\d.,]+, now [-\d.,]+/);
  assert.match(label, /engine1\.torque \(× full\): /);
  assert.ok(!label.includes('ias_kt'), 'a quantity not chosen has no label');
  // Lines drawn: pixels of the first two line colours on the dark ground.
  const painted = await page.evaluate(() => {
    const plot = document.getElementById('plot');
    const data = plot.getContext('2d').getImageData(0, 0, plot.width, plot.height).data;
    const counts = { ground: 0, green: 0, blue: 0 };
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (r === 0x11 && g === 0x11 && b === 0x11) counts.ground += 1;
      else if (g > 150 && r < 140 && b < 140) counts.green += 1;
      else if (b > 200 && r < 140 && g > 130 && g < 200) counts.blue += 1;
    }
    return counts;
  });
  assert.ok(painted.ground > 1000, `the ground drawn: ${JSON.stringify(painted)}`);
  assert.ok(painted.green > 100, `the first quantity's line and label: ${JSON.stringify(painted)}`);
  assert.ok(painted.blue > 100, `the second quantity's line and label: ${JSON.stringify(painted)}`);
  // Nothing chosen: an empty plot, and it says so.
  await page.selectOption('#plot-of', []);
  await until(async () => (await page.getAttribute('#plot', 'aria-label')) === 'Plot: nothing yet', 'the plot emptied');
});

test('Snapshot downloads the panel as a PNG', async () => {
  const { page } = cold;
  const file = path.join(work, 'snapshot.png');
  await download(page, '#snapshot', file);
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'the PNG signature');
  assert.equal(bytes.readUInt32BE(16), 1024, 'the panel\'s width');
  assert.equal(bytes.readUInt32BE(20), 768, 'the panel\'s height');
});

// Records through the page (AP click, power lever 1 forward, the lights),
// stops while paused, and replays the downloaded script with `panelhost fly`:
// the same key events at the same updates.
async function recordAndReplay({ page, api }, name, startLine) {
  await page.click('#record');
  await until(async () => (await page.textContent('#record')) === 'Stop recording', 'recording');
  const recordFrom = (await api('/api/state')).update;
  const ap = await onPage(page, AP_BUTTON);
  await page.mouse.click(ap.x, ap.y);
  const from = await onPage(page, POWER_1_BACK);
  const to = await onPage(page, POWER_1_FORWARD);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await page.locator('#sw-lights').click();
  await until(async () => (await api('/api/state')).aircraft.panel_lights === 1, 'lights on');
  await page.waitForTimeout(300);
  await page.click('#pause');
  await until(async () => (await api('/api/state')).paused, 'paused');

  const file = path.join(work, `${name}.scenario`);
  await download(page, '#record', file);
  const script = readFileSync(file, 'utf8');
  assert.ok(script.includes(startLine), script);
  assert.match(script, /^press 317,589$/m);
  assert.match(script, /^aircraft lights on$/m);
  assert.match(script, /^expect-event 0x1002C/m);

  const state = await api('/api/state?events=4096');
  const live = eventsSince(state, recordFrom);
  assert.ok(live.some((e) => e.includes(',0x1002C,')), 'the AP press sent its event');

  // Fails (non-zero) when a check the recording wrote does not hold.
  const replayed = flyEvents(file, path.join(work, `${name}_replay`), recordFrom, state.update);
  assert.deepEqual(replayed, live);
}

test('a recording from cold and dark replays with panelhost fly', async () => {
  await recordAndReplay(cold, 'from_cold', 'aircraft cold\n');
});

test('a recording with the engines running replays with panelhost fly', async () => {
  await recordAndReplay(await open('running'), 'from_running', 'aircraft running\n');
});
