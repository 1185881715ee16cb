// The draw loop in Node, with a source whose clock wobbles a little about
// the sound, as a loaded machine's does: each display frame (60 a second,
// one call of the module each) should show the next call, also after a seek
// that lands the sound half a call off the calls shown before it, and after
// the clock settles a little elsewhere.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const rate = 48000;
const perCall = rate / 60;
const interval = 1000 / 60;

// makeDrawLoop as the page loads it, in a context with what it touches of
// the browser: a canvas, display frames run by hand, and no drawing.
function drawLoop(source) {
  let frame = null;
  const canvas = {
    clientWidth: 4, clientHeight: 2, width: 4, height: 2,
    getContext: () => ({ drawImage() {}, putImageData() {}, clearRect() {} }),
  };
  const context = vm.createContext({
    window: { devicePixelRatio: 1 },
    document: { createElement: () => ({ ...canvas }) },
    ImageData: class {},
    performance: { now: () => 0 },
    requestAnimationFrame: (f) => { frame = f; },
  });
  const makeDrawLoop = vm.runInContext(
    `${readFileSync(new URL('./draw_loop.js', import.meta.url), 'utf8')}\nmakeDrawLoop`, context);
  const quivelle = {
    sampleRate: rate, samplesPerCall: perCall, trackStart: () => 0, trackEnd: () => Infinity,
    show: () => true, pixels: () => new Uint8ClampedArray(32), resize() {},
  };
  const loop = makeDrawLoop(quivelle, canvas, { current: () => source, afterFrame() {} });
  loop.start();
  // The calls each of the next `frames` display frames moved the picture
  // by, from the second frame of all.
  let next = 0;
  return (frames) => {
    const steps = [];
    for (const end = next + frames; next < end; next++) {
      const before = loop.shown();
      frame(next * interval);
      if (before !== null) steps.push(Math.round((loop.shown() - before) / perCall));
    }
    return steps;
  };
}

test('DrawLoopInNode: one call a display frame through seeks and a settling clock', () => {
  // The sound heard at display frame i: on at one call a frame, plus the
  // source's `shift` (a seek, a clock that settled), wobbling 60 samples
  // either way.
  let shift = 0;
  let seeks = 0;
  const run = drawLoop({ sample: (at) => Math.round(at / interval) * perCall + shift +
    (Math.round(at / interval) % 2 ? 60 : -60), seeks: () => seeks, follow() {} });
  const notOne = (steps) => steps.filter((step) => step !== 1).length;
  assert.equal(notOne(run(120)), 0, 'from the start');
  for (const { name, moved, seek, settling } of [
    { name: 'a seek that lands half a call off', moved: 5 * rate + perCall / 2, seek: true,
      settling: 2 },
    { name: 'a seek back that lands half a call off', moved: -3 * rate - perCall / 2, seek: true,
      settling: 2 },
    { name: 'a clock that settles 0.45 calls elsewhere', moved: 0.45 * perCall, settling: 32 },
  ]) {
    shift += moved;
    if (seek) seeks++;
    run(settling);
    assert.equal(notOne(run(300)), 0, name);
  }
});

test('DrawLoopInNode: a sound that falls behind without a seek holds the picture', () => {
  // A stall of a loaded machine: the sound is heard three and a half calls
  // later than the clock had it. The picture stands (never steps back)
  // until the sound comes up to it, then goes on one call a frame; a seek
  // back as far is followed at once.
  let shift = 0;
  let seeks = 0;
  const run = drawLoop({ sample: (at) => Math.round(at / interval) * perCall + shift,
    seeks: () => seeks, follow() {} });
  run(60);
  shift -= 3.5 * perCall;
  const stall = run(8);
  assert.ok(stall.every((step) => step >= 0), `steps ${stall}`);
  assert.ok(stall.slice(0, 3).every((step) => step === 0), `steps ${stall}`);
  assert.deepEqual(run(60), new Array(60).fill(1), 'after the stall');
  shift -= 3.5 * perCall;
  seeks++;
  const [back] = run(1);
  assert.ok(back <= -2, `a seek back stepped ${back} calls`);
});
