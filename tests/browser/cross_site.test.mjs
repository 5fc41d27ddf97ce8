// Another site's page cannot operate the live panel: `panelhost serve` on a
// free loopback port, and a second page served from another loopback port
// (another origin) that tries every route that changes the panel, by HTML
// form (text/plain, urlencoded, multipart) and by fetch (no-cors, and CORS
// with JSON, which needs a preflight), the scenario upload among them.
// Afterwards the panel is as it was.
//
// Environment: as support.mjs says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { until, serve, launchBrowser } from './support.mjs';

let server, other, otherPort, browser;

// What each route would do if it were obeyed. The field "a" lets a
// text/plain form write valid JSON: name + "=" + value.
const ATTACKS = [
  ['/api/sim', { speed: 16, pause: false }],
  ['/api/sim', { step: true }],
  ['/api/var', { token: '0x6D', value: 7000 }],
  ['/api/switch', { model: false }],
  ['/api/record', { action: 'start' }],
  ['/api/mouse', { action: 'down', x: 317, y: 589 }],
  // The one route with a long body: the same rules.
  ['/api/scenario', { scenario: 'aircraft cold\nset 0x6D 7000\n' }],
];

// The page of the other site.
function attackPage(target) {
  return `<!doctype html><meta charset="utf-8"><title>another site</title><body><script>
const target = ${JSON.stringify(target)};
const attacks = ${JSON.stringify(ATTACKS)};
function formPost(path, enctype, name, value) {
  return new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.name = 'f' + Math.random().toString(36).slice(2);
    document.body.append(frame);
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = target + path;
    form.enctype = enctype;
    form.target = frame.name;
    const input = document.createElement('input');
    input.name = name;
    input.value = value;
    form.append(input);
    document.body.append(form);
    frame.onload = () => resolve();
    setTimeout(resolve, 2000);
    form.submit();
  });
}
window.attack = async () => {
  const tried = [];
  for (const [path, body] of attacks) {
    const text = JSON.stringify(body);
    // {"speed":16,...,"a":"=b"} once the browser joins name and value with "=".
    const name = text.slice(0, -1) + ',"a":"';
    for (const enctype of ['text/plain', 'application/x-www-form-urlencoded', 'multipart/form-data']) {
      await formPost(path, enctype, name, 'b"}');
      tried.push(enctype + ' ' + path);
    }
    try {
      await fetch(target + path, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body: text });
    } catch (e) { /* refused or opaque */ }
    try {
      await fetch(target + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text });
    } catch (e) { /* the preflight is never granted */ }
    tried.push('fetch ' + path);
  }
  return tried;
};
</script>`;
}

const state = () => server.api('/api/state?events=4096');

before(async () => {
  server = await serve(['--aircraft', 'flight', '5000', '180']);
  other = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(attackPage(`http://127.0.0.1:${server.port}`));
  });
  otherPort = await new Promise((resolve) => other.listen(0, '127.0.0.1', () => resolve(other.address().port)));
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (other) other.close();
  if (server) await server.stop();
});

test('a page of another origin changes nothing, by form or by fetch', async () => {
  // Paused through the panel's own page, so that any step, mouse press or
  // resume would show.
  const own = await browser.newPage();
  await own.goto(server.url);
  await own.click('#pause');
  await until(async () => (await state()).paused, 'paused by the own page');
  await own.close();
  const before = await state();
  assert.equal(before.paused, true, 'the own page paused the panel');

  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${otherPort}/`);
  const tried = await page.evaluate(() => window.attack());
  assert.equal(tried.length, ATTACKS.length * 4);

  const after = await state();
  assert.equal(after.paused, true, 'still paused');
  assert.equal(after.update, before.update, 'no step');
  assert.equal(after.speed, 1, 'speed unchanged');
  assert.equal(after.model, true, 'the aircraft model still on');
  assert.equal(after.recording, false, 'not recording');
  assert.equal(after.variables['0x6D'].value, before.variables['0x6D'].value, 'variable unchanged');
  assert.equal(after.event_count, before.event_count, 'no key event (no press)');
  assert.equal(after.scenario, null, 'no scenario flown');
  assert.equal(after.aircraft.altitude_ft, before.aircraft.altitude_ft, 'the aircraft where it was');
});
