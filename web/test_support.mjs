// What the page's tests share: the trace cases and the native trace they are
// compared with, generated sound written as WAV files, and a folder of each
// test's own. The programs and files under test come from the environment
// that web/page_tests.cmake sets.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through CTest`);
  return value;
};

// A folder of the test's own, removed when the test ends.
export function tempFolder(t) {
  const folder = mkdtempSync(join(tmpdir(), 'quivelle-page-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Level bytes that move both the spin and the warp: frame i sets every entry
// to i * 37 mod 256, as tools/make-levels does, or, with `seed`, bytes from a
// small linear congruential generator.
export function levelBytes(frames, seed) {
  const bytes = new Uint8Array(frames * 512);
  let state = seed >>> 0;
  for (let i = 0; i < bytes.length; i++) {
    if (seed === undefined) bytes[i] = (Math.floor(i / 512) * 37) % 256;
    else {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      bytes[i] = state >>> 24;
    }
  }
  return bytes;
}

// Sizes as players hand them: square, odd with a wider pitch, upside down
// (negative pitch), wider than the texture, a single pixel, no rows, and
// without initialize.
export const traceCases = [
  { name: '256x256', levels: levelBytes(40), options: { width: 256, height: 256 } },
  { name: '7x3 pitch 9', levels: levelBytes(30, 7), options: { width: 7, height: 3, pitch: 9 } },
  {
    name: '640x480 pitch -640 fill 0',
    levels: levelBytes(20, 11),
    options: { width: 640, height: 480, pitch: -640, fill: '0' },
  },
  { name: '1921x1081', levels: levelBytes(6, 3), options: { width: 1921, height: 1081 } },
  { name: '1x1 fill 0x12345678', levels: levelBytes(10), options: { width: 1, height: 1, fill: '0x12345678' } },
  { name: '300x0', levels: levelBytes(3), options: { width: 300, height: 0 } },
  {
    name: '64x48 without initialize',
    levels: levelBytes(8, 5),
    options: { width: 64, height: 48, noInit: true },
  },
];

// What `quivelle trace` prints for a case, as lines.
export function nativeTrace(folder, { name, levels, options }) {
  const path = join(folder, `${name.replace(/\W+/g, '_')}.levels`);
  writeFileSync(path, levels);
  const args = ['trace', '--levels', path];
  for (const key of ['width', 'height', 'pitch', 'fill'])
    if (options[key] !== undefined) args.push(`--${key}=${options[key]}`);
  if (options.noInit) args.push('--no-init');
  return execFileSync(env('QUIVELLE'), args, { encoding: 'utf8' }).trimEnd().split('\n');
}

// A stereo WAV of `seconds` at `rate`, each channel's sample i given by
// left(t) and right(t), t in seconds: 16-bit, or with `float` 32-bit float.
export function wav(seconds, rate, left, right, float = false) {
  const frames = Math.round(seconds * rate);
  const width = float ? 4 : 2;
  const data = Buffer.alloc(frames * 2 * width);
  const toInt = (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
  const write = float ? (v, at) => data.writeFloatLE(v, at) : (v, at) => data.writeInt16LE(toInt(v), at);
  for (let i = 0; i < frames; i++) {
    write(left(i / rate), 2 * width * i);
    write(right(i / rate), 2 * width * i + width);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(float ? 3 : 1, 20); // IEEE float or PCM
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2 * width, 28);
  header.writeUInt16LE(2 * width, 32);
  header.writeUInt16LE(8 * width, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// A test song: `loud` seconds of a kick on every beat over a chord, the
// right channel a fifth above, then `quiet` seconds of silence; a WAV as
// wav() makes it.
export function testSong(loud, quiet, rate = 48000, float = false) {
  const tone = (t, f) => Math.sin(2 * Math.PI * f * t);
  const kick = (t) => {
    const since = t % 0.5;
    return Math.exp(-since * 18) * tone(since, 55);
  };
  const voice = (t, f) => (t < loud ? 0.5 * kick(t) + 0.12 * tone(t, f) + 0.08 * tone(t, 3 * f) : 0);
  return wav(loud + quiet, rate, (t) => voice(t, 440), (t) => voice(t, 660), float);
}
