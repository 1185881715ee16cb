// The WebAssembly's trace in Node, without a browser: every case gives the
// lines the native quivelle trace prints.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { env, nativeTrace, tempFolder, traceCases } from './test_support.mjs';

const QuivelleCore = createRequire(import.meta.url)('./quivelle_core.js');

// Each case on a fresh load, as each quivelle trace is a fresh process: the
// case without initialize starts from the module's state as loaded.
test('trace: the WebAssembly gives the native lines in Node', async (t) => {
  const wasm = readFileSync(env('QUIVELLE_WASM'));
  const folder = tempFolder(t);
  for (const traceCase of traceCases) {
    const quivelle = await QuivelleCore.load(wasm);
    assert.deepEqual(quivelle.trace(traceCase.levels, traceCase.options),
      nativeTrace(folder, traceCase), traceCase.name);
  }
});

// Node runs SIMD128 as the browsers do: the forms the page draws with are
// checked against the plain ones inside the WebAssembly itself.
test('trace: the SIMD128 forms draw what the plain forms draw', async () => {
  const { instance } = await WebAssembly.instantiate(readFileSync(env('QUIVELLE_WASM')), {});
  const x = instance.exports;
  x._initialize();
  // 0: every case agrees; -1: no SIMD128 in the build; else the first
  // case that differs, numbered as web/check_exports.cpp numbers them.
  assert.equal(x.quivelle_check_forms(), 0);
});

test('trace: bad sizes and levels are refused as quivelle trace refuses them', async () => {
  const quivelle = await QuivelleCore.load(readFileSync(env('QUIVELLE_WASM')));
  const frame = new Uint8Array(512);
  assert.throws(() => quivelle.trace(frame, { width: 10, pitch: 9 }),
    /pitch 9 is narrower than width 10/);
  assert.throws(() => quivelle.trace(new Uint8Array(513)), /not a whole number of 512-byte/);
  assert.throws(() => quivelle.trace(frame, { fill: 'XYZ' }), /expected a 32-bit hex value/);
  assert.throws(() => quivelle.trace(frame, { width: 2 ** 31 }), /expected a 32-bit integer/);
  assert.throws(() => quivelle.trace(frame, { width: 70000, height: 70000 }), /too large/);
  // Sizes the memory cannot hold, from the 2 GB no object of it may have.
  for (const [width, height] of [[16384, 32768], [32768, 16384], [65536, 65535]])
    assert.throws(() => quivelle.trace(frame, { width, height }), RangeError, `${width} x ${height}`);
  // Arguments of the wrong kind, each named.
  const refused = [
    [() => quivelle.trace([0, 1, 2], {}), TypeError, /levels: expected a Uint8Array/],
    [() => quivelle.trace(new Uint16Array(512)), TypeError, /levels: expected a Uint8Array/],
    [() => quivelle.trace(frame, 64, 48, 64), TypeError, /options is one object/],
    [() => quivelle.trace(frame, { width: 64 }, 48), TypeError, /options is one object/],
    [() => quivelle.trace(frame, { widht: 64 }), TypeError, /no option named widht/],
    [() => quivelle.trace(frame, { width: '64' }), TypeError, /width: expected a number/],
    [() => quivelle.trace(frame, { height: 2.5 }), RangeError, /height 2.5/],
    [() => quivelle.levels(2.5), RangeError, /calls 2.5/],
    [() => quivelle.levels(-1), RangeError, /calls -1/],
    [() => quivelle.levels(2 ** 40), RangeError, /calls/],
    [() => quivelle.levels('2'), TypeError, /calls: expected a number/],
  ];
  for (const [call, kind, message] of refused) assert.throws(call, (error) =>
    error instanceof kind && message.test(error.message), String(call));
  // A refusal leaves the module usable.
  assert.equal(quivelle.trace(frame, { width: 4, height: 4 }).length, 1);
});
