// Measures how evenly the page's picture moves in Debian's Chromium, as
// tools/measure-page-smoothness runs it: for 10 s of a song at 1280x720 and
// 1920x1080, then for the first second after a seek and the 9 s after that,
// how many display frames advanced the picture by as many calls as display
// intervals had passed (one at 60 Hz), how many repeated a call or skipped
// one, and what drawing a frame took. Best run with the machine
// to itself: the browser's display frames are what it measures.
import { test } from 'node:test';

import { openPage, openSong, rate, waitUntilHeard } from '../web/page_support.mjs';
import { tempFolder, testSong } from '../web/test_support.mjs';

const callSamples = rate / 60;

// Nearest-rank percentile of numbers.
function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

// The calls shown and the times of the display frames for `ms`.
const watch = (page, ms) => page.evaluate((length) => new Promise((done) => {
  const shown = [];
  const began = performance.now();
  const frame = (now) => {
    shown.push({ call: window.Quivelle.shown(), now });
    if (now - began < length) requestAnimationFrame(frame);
    else done(shown);
  };
  requestAnimationFrame(frame);
}), ms);

// How the frames stepped: a frame after one the browser dropped is due as
// many calls as display intervals passed (catching up, not falling behind).
function steps(frames) {
  const interval = 1000 / 60;
  const counted = { frames: frames.length - 1, right: 0, repeated: 0, skipped: 0, dropped: 0 };
  for (let i = 1; i < frames.length; i++) {
    const step = Math.round((frames[i].call - frames[i - 1].call) / callSamples);
    const due = Math.max(1, Math.round((frames[i].now - frames[i - 1].now) / interval));
    if (due > 1) counted.dropped++;
    counted[step === due ? 'right' : step < due ? 'repeated' : 'skipped']++;
  }
  return counted;
}

const described = ({ frames, right, repeated, skipped, dropped }) =>
  `${frames} frames, ${(100 * right / frames).toFixed(1)} % right (${dropped} after a ` +
  `dropped one; repeated ${repeated}, skipped ${skipped})`;

test('display frames and the calls they show, before and after a seek', async (t) => {
  for (const viewport of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
    const page = await openPage(t, viewport);
    await openSong(page, tempFolder(t), 'song.wav', testSong(40, 0));
    await waitUntilHeard(page, 1);
    const before = steps(await watch(page, 10000));
    // Seeking 5 s on, as a user does with the arrow key.
    await page.keyboard.press('ArrowRight');
    const frames = await watch(page, 10000);
    const seekAt = frames[0].now;
    const first = steps(frames.filter(({ now }) => now - seekAt < 1000));
    const after = steps(frames.filter(({ now }) => now - seekAt >= 1000));
    const times = await page.evaluate(() => window.Quivelle.drawTimes());
    console.log(`${viewport.width}x${viewport.height}: ${described(before)}; drawing p50 ` +
      `${percentile(times, 0.5).toFixed(2)} ms, p99 ${percentile(times, 0.99).toFixed(2)} ms`);
    console.log(`${viewport.width}x${viewport.height} seek's first second: ${described(first)}`);
    console.log(`${viewport.width}x${viewport.height} after it: ${described(after)}`);
  }
});
