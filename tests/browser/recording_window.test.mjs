// A recording made from the page long after the panel's own key-event log
// filled (6,000 updates in, flown at ×16): the downloaded scenario runs to
// its mark, checks with `expect-event` every kind of key event sent since the
// mark, and `panelhost fly` replays it to the same events with those checks
// holding.
//
// Environment: as support.mjs says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { env, until, serve, launchBrowser, framesShown, onPage, flyEvents, eventsSince, download } from './support.mjs';

const work = env('WORK');
const AP_BUTTON = { x: 317, y: 589 };
// Well past the events the panel keeps (the propellers report every update).
const UPDATES_BEFORE = 6000;

let server, browser, page;

before(async () => {
  server = await serve(['--aircraft', 'flight', '5000', '180']);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1500, height: 900 }, acceptDownloads: true });
  await page.goto(server.url);
  await framesShown(page);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test('a recording started after 6,000 updates has its event checks and replays with panelhost fly', async () => {
  // ×16: 288 updates a second, about 21 s to get there.
  await page.selectOption('#speed', '16');
  await until(async () => (await server.api('/api/state')).update >= UPDATES_BEFORE, `${UPDATES_BEFORE} updates`,
    180000);
  await page.selectOption('#speed', '1');
  await page.click('#pause');
  await until(async () => (await server.api('/api/state')).paused, 'paused');

  await page.click('#record');
  await until(async () => (await page.textContent('#record')) === 'Stop recording', 'recording');
  const recordFrom = (await server.api('/api/state')).update;
  assert.ok(recordFrom >= UPDATES_BEFORE);
  const ap = await onPage(page, AP_BUTTON);
  await page.mouse.click(ap.x, ap.y);
  await until(async () => (await server.api('/api/state')).aircraft['ap.master'] === 1, 'the autopilot on');
  await page.click('#pause');
  await until(async () => (await server.api('/api/state')).update > recordFrom + 18, 'a second flown');
  await page.click('#pause');
  await until(async () => (await server.api('/api/state')).paused, 'paused again');

  const file = path.join(work, 'recording_window.scenario');
  await download(page, '#record', file);
  const script = readFileSync(file, 'utf8');
  const state = await server.api('/api/state?events=4096');
  const live = eventsSince(state, recordFrom);

  // Brought to the mark in one run, then the press.
  assert.match(script, new RegExp(`^aircraft flight 5000 180\\nrun ${recordFrom}\\nmark\\n`, 'm'), script);
  assert.match(script, /^press 317,589$/m);
  // One check per kind of event sent since the mark, with its last value.
  const checks = [...script.matchAll(/^expect-event (0x[0-9A-F]+) (-?\d+)/gm)].map((m) => `${m[1]},${m[2]}`);
  const last = new Map(live.map((e) => { const [, id, value] = e.split(','); return [id, `${id},${value}`]; }));
  assert.ok(last.has('0x1002C'), 'the AP press sent its event');
  assert.ok(last.has('0x10162'), 'the update\'s own event, long past the log\'s size');
  assert.deepEqual([...checks].sort(), [...last.values()].sort());

  // Throws when a check does not hold.
  const replayed = flyEvents(file, path.join(work, 'recording_window_replay'), recordFrom, state.update);
  assert.deepEqual(replayed, live);
});
