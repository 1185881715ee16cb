// Measures how evenly the page's picture moves in Debian's Chromium, as
// tools/measure-page-smoothness runs it: for 10 s of a song at 1280x720 and
// 1920x1080, how many display frames advanced the picture by as many calls
// as display intervals had passed (one at 60 Hz), how many repeated a call
// or skipped one, and what drawing a frame took. Best run with the machine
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

test('display frames and the calls they show', async (t) => {
  for (const viewport of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
    const page = await openPage(t, viewport);
    await openSong(page, tempFolder(t), 'song.wav', testSong(13, 0));
    await waitUntilHeard(page, 1);
    const frames = await page.evaluate(() => new Promise((done) => {
      const shown = [];
      const began = performance.now();
      const frame = (now) => {
        shown.push({ call: window.Quivelle.shown(), now });
        if (now - began < 10000) requestAnimationFrame(frame);
        else done(shown);
      };
      requestAnimationFrame(frame);
    }));
    // A frame after one the browser dropped is due as many calls as display
    // intervals passed: catching up, not falling behind.
    const interval = 1000 / 60;
    const steps = { right: 0, repeated: 0, skipped: 0, dropped: 0 };
    for (let i = 1; i < frames.length; i++) {
      const step = Math.round((frames[i].call - frames[i - 1].call) / callSamples);
      const due = Math.max(1, Math.round((frames[i].now - frames[i - 1].now) / interval));
      if (due > 1) steps.dropped++;
      steps[step === due ? 'right' : step < due ? 'repeated' : 'skipped']++;
    }
    const count = frames.length - 1;
    const times = await page.evaluate(() => window.Quivelle.drawTimes());
    console.log(`${viewport.width}x${viewport.height}: ${count} frames, ` +
      `${(100 * steps.right / count).toFixed(1)} % right (${steps.dropped} after a dropped ` +
      `one; repeated ${steps.repeated}, skipped ${steps.skipped}); drawing p50 ` +
      `${percentile(times, 0.5).toFixed(2)} ms, p99 ${percentile(times, 0.99).toFixed(2)} ms`);
  }
});
