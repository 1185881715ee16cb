// QuivelleCore: the WebAssembly build of the module and the engine, wrapped
// for the page and for Node. Nothing here touches the DOM.
//
//   const quivelle = await QuivelleCore.load(wasmBytes);
//
//   quivelle.trace(levels, {width, height, pitch, fill, noInit})
//       The protocol of `quivelle trace`: `levels` holds 512 bytes a frame
//       (channel 0's 256 band levels, then channel 1's). Each frame is drawn
//       into one buffer of max(height, 0) x |pitch| pixels that starts filled
//       with `fill` (a number or hex text such as "DEADBEEF"; that is the
//       default), and gives the line "INDEX CRC RESULT" that quivelle trace
//       prints: the CRC-32 of the whole buffer in eight upper-case hex digits
//       and renderFrame's result. Returns the lines, without newlines.
//       Defaults as quivelle trace's: 256 x 256, pitch = width. With
//       noInit, initialize is not called first, and the module goes on from
//       the state earlier calls left it in (as loaded, on a fresh load).
//
//       Arguments of the wrong type (levels that are no Uint8Array, options
//       that are no object, an option it does not know) throw a TypeError;
//       values out of range, and a surface larger than the page's memory
//       can hold, a RangeError; each names the argument.
//
//   quivelle.levels(calls)
//       The band levels the analysis gives the track's first `calls` calls,
//       512 bytes a call, as the module is handed them: `calls` is a whole
//       number from 0 to 524288 (a RangeError otherwise, a TypeError for
//       what is no number).
//
//   The player: setTrack(left, right), appendSamples(left, right) or
//   placeSamples(firstSample, left, right) (Float32 arrays at 48 kHz; placed
//   samples replace what the track held from there on, and a jump of more
//   than a second, or back before the track, starts it afresh), samples()
//   (copies of the track, {left, right}), forgetBehind(moment) (lets go of
//   what lies further behind the moment shown next than the analysis reads
//   back), trackStart()
//   and trackEnd() (the first sample held and the one after the last),
//   useDemo(), restart(startSample), setDoubleRows(on), resize(width, height),
//   show(sample) (true when the picture changed) and pixels() (its RGBA
//   bytes, width x height); samplesPerCall, how far apart on the track the
//   module's calls fall.
'use strict';

const QuivelleCore = (() => {
  const sampleRate = 48000;
  const frameBytes = 512;
  const chunk = 1 << 16; // samples handed in at a time
  const mostCalls = 1 << 19; // levels() at most: 256 MB of them
  const traceOptions = ['width', 'height', 'pitch', 'fill', 'noInit'];

  function parseFill(fill) {
    if (typeof fill === 'number' && Number.isInteger(fill) && fill >= 0 && fill <= 0xffffffff)
      return fill;
    const digits = String(fill).replace(/^0[xX]/, '');
    if (/^[0-9a-fA-F]{1,8}$/.test(digits)) return parseInt(digits, 16);
    throw new RangeError(`fill ${fill}: expected a 32-bit hex value such as DEADBEEF`);
  }

  function int32(name, value) {
    if (typeof value !== 'number') throw new TypeError(`${name}: expected a number, not ${typeof value}`);
    if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff)
      throw new RangeError(`${name} ${value}: expected a 32-bit integer`);
    return value;
  }

  // trace's options: one object, of the names it knows.
  function checkOptions(options, extra) {
    if (extra > 0 || typeof options !== 'object' || options === null || Array.isArray(options))
      throw new TypeError(
        'trace(levels, options): options is one object such as {width: 64, height: 48}, ' +
        'not further arguments');
    for (const name of Object.keys(options))
      if (!traceOptions.includes(name))
        throw new TypeError(`trace: no option named ${name}; expected ${traceOptions.join(', ')}`);
  }

  async function load(bytes) {
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const x = instance.exports;
    x._initialize();
    const memory = () => x.memory.buffer;
    const picture = { width: 0, height: 0, address: 0 };

    function trace(levels, options = {}, ...extra) {
      if (!(levels instanceof Uint8Array))
        throw new TypeError('levels: expected a Uint8Array of 512 bytes a frame');
      checkOptions(options, extra.length);
      const width = int32('width', options.width ?? 256);
      const height = int32('height', options.height ?? 256);
      const pitch = int32('pitch', options.pitch ?? width);
      const fill = parseFill(options.fill ?? 'DEADBEEF');
      if (width > 0 && Math.abs(pitch) < width)
        throw new RangeError(`pitch ${pitch} is narrower than width ${width}`);
      // The buffer lives in the module's memory: one object there holds
      // less than 2 GB, and all of them together less than 4 GB.
      const tooLarge = () =>
        new RangeError(`surface of ${height} x ${Math.abs(pitch)} pixels is too large`);
      if (Math.max(height, 0) * Math.abs(pitch) * 4 >= 2 ** 31) throw tooLarge();
      const bytes = levels;
      if (bytes.length % frameBytes !== 0)
        throw new RangeError(
          `levels: ${bytes.length} bytes is not a whole number of ${frameBytes}-byte frames`);
      const input = x.quivelle_trace_start(width, height, pitch, fill, options.noInit ? 1 : 0);
      if (input === 0) throw tooLarge();
      const lines = [];
      for (let index = 0; index * frameBytes < bytes.length; index++) {
        new Uint8Array(memory(), input, frameBytes).set(
          bytes.subarray(index * frameBytes, (index + 1) * frameBytes));
        const crc = x.quivelle_trace_frame() >>> 0;
        const hex = crc.toString(16).toUpperCase().padStart(8, '0');
        lines.push(`${index} ${hex} ${x.quivelle_trace_result()}`);
      }
      return lines;
    }

    // Puts the samples at sample `first` of the track (quivelle_track_place
    // says how they join what it holds).
    function placeSamples(first, left, right) {
      for (let from = 0; from < left.length; from += chunk) {
        const count = Math.min(chunk, left.length - from);
        // Asked first: making room may grow the memory, detaching old views.
        const address = x.quivelle_staging(count);
        const staging = new Float32Array(memory(), address, 2 * count);
        staging.set(left.subarray(from, from + count));
        staging.set(right.subarray(from, from + count), count);
        x.quivelle_track_place(first + from, count);
      }
    }
    const appendSamples = (left, right) => placeSamples(x.quivelle_track_end(), left, right);

    // Copies of the track's samples.
    function samples() {
      const length = x.quivelle_track_length();
      return {
        left: new Float32Array(memory(), x.quivelle_track_left(), length).slice(),
        right: new Float32Array(memory(), x.quivelle_track_right(), length).slice(),
      };
    }

    return {
      sampleRate,
      samplesPerCall: x.quivelle_samples_per_call(),
      trace,
      levels(calls) {
        if (typeof calls !== 'number')
          throw new TypeError(`calls: expected a number, not ${typeof calls}`);
        if (!Number.isInteger(calls) || calls < 0 || calls > mostCalls)
          throw new RangeError(`calls ${calls}: expected a whole number from 0 to ${mostCalls}`);
        const address = x.quivelle_levels(calls);
        return new Uint8Array(memory(), address, calls * frameBytes).slice();
      },
      setTrack(left, right, firstSample = 0) {
        x.quivelle_track_clear(firstSample);
        appendSamples(left, right);
      },
      appendSamples,
      placeSamples,
      forgetBehind: (moment) => x.quivelle_track_forget_behind(moment),
      trackStart: () => x.quivelle_track_end() - x.quivelle_track_length(),
      trackEnd: () => x.quivelle_track_end(),
      samples,
      // The demo becomes the track; returns copies of its samples to play.
      useDemo() {
        x.quivelle_track_demo();
        return samples();
      },
      restart: (startSample = 0) => x.quivelle_restart(startSample),
      setDoubleRows: (on) => x.quivelle_set_double_rows(on ? 1 : 0),
      resize(width, height) {
        picture.width = width;
        picture.height = height;
        picture.address = x.quivelle_picture(width, height);
      },
      show: (sample) => x.quivelle_show(sample) === 1,
      // A fresh view each time: the memory may have grown since.
      pixels: () =>
        new Uint8ClampedArray(memory(), picture.address, picture.width * picture.height * 4),
    };
  }

  return { load, sampleRate };
})();

if (typeof module !== 'undefined') module.exports = QuivelleCore;
