// Benchmark: the CPU the live panel's server uses at 18 frames a second with
// one browser connected. Starts `panelhost serve` with the arguments given,
// opens the page in the system Chromium, lets it settle, then reads the
// server's user + system time from /proc over SECONDS (default 30).
// Usage: node bench_live_cpu.mjs PANELHOST [serve arguments ...]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [panelhost, ...extra] = process.argv.slice(2);
const seconds = Number(process.env.SECONDS_TO_MEASURE || 30);
const server = spawn(panelhost, ['serve', '--port', '0', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve) => {
  let text = '';
  server.stdout.on('data', (d) => {
    text += String(d);
    const found = text.match(/:(\d+)\//);
    if (found) resolve(Number(found[1]));
  });
});
const ticks = () => {
  const fields = readFileSync(`/proc/${server.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
};
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1500, height: 900 } });
await page.goto(`http://127.0.0.1:${port}/`);
await page.waitForTimeout(3000);
const frames0 = Number(await page.evaluate(() => document.getElementById('panel').dataset.frame));
const start = ticks();
const began = Date.now();
await page.waitForTimeout(seconds * 1000);
const used = ticks() - start;
const wall = (Date.now() - began) / 1000;
const frames = Number(await page.evaluate(() => document.getElementById('panel').dataset.frame)) - frames0;
const hz = 100;  // USER_HZ
console.log(`server CPU: ${(100 * used / hz / wall).toFixed(1)} % of one core over ${wall.toFixed(1)} s; ` +
  `the page showed ${(frames / wall).toFixed(1)} frames/s`);
await browser.close();
server.kill('SIGINT');
