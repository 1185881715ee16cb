// Bundles the page into one HTML file that carries everything it needs:
// the WebAssembly (as base64), the capture worklet's source, the core and
// the page's script, and its style. So it works opened straight from the
// file system, where a page may not fetch files beside it.
//
//   node bundle.mjs [--test] QUIVELLE.WASM WEB-SOURCE-FOLDER OUT.html
//
// --test makes the test build: the same page, with test_exports.js's
// interface for tests and checks.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const args = process.argv.slice(2);
const test = args[0] === '--test';
const [wasmPath, sources, out] = test ? args.slice(1) : args;
if (!out) {
  console.error('usage: node bundle.mjs [--test] QUIVELLE.WASM WEB-SOURCE-FOLDER OUT.html');
  process.exit(2);
}
const read = (name) => readFileSync(join(sources, name), 'utf8');

const script = [
  `const QUIVELLE_WASM = "${readFileSync(wasmPath).toString('base64')}";`,
  `const QUIVELLE_WORKLET = ${JSON.stringify(read('capture_worklet.js'))};`,
  // Each script's functions before the page that puts them together.
  ...['quivelle_core.js', 'audio_clock.js', 'capture_node.js', 'held_song.js',
    'streamed_song.js', 'live_source.js', 'sources.js', 'draw_loop.js', 'controls.js', 'page.js',
    ...(test ? ['test_exports.js'] : [])].map(read),
].join('\n');
// Inline, a "</script" anywhere would end the script early.
if (/<\/script/i.test(script)) {
  console.error('bundle.mjs: a script contains "</script", which would cut the page short');
  process.exit(1);
}
const page = read('page.html')
  .replace('/*STYLE*/', () => read('page.css'))
  .replace('/*SCRIPT*/', () => script);
// Written whole, then moved into place: never a half-written page.
writeFileSync(`${out}.partial`, page);
renameSync(`${out}.partial`, out);
