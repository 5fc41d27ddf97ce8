// What every browser test sets up: the environment CTest gives it, waiting
// for a condition, `panelhost serve` on a free loopback port, the system
// Chromium, and panel pixels as points of the page.
//
// Environment (set by CTest): PANELHOST (the command), PANELS (the panel
// folder of the build), GAUGES (module folders, ':'-separated), CHROMIUM (the
// browser), SCREENSHOT (where live_panel's picture goes), WORK (a scratch
// folder), DOCS (where live_pilot's pictures go).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function env(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

export function gauges() {
  return env('GAUGES').split(':');
}

// Polls `check` every 50 ms until it gives a truthy value (which it resolves
// to); a check that throws counts as not yet. Rejects after `ms`, naming `what`.
export function until(check, what, ms = 20000) {
  const start = Date.now();
  return new Promise((resolve, reject) => {
    const poll = async () => {
      try {
        const value = await check();
        if (value) return resolve(value);
      } catch (e) { /* not yet */ }
      if (Date.now() - start > ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 50);
    };
    poll();
  });
}

// `panelhost serve --port 0 ARGS` with the build's module folders, once it
// has printed its address. The server: `process`, `port`, `url`, `output`
// (its standard error so far), `api(path)` (a GET that must answer 200, as
// JSON) and `stop()` (SIGINT, resolved once it has ended).
export async function serve(args) {
  const all = ['serve', '--port', '0', ...args];
  for (const folder of gauges()) all.push('--gauges', folder);
  const child = spawn(env('PANELHOST'), all, { stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stderr.on('data', (d) => output.push(String(d)));
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += String(d);
      const found = text.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (found) resolve(Number(found[1]));
    });
    child.on('exit', (code) => reject(new Error(`panelhost serve ended (${code}): ${output.join('')}`)));
  });
  return {
    process: child,
    port,
    url: `http://127.0.0.1:${port}/`,
    output,
    async api(pathname) {
      const response = await fetch(`http://127.0.0.1:${port}${pathname}`);
      assert.equal(response.status, 200, pathname);
      return response.json();
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = new Promise((resolve) => child.on('exit', resolve));
      child.kill('SIGINT');
      await ended;
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: env('CHROMIUM'), args: ['--no-sandbox'] });
}

// Resolves once the page's panel has shown `count` frames.
export function framesShown(page, count = 2) {
  return until(() => page.evaluate((n) => Number(document.getElementById('panel').dataset.frame || 0) >= n, count),
    'frames');
}

// A panel pixel as a point of the page (the picture is scaled to the window).
export async function onPage(page, point) {
  const box = await page.locator('#panel').boundingBox();
  const size = await page.evaluate(() => [document.getElementById('panel').width,
    document.getElementById('panel').height]);
  return { x: box.x + (point.x + 0.5) * box.width / size[0], y: box.y + (point.y + 0.5) * box.height / size[1] };
}

// Flies a scenario with `panelhost fly` into `out` (emptied first); throws
// when it fails, as it does when a check the scenario makes does not hold.
// Clicks `selector` on the page and saves the download that starts as
// `file`, its folder made first.
export async function download(page, selector, file) {
  const started = page.waitForEvent('download');
  await page.click(selector);
  mkdirSync(path.dirname(file), { recursive: true });
  await (await started).saveAs(file);
}

// Gives the key events it sent at updates `from` .. `to` in order, each as
// "update,id,value" (as the live tests write the server's own).
export function flyEvents(file, out, from, to) {
  rmSync(out, { recursive: true, force: true });
  const args = ['fly', file, '--out', out, '--panels', env('PANELS'), '--no-report'];
  for (const folder of gauges()) args.push('--gauges', folder);
  execFileSync(env('PANELHOST'), args, { stdio: 'pipe' });
  return readFileSync(path.join(out, 'events.csv'), 'utf8').trim().split('\n').slice(1)
    .map((line) => line.split(',')).filter((f) => Number(f[1]) >= from && Number(f[1]) <= to)
    .map((f) => `${f[1]},${f[3]},${f[4]}`);
}

// The key events a server's state (`/api/state?events=N`) holds from update
// `from` on, oldest first, each as "update,id,value"; asserts that the state
// holds every one of them.
export function eventsSince(state, from) {
  assert.ok(state.events.length === state.event_count || state.events[state.events.length - 1].update < from,
    'the state holds every event since the recording began');
  return state.events.filter((e) => e.update >= from).reverse().map((e) => `${e.update},${e.id},${e.value}`);
}
