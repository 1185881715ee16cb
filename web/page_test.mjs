// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core, the page opened from the file system as a user opens it.
// Each test's name starts with the word CTest picks it by.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  canvasRows, decodedRgb, heard, openPage, openSong, pictureHash, playedToEnd, rate,
  waitUntilHeard,
} from './page_support.mjs';
import { env, nativeTrace, tempFolder, testSong, traceCases } from './test_support.mjs';

test('trace: the page gives the native quivelle trace lines', async (t) => {
  const page = await openPage(t);
  const folder = tempFolder(t);
  for (const traceCase of traceCases) {
    // A fresh page for each, as each quivelle trace is a fresh process.
    await page.reload();
    const lines = await page.evaluate(async ({ levels, options }) =>
      (await window.QuivelleReady).trace(new Uint8Array(levels), options),
    { levels: Array.from(traceCase.levels), options: traceCase.options });
    assert.deepEqual(lines, nativeTrace(folder, traceCase), traceCase.name);
  }
});

test('levels: a tone the page plays gives the native analysis\'s levels', async (t) => {
  const page = await openPage(t);
  const folder = tempFolder(t);
  // At 44.1 kHz, so that the browser resamples it to the engine's 48 kHz;
  // played to its end, so that the page holds all of it.
  await openSong(page, folder, 'tone.wav', testSong(2.5, 0.5, 44100));
  await playedToEnd(page);
  const { samples, levels } = await page.evaluate(async () => {
    const quivelle = window.Quivelle;
    if (quivelle.start() !== 0) throw new Error(`the track starts at ${quivelle.start()}`);
    const { left, right } = quivelle.samples();
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const both = new Float32Array(left.length * 2);
    both.set(left);
    both.set(right, left.length);
    const calls = Math.floor(left.length / 800);
    return {
      samples: base64(new Uint8Array(both.buffer)),
      levels: base64(quivelle.levels(calls)),
    };
  });
  const samplesPath = join(folder, 'samples.f32');
  writeFileSync(samplesPath, Buffer.from(samples, 'base64'));
  const pageLevels = Buffer.from(levels, 'base64');
  const calls = pageLevels.length / 512;
  assert.equal(calls, Math.floor(3 * rate / 800), 'three seconds at 48 kHz, 60 calls a second');
  const nativeLevels = execFileSync(env('QUIVELLE_NATIVE_LEVELS'),
    [samplesPath, String(calls)], { maxBuffer: 1 << 26 });
  // Levels that move the picture: the kick warps it and the chord spins it.
  const warp = Math.max(...Array.from({ length: calls }, (_, call) => pageLevels[call * 512]));
  const spin = pageLevels.subarray(60 * 512).reduce((sum, level) => sum + level, 0);
  assert.ok(warp > 100 && spin > 0, `warp ${warp}, spin ${spin}`);
  assert.ok(pageLevels.equals(nativeLevels), 'the page\'s levels differ from the native ones');
});

test('plays: a song moves the picture, in colour, and silence stops it', async (t) => {
  const page = await openPage(t, { width: 640, height: 360 });
  const folder = tempFolder(t);
  await openSong(page, folder, 'song.wav', testSong(2, 2.5));

  const seen = new Set();
  await waitUntilHeard(page, 0.3);
  // Until five pictures are seen or the song is nearly over: a busy machine
  // may look only a few times.
  while (seen.size < 5 && (await heard(page)) < 1.9 * rate) {
    seen.add(await pictureHash(page));
    await page.waitForTimeout(50);
  }
  assert.ok(seen.size >= 5, `${seen.size} different pictures while the song played`);

  // A screenshot of the page, as a user sees it, decoded by FFmpeg: above
  // the controls, the plasma's drawn rows are in colour.
  const shot = join(folder, 'shot.png');
  await page.screenshot({ path: shot });
  const rgb = decodedRgb(shot);
  let saturation = 0;
  let pixels = 0;
  for (let row = 0; row < 240; row += 2) {
    for (let i = row * 640 * 3; i < (row + 1) * 640 * 3; i += 3) {
      const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
      saturation += Math.max(r, g, b) - Math.min(r, g, b);
      pixels++;
    }
  }
  saturation /= pixels;
  assert.ok(saturation > 30, `mean saturation ${saturation.toFixed(1)} of 255`);

  // Odd rows: black, or with Double rows the row above.
  const [even, odd] = await canvasRows(page, [40, 41]);
  assert.ok(even.some((v) => v > 0) && odd.every((v) => v === 0), 'odd rows black');
  await page.check('#double-rows');
  const shownBefore = await page.evaluate(() => window.Quivelle.shown());
  await page.waitForFunction((before) => window.Quivelle.shown() > before, shownBefore);
  const [upper, lower] = await canvasRows(page, [40, 41]);
  assert.deepEqual(lower, upper, 'with Double rows, row 41 is row 40');

  // The sound ends at 2 s; once its levels have died away, the picture stands.
  await waitUntilHeard(page, 3.8);
  const still = await pictureHash(page);
  await page.waitForTimeout(400);
  assert.equal(await pictureHash(page), still, 'the picture moved in silence');

  // The page as it ships plays the same, and carries no interface for tests.
  const shipped = await openPage(t, { width: 640, height: 360 }, { shipped: true });
  await shipped.click('#demo');
  await shipped.waitForFunction(() => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return data.some((value, i) => i % 4 !== 3 && value > 0);
  }, null, { timeout: 60000, polling: 50 });
  assert.deepEqual(await shipped.evaluate(() => [typeof window.Quivelle,
    typeof window.QuivelleReady]), ['undefined', 'undefined']);
});

test('formats: the usual kinds of song file play, made by FFmpeg', async (t) => {
  const page = await openPage(t);
  const folder = tempFolder(t);
  for (const kind of ['mp3', 'm4a', 'ogg', 'opus', 'flac', 'wav']) {
    const path = join(folder, `tone.${kind}`);
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=440:d=1', '-ac', '2', path]);
    await page.keyboard.press('q');
    await page.waitForSelector('body:not(.playing)', { state: 'attached' });
    await page.setInputFiles('#file', path);
    await page.waitForSelector('body.playing', { state: 'attached' });
    await playedToEnd(page);
    const [start, length] = await page.evaluate(() =>
      [window.Quivelle.start(), window.Quivelle.samples().left.length]);
    assert.ok(start === 0 && Math.abs(length - rate) < rate / 100,
      `${kind}: ${length} samples from ${start} for 1 s`);
  }
});

test('keys: Space pauses on the picture quivelle render draws, S saves it, arrows seek',
  async (t) => {
    const page = await openPage(t);
    const folder = tempFolder(t);
    // In float samples, which the browser plays as they are (16-bit ones it
    // scales otherwise than FFmpeg does).
    const song = await openSong(page, folder, 'song.wav', testSong(6, 1, rate, true));
    await waitUntilHeard(page, 1.2);
    await page.keyboard.press('Space');
    assert.equal(await page.textContent('#play'), 'Play');
    // The moment paused on may still be drawn once.
    await page.waitForTimeout(200);
    const paused = await pictureHash(page);
    await page.waitForTimeout(400);
    assert.equal(await pictureHash(page), paused, 'the picture moved while paused');

    // The picture of that moment is, to the bit, quivelle render's still of it.
    const shown = await page.evaluate(() => window.Quivelle.shown());
    const still = join(folder, 'still.png');
    execFileSync(env('QUIVELLE'), ['render', song, '--at', String(shown / rate), '--size',
      '320x180', '--pixel-scale', '1', '-o', still]);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('picture');
      return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)
        .filter((_, i) => i % 4 !== 3);
    });
    assert.ok(Buffer.from(canvas).equals(decodedRgb(still)),
      `the page's picture at sample ${shown} is not quivelle render's`);

    const [download] = await Promise.all([page.waitForEvent('download'),
      page.keyboard.press('s')]);
    const saved = join(folder, download.suggestedFilename());
    await download.saveAs(saved);
    assert.match(download.suggestedFilename(), /^quivelle-.*\.png$/);
    assert.ok(decodedRgb(saved).equals(Buffer.from(canvas)), 'the saved PNG is the picture');

    await page.keyboard.press('Space');
    const before = await heard(page);
    await page.keyboard.press('ArrowRight');
    const after = await heard(page);
    // Right after a seek, the moment heard is known to a few milliseconds.
    assert.ok(after >= before + 4.95 * rate, `Right went from ${before} to ${after}`);
    await page.waitForFunction((limit) => window.Quivelle.shown() >= limit, after,
      { timeout: 5000 });
    await page.keyboard.press('ArrowLeft');
    const back = await heard(page);
    assert.ok(back < before + 0.5 * rate, `Left went from ${after} to ${back}`);
    // The picture follows the seek back, as it followed the one forward.
    await page.waitForFunction((limit) => window.Quivelle.shown() < limit, before + rate,
      { timeout: 5000 });
    await page.keyboard.press('q');
    await page.waitForSelector('body:not(.playing)');
  });

test('focus: once a song starts Space pauses it, and the slider follows and seeks 5 s',
  async (t) => {
    const page = await openPage(t);
    const folder = tempFolder(t);
    assert.equal(await page.textContent('#play'), 'Play', 'stopped, the button offers to play');
    // Chosen from the keyboard, as a user does: the file chooser has the
    // focus when the song arrives.
    await page.focus('#file');
    await openSong(page, folder, 'song.wav', testSong(20, 1));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
    await page.keyboard.press('Space');
    assert.equal(await page.textContent('#play'), 'Play', 'Space did not pause');
    await page.keyboard.press('Space');
    assert.equal(await page.textContent('#play'), 'Pause');

    // With the focus on it, the slider's thumb goes on following the song.
    await page.focus('#seek');
    const value = () => page.evaluate(() => Number(document.getElementById('seek').value));
    const focusedAt = await value();
    await waitUntilHeard(page, focusedAt + 2.5);
    assert.ok(await value() >= focusedAt + 2, `the thumb stayed at ${await value()}`);
    // Its arrow keys seek as the page's key list says: 5 s.
    const before = await heard(page);
    await page.keyboard.press('ArrowRight');
    const after = await heard(page);
    assert.ok(after >= before + 4.9 * rate && after < before + 5.5 * rate,
      `Right on the slider went from ${before / rate} s to ${after / rate} s`);
    await page.keyboard.press('ArrowDown');
    assert.ok(await heard(page) < after - 4.5 * rate, 'Down on the slider did not go back 5 s');

    // The full screen button says what it will do.
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null &&
      document.getElementById('fullscreen').textContent === 'Exit full screen');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null &&
      document.getElementById('fullscreen').textContent === 'Full screen');

    // Played to its end, the thumb is at the end.
    await page.evaluate(() => document.activeElement.blur());
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
    await page.focus('#seek');
    await playedToEnd(page);
    assert.equal(await value(), await page.evaluate(() => Number(document.getElementById('seek').max)));
  });

test('listens: the microphone\'s sound moves the picture as it is captured', async (t) => {
  // Chromium's stand-in microphone beeps.
  const page = await openPage(t, undefined, {
    args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    grant: ['microphone'],
  });
  await page.click('#microphone');
  await page.waitForSelector('body.playing', { state: 'attached' });
  assert.equal(await page.textContent('#time'), 'listening to the microphone');
  const seen = new Set();
  await waitUntilHeard(page, 0.5);
  while ((await heard(page)) < 3 * rate) {
    seen.add(await pictureHash(page));
    await page.waitForTimeout(100);
  }
  assert.ok(seen.size >= 5, `${seen.size} different pictures in 2.5 s of listening`);
  // Paused, the picture stands while the sound goes on. Space works the
  // focused button, so the picture is clicked first, as a user would.
  await page.mouse.click(5, 5);
  await page.keyboard.press('Space');
  await page.waitForTimeout(200);
  const paused = await pictureHash(page);
  await page.waitForTimeout(400);
  assert.equal(await pictureHash(page), paused);
});

test('errors: a file that is no sound, and a refused microphone, say so', async (t) => {
  const page = await openPage(t);
  const folder = tempFolder(t);
  const broken = join(folder, 'broken.mp3');
  writeFileSync(broken, Buffer.from('this is not an MP3 file, only text that says it is'.repeat(40)));
  await page.setInputFiles('#file', broken);
  const message = page.locator('#message');
  await message.waitFor({ state: 'visible' });
  await page.waitForFunction(() => !document.getElementById('message').textContent.startsWith('Reading'));
  // In the page's words; the browser's own detail is for the console.
  assert.equal(await page.textContent('#message-text'),
    'Cannot play broken.mp3: this browser cannot decode it as audio.');
  assert.equal(await page.evaluate(() => document.body.classList.contains('playing')), false);

  await page.click('#microphone');
  await page.waitForFunction(() => /microphone/.test(document.getElementById('message').textContent));
  assert.match(await message.textContent(),
    /^(The browser refused the microphone|Cannot listen to the microphone: the browser found none)/);
});
