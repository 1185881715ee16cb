// Times the page's WebAssembly renderFrame in Node, as tools/measure-wasm
// uses it: node tools/measure-wasm.mjs QUIVELLE_WASM WIDTH HEIGHT prints the
// microseconds of one frame in the best of 200 batches of eight frames over
// 64 sets of changing band levels, like quivelle_bench's BM_renderFrame
// (this machine's speed drifts within seconds; the best batch is the
// least disturbed).
import { readFileSync } from 'node:fs';

const [wasmPath, width, height] = process.argv.slice(2);
const { instance } = await WebAssembly.instantiate(readFileSync(wasmPath), {});
const x = instance.exports;
x._initialize();
const levelsAt = x.quivelle_trace_start(+width, +height, +width, 0, 0);
const levels = new Uint8Array(x.memory.buffer, levelsAt, 512);

// Levels as the native benchmark draws them: 0..63, and the two warp
// entries anywhere in 0..255.
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16;
const frames = Array.from({ length: 64 }, () => {
  const frame = Uint8Array.from({ length: 512 }, () => random() % 64);
  frame[0] = random() & 255;
  frame[256 + 1] = random() & 255;
  return frame;
});

let next = 0;
const batch = () => {
  const start = process.hrtime.bigint();
  for (let i = 0; i < 8; i++) {
    levels.set(frames[next++ % frames.length]);
    x.quivelle_trace_draw();
  }
  return Number(process.hrtime.bigint() - start) / 8e3;
};
// A second of frames first: V8 compiles a function with its optimizing
// tier only once it has run a while.
for (const start = Date.now(); Date.now() - start < 1000;) batch();
console.log(Math.min(...Array.from({ length: 200 }, batch)).toFixed(1));
