// The page used as people use a player, in Debian's Chromium at desktop and
// phone sizes: smooth, with songs of any length, sharp on a screen of two
// device pixels a CSS pixel, and for every hand. Each test's name starts with the word CTest picks it
// by.
import assert from 'node:assert/strict';
import { execFileSync, execSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  decodedRgb, heard, openPage, openSong, pictureHash, playedToEnd, rate, tabMemory, waitUntilHeard,
} from './page_support.mjs';
import { env, tempFolder, testSong } from './test_support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const callSamples = rate / 60;

// How evenly the picture moves is a matter of the display frames the
// browser is given, measured by tools/measure-page-smoothness; this asserts
// the rule itself, whatever the machine's load.
test('smooth: each display frame steps whole calls, forwards, with the sound', async (t) => {
  const page = await openPage(t, { width: 1280, height: 720 });
  const folder = tempFolder(t);
  await openSong(page, folder, 'song.wav', testSong(13, 0));
  await waitUntilHeard(page, 1);
  // The call each display frame shows and the sample heard, for 3 s.
  const frames = await page.evaluate(() => new Promise((done) => {
    const shown = [];
    const began = performance.now();
    const frame = (now) => {
      shown.push({ call: window.Quivelle.shown(), heard: window.Quivelle.now() });
      if (now - began < 3000) requestAnimationFrame(frame);
      else done(shown);
    };
    requestAnimationFrame(frame);
  }));
  assert.ok(frames.length > 30, `${frames.length} display frames in 3 s`);
  const near = frames.filter(({ call, heard }) => Math.abs(heard - call) <= 2 * callSamples);
  for (let i = 1; i < frames.length; i++) {
    const step = frames[i].call - frames[i - 1].call;
    assert.ok(step >= 0 && step % callSamples === 0, `frame ${i} stepped ${step} samples`);
  }
  // A frame is read a moment apart from the one that drew it: most, not
  // all, lie within two calls of the sound.
  assert.ok(near.length >= 0.9 * frames.length,
    `${near.length} of ${frames.length} pictures within two calls of the sound`);
  const advanced = frames.at(-1).call - frames[0].call;
  const heardAdvance = frames.at(-1).heard - frames[0].heard;
  assert.ok(Math.abs(advanced - heardAdvance) <= 4 * callSamples,
    `the picture moved ${advanced} samples while ${heardAdvance} were heard`);
});

// `seconds` of silence that ends in 20 s of a tone, as FLAC: three hours of
// it take 2 MB.
function silentSong(folder, name, seconds) {
  const path = join(folder, name);
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i',
    `anullsrc=r=48000:cl=stereo:n=16384:d=${seconds - 20}`, '-f', 'lavfi', '-i',
    'sine=f=220:r=48000:d=20:samples_per_frame=16384,volume=0.5', '-filter_complex',
    '[1]aformat=channel_layouts=stereo[tone];[0][tone]concat=n=2:v=0:a=1', path]);
  return path;
}

test('long: a song of three hours starts at once, seeks, and takes a short one\'s memory',
  async (t) => {
    const folder = tempFolder(t);
    for (const { name, seconds, length } of [
      { name: 'three minutes', seconds: 180, length: '3:00' },
      { name: 'three hours', seconds: 3 * 3600, length: '3:00:00' }]) {
      const path = silentSong(folder, `${seconds}.flac`, seconds);
      const page = await openPage(t, { width: 640, height: 360 });
      const empty = await tabMemory(page);
      const began = performance.now();
      await page.setInputFiles('#file', path);
      await waitUntilHeard(page, 0.001);
      const start = performance.now() - began;
      assert.equal((await page.textContent('#time')).split(' / ')[1], length, name);

      // The slider to 15 s before the end: the tone plays from 5 s after
      // it, and moves the picture.
      await page.evaluate((to) => {
        const seek = document.getElementById('seek');
        seek.value = String(to);
        seek.dispatchEvent(new Event('input'));
      }, seconds - 15);
      await waitUntilHeard(page, seconds - 9);
      const pictures = new Set();
      let most = 0;
      while ((await heard(page)) < (seconds - 6) * rate) {
        pictures.add(await pictureHash(page));
        most = Math.max(most, await tabMemory(page));
        await page.waitForTimeout(200);
      }
      const more = (most - empty) / 2 ** 20;
      console.log(`${name}: heard ${start.toFixed(0)} ms after the file was chosen; the tab ` +
        `took ${more.toFixed(0)} MB more than before it`);
      assert.ok(pictures.size >= 5, `${name}: ${pictures.size} pictures of the tone`);
      assert.ok(more <= 150, `${name}: ${more.toFixed(0)} MB more than the empty page`);
      await playedToEnd(page);
      assert.equal(await page.textContent('#time'), `${length} / ${length}`, name);
    }
  });

test('sharp: at two device pixels a CSS pixel, the black rows stay black', async (t) => {
  const page = await openPage(t, { width: 640, height: 360 }, { device: { deviceScaleFactor: 2 } });
  const folder = tempFolder(t);
  await openSong(page, folder, 'song.wav', testSong(4, 0));
  await waitUntilHeard(page, 1);
  assert.deepEqual(await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    return [canvas.width, canvas.height];
  }), [1280, 720], 'the canvas is drawn at device pixels');
  // The screenshot, in device pixels as the screen shows them: above the
  // controls, every odd row is black and every even row lit.
  const shot = join(folder, 'shot.png');
  await page.screenshot({ path: shot });
  const rgb = decodedRgb(shot);
  const row = (y) => rgb.subarray(y * 1280 * 3, (y + 1) * 1280 * 3);
  const controlsTop = await page.evaluate(() =>
    document.getElementById('controls').getBoundingClientRect().top);
  assert.ok(controlsTop > 200, `the controls begin at ${controlsTop}`);
  for (let y = 0; y < 2 * Math.floor(controlsTop) - 2; y++) {
    const lit = row(y).some((v) => v > 0);
    assert.equal(lit, y % 2 === 0, `device row ${y} is ${lit ? 'lit' : 'black'}`);
  }
});

// The desktop sizes and the phone, each a context of playwright's.
const devices = [
  { name: '1280x800', viewport: { width: 1280, height: 800 }, device: {} },
  { name: '1920x1080', viewport: { width: 1920, height: 1080 }, device: {} },
  { name: 'ratio 2', viewport: { width: 800, height: 600 }, device: { deviceScaleFactor: 2 } },
  { name: 'phone', viewport: { width: 375, height: 667 },
    device: { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } },
];

const playing = (page) => page.evaluate(() => document.body.classList.contains('playing'));

test('hands: the controls as a mouse, a finger or a keyboard uses them', async (t) => {
  for (const { name, viewport, device } of devices) {
    const page = await openPage(t, viewport, { device });
    const folder = tempFolder(t);
    const touch = Boolean(device.hasTouch);
    const press = (selector) => (touch ? page.tap(selector) : page.click(selector));
    // Where a control is, pressed as a hand does, whatever is there now.
    // A mouse comes to rest there first, as one left lying over the
    // controls while they faded, so that the press brings no move with it.
    const restAt = async ({ x, y, width, height }) => {
      if (!touch) await page.mouse.move(x + width / 2, y + height / 2);
    };
    const pressAt = async ({ x, y, width, height }) => {
      if (touch) await page.touchscreen.tap(x + width / 2, y + height / 2);
      else {
        await page.mouse.down();
        await page.mouse.up();
      }
    };

    // Nothing to save before a song; the banner of a failure can be closed,
    // and goes once a song plays.
    assert.equal(await page.isDisabled('#save'), true, `${name}: Save PNG before any song`);
    const broken = join(folder, 'broken.mp3');
    writeFileSync(broken, Buffer.from('no sound here '.repeat(100)));
    await page.setInputFiles('#file', broken);
    await page.locator('#message').waitFor({ state: 'visible' });
    await page.waitForFunction(() => /Cannot play/.test(document.getElementById('message').textContent));
    await press('#dismiss');
    assert.equal(await page.isHidden('#message'), true, `${name}: the banner closes`);
    await page.setInputFiles('#file', broken);
    await page.locator('#message').waitFor({ state: 'visible' });
    await page.waitForFunction(() => /Cannot play/.test(document.getElementById('message').textContent));
    await openSong(page, folder, 'song.wav', testSong(9, 0));
    assert.equal(await page.isHidden('#message'), true, `${name}: a song clears the banner`);
    assert.equal(await page.isDisabled('#save'), false, `${name}: Save PNG while a song plays`);

    // Faded controls: a tap or click where they were only brings them back.
    // The song's length, after the time, tells it from the demo.
    const length = async () => (await page.textContent('#time')).split(' / ')[1];
    assert.equal(await length(), '0:09');
    const demo = await page.locator('#demo').boundingBox();
    await restAt(demo);
    await page.waitForSelector('body.idle', { state: 'attached', timeout: 10000 });
    await pressAt(demo);
    await page.waitForTimeout(100);
    assert.equal(await length(), '0:09', `${name}: the faded Demo button replaced the song`);
    assert.equal(await page.evaluate(() => document.body.classList.contains('idle')), false);

    if (!touch) {
      // Space on a focused control works it; elsewhere it pauses.
      await page.focus('#double-rows');
      await page.keyboard.press('Space');
      assert.equal(await page.isChecked('#double-rows'), true, `${name}: Space ticks Double rows`);
      assert.equal(await page.textContent('#play'), 'Pause', `${name}: and does not pause`);
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('Space');
      assert.equal(await page.textContent('#play'), 'Play', `${name}: Space elsewhere pauses`);
      await page.keyboard.press('Space');

      // Every control shows where the focus is: the hidden file input on its
      // label.
      await page.keyboard.press('Tab');  // the last interaction is the keyboard's
      await page.focus('#file');
      const rings = [];
      for (let i = 0; i < 12; i++) {
        if (i > 0) await page.keyboard.press('Tab');
        const ring = await page.evaluate(() => {
          const focused = document.activeElement;
          if (focused === document.body) return null;
          const shown = focused.id === 'file' ? document.querySelector('label[for=file]') : focused;
          const style = getComputedStyle(shown);
          return { id: focused.id, ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 };
        });
        if (!ring || rings.some(({ id }) => id === ring.id)) break;  // round once
        rings.push(ring);
      }
      assert.equal(rings.length, 9, `${name}: Tab reached ${rings.map(({ id }) => id)}`);
      for (const { id, ring } of rings) assert.ok(ring, `${name}: #${id} shows no focus ring`);
      assert.ok(rings.some(({ id }) => id === 'file'), `${name}: Tab reaches Open a song`);

      // Esc leaves full screen and the song plays on.
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.fullscreenElement === null);
      await page.waitForTimeout(200);
      assert.equal(await playing(page), true, `${name}: Esc in full screen stopped the song`);
    }

    // A file dragged over the page is shown where it goes.
    await page.evaluate(() => window.dispatchEvent(new DragEvent('dragover', { cancelable: true })));
    const outline = await page.evaluate(() => getComputedStyle(document.body, '::after').borderTopStyle);
    assert.equal(outline, 'dashed', `${name}: no sign of where to drop`);
    await page.evaluate(() => window.dispatchEvent(new DragEvent('drop', { cancelable: true })));

    // At the end one press plays the song again.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play',
      null, { timeout: 20000 });
    await press('#play');
    await page.waitForFunction(() => window.Quivelle.now() < 2 * 48000, null, { timeout: 5000 })
      .catch(async () => assert.fail(`${name}: the song did not play again (${await page.evaluate(
        () => [window.Quivelle.now(), document.getElementById('play').textContent,
          document.body.className])})`));
    assert.equal(await page.textContent('#play'), 'Pause', `${name}: one press replays`);

    // Stopped: no picture, the slider at its start, nothing to save.
    await page.keyboard.press('q');
    await page.waitForSelector('body:not(.playing)', { state: 'attached' });
    const stopped = await page.evaluate(() => {
      const canvas = document.getElementById('picture');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return { lit: data.some((v) => v !== 0), seek: document.getElementById('seek').value,
        save: document.getElementById('save').disabled };
    });
    assert.deepEqual(stopped, { lit: false, seek: '0', save: true }, `${name}: stopped`);
  }
});

test('phone: touch targets of 44 CSS pixels, every control in view, words for fingers',
  async (t) => {
    const { viewport, device } = devices.find(({ name }) => name === 'phone');
    const page = await openPage(t, viewport, { device });
    const folder = tempFolder(t);
    await openSong(page, folder, 'song.wav', testSong(9, 0));
    const { boxes, scrolls } = await page.evaluate(() => {
      const targets = ['label[for=file]', '#demo', '#microphone', '#tab', '#play', '#seek',
        '#time', 'label.check', '#fullscreen', '#save'];
      const controls = document.getElementById('controls');
      return {
        boxes: targets.map((selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          return { selector, left: box.left, right: box.right, top: box.top, bottom: box.bottom,
            width: box.width, height: box.height };
        }),
        scrolls: controls.scrollWidth > controls.clientWidth ||
          document.documentElement.scrollWidth > window.innerWidth,
      };
    });
    assert.equal(scrolls, false, 'the toolbar scrolls sideways');
    for (const box of boxes) {
      const { selector, width, height } = box;
      if (selector !== '#time')
        assert.ok(width >= 44 && height >= 44, `${selector}: ${width} x ${height}`);
      assert.ok(box.left >= 0 && box.right <= viewport.width && box.top >= 0 &&
        box.bottom <= viewport.height, `${selector} is out of view: ${JSON.stringify(box)}`);
    }
    // Play, the position and the time come first, on the top row.
    const top = (selector) => Math.round(boxes.find((box) => box.selector === selector).top);
    const first = Math.min(...boxes.map((box) => Math.round(box.top)));
    for (const selector of ['#play', '#seek'])
      assert.ok(top(selector) - first < 20, `${selector} is not on the first row`);
    await page.keyboard.press('q');
    await page.waitForSelector('body:not(.playing)', { state: 'attached' });
    const welcome = await page.evaluate(() => document.getElementById('welcome').innerText);
    assert.match(welcome, /Tap/);
    assert.match(welcome, /phone/);
    assert.doesNotMatch(welcome, /Keys:|your computer|Drop/);
  });

test('landmarks: axe-core finds nothing, before and while a song plays', async (t) => {
  const axe = createRequire(import.meta.url).resolve('axe-core');
  for (const { name, viewport, device } of devices) {
    const page = await openPage(t, viewport, { device });
    await page.addScriptTag({ path: axe });
    const check = async (when) => {
      const violations = await page.evaluate(async () =>
        (await window.axe.run(document)).violations.map(({ id, nodes }) =>
          `${id}: ${nodes.map((node) => node.target.join(' ')).join(', ')}`));
      assert.deepEqual(violations, [], `${name}, ${when}`);
    };
    await check('before a song');
    await page.click('#demo');
    await page.waitForSelector('body.playing', { state: 'attached' });
    await check('while the demo plays');
  }
});

test('manual: the Node example of docs/page.md runs as written', async () => {
  const top = resolve(here, '..');
  const readme = readFileSync(join(top, 'docs', 'page.md'), 'utf8');
  const example = readme.match(/\n {4}(node -e '[^']*')/);
  assert.ok(example, 'docs/page.md has a Node example');
  const command = example[1].replace(/\n\s*/g, ' ');
  // As written, from the repository's folder, where the default preset
  // builds the page; a build elsewhere names its own.
  const built = join(top, 'build/default/web-page/quivelle.wasm');
  const run = env('QUIVELLE_WASM') === built ? command :
    command.replace('build/default/web-page/quivelle.wasm', env('QUIVELLE_WASM'));
  assert.equal(execSync(run, { cwd: top, encoding: 'utf8' }), '0 49543EDD 1\n');
});

// A file chosen, and in the same moment, while it is still read, the demo
// pressed, or Q: the later choice wins when the file arrives. A seek into a
// song's last half second shows its end.
test('order: the last action wins, and a seek to the end shows the end', async (t) => {
  const page = await openPage(t);
  const bytes = [...testSong(9, 0)];
  // The file as the chooser gives it, then `then`, in one task: the page
  // is still reading the file when `then` comes.
  const chooseThen = (then) => page.evaluate(({ bytes, then }) => {
    const input = document.getElementById('file');
    const chosen = new DataTransfer();
    chosen.items.add(new File([new Uint8Array(bytes)], 'song.wav', { type: 'audio/wav' }));
    input.files = chosen.files;
    input.dispatchEvent(new Event('change'));
    if (then === 'demo') document.getElementById('demo').click();
    else document.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', bubbles: true }));
  }, { bytes, then });
  const length = async () => (await page.textContent('#time')).split(' / ')[1];

  await chooseThen('demo');
  await waitUntilHeard(page, 1.5);
  assert.equal(await length(), '0:30', 'the demo, pressed after the file, plays');

  await chooseThen('q');
  await page.waitForFunction(() => !window.Quivelle.opening(), null, { polling: 20 });
  assert.equal(await page.evaluate(() => document.body.classList.contains('playing')), false,
    'stopped after the file was chosen, nothing plays');
  assert.equal(await heard(page), null);

  const folder = tempFolder(t);
  await openSong(page, folder, 'song.wav', testSong(9, 0));
  await waitUntilHeard(page, 0.5);
  await page.evaluate(() => {
    const seek = document.getElementById('seek');
    seek.value = seek.max; // dragged to the end
    seek.dispatchEvent(new Event('input'));
  });
  await playedToEnd(page);
  await page.waitForFunction((end) => window.Quivelle.shown() >= end, 8.9 * rate,
    { timeout: 5000, polling: 50 });
});
