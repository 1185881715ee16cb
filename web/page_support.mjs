// What the tests of the page in Chromium share: the page opened from the
// file system in Debian's Chromium, headless, through playwright-core, and
// what they read back of it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import { env } from './test_support.mjs';

export const rate = 48000;

// `viewport` and the rest of `device` (deviceScaleFactor, isMobile,
// hasTouch) as playwright's browser contexts take them. The test build,
// ready once its interface is; `shipped`, the page as it ships, which has
// none, once loaded.
export async function openPage(t, viewport = { width: 320, height: 180 },
  { args = [], grant = [], device = {}, shipped = false } = {}) {
  const browser = await chromium.launch({
    executablePath: env('QUIVELLE_CHROMIUM'),
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', ...args],
  });
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...device });
  await context.grantPermissions(grant);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  t.after(() => assert.deepEqual(problems, [], 'the page threw'));
  await page.goto(pathToFileURL(env(shipped ? 'QUIVELLE_SHIPPED_PAGE' : 'QUIVELLE_PAGE')).href);
  if (!shipped) await page.evaluate(() => window.QuivelleReady);
  return page;
}

// The canvas's pixels, read back from the page, hashed (FNV-1a).
export const pictureHash = (page) => page.evaluate(() => {
  const canvas = document.getElementById('picture');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0x811c9dc5;
  for (let i = 0; i < data.length; i++) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
  return hash;
});

// Two rows of the canvas as RGB bytes.
export const canvasRows = (page, rows) => page.evaluate((wanted) => {
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d');
  return wanted.map((row) => Array.from(context.getImageData(0, row, canvas.width, 1).data)
    .filter((_, i) => i % 4 !== 3));
}, rows);

export const heard = (page) => page.evaluate(() => window.Quivelle.now());

export async function waitUntilHeard(page, seconds) {
  await page.waitForFunction((sample) => window.Quivelle.now() >= sample, seconds * rate,
    { timeout: 60000, polling: 50 });
}

// Until the song has ended: its button then offers to play it again.
export async function playedToEnd(page) {
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Play', null,
    { timeout: 60000, polling: 50 });
}

export async function openSong(page, folder, name, bytes) {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  await page.setInputFiles('#file', path);
  await page.waitForSelector('body.playing', { state: 'attached' });
  return path;
}

// What the page's renderer processes hold in memory of their own (private
// pages and swap, as the kernel counts them), in bytes: the tab's share of
// the machine, without the browser's code that every process shares.
export async function tabMemory(page) {
  const session = await page.context().browser().newBrowserCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  let bytes = 0;
  for (const { type, id } of processInfo) {
    if (type !== 'renderer') continue;
    const counts = readFileSync(`/proc/${id}/smaps_rollup`, 'utf8');
    for (const field of ['Private_Clean', 'Private_Dirty', 'Swap'])
      bytes += 1024 * Number(counts.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]);
  }
  return bytes;
}

// A picture file decoded by FFmpeg into RGB bytes.
export function decodedRgb(path) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24',
    '-'], { maxBuffer: 1 << 28 });
}

