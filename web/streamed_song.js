// A song file, streamed, so that a song of any length starts at once and
// takes no more memory than a short one: the browser's media element
// decodes it as it plays, and the capture node hands the page what it
// plays, stamped with the context frame it was played at.
//
//   streamedSong(quivelle, clock, { element, capture, name, drop, say, changed })
//
// plays `element` (an Audio whose metadata has loaded) through `capture`
// (capture_node.js) and returns the source the page plays (page.js says
// what a source answers); `drop()` lets go of the element's file, `say()`
// tells the page's banner, `changed()` that the state shown has changed.
//
// Between a captured frame and the sample of the song lies a fixed number
// of frames, the offset, for as long as the element plays on without a
// pause, a seek or a stall. The element's clock, read beside the context's
// each display frame, gives it: for a song at the context's rate, most
// readings to the frame and the rest scattered about it, so the value read
// three times is taken; for one the element resamples, they all scatter,
// and their median after twelve is. Until then what is captured waits. The
// track so holds the song's own samples at their own places, from wherever
// playing last began (the analysis of a seek starts there, as in quivelle
// play), and the analysis' history behind what is heard.
'use strict';

function streamedSong(quivelle, clock, { element, capture, name, drop, say, changed }) {
  const context = clock.context();
  const rate = quivelle.sampleRate;
  const source = context.createMediaElementSource(element);
  source.connect(context.destination);
  source.connect(capture);
  quivelle.setTrack(new Float32Array(0), new Float32Array(0));
  quivelle.restart(0);
  // The end, in samples, once the element knows the length; a stream of
  // unknown length ends where it ends.
  const end = () => (Number.isFinite(element.duration) ? Math.round(element.duration * rate)
    : Infinity);

  // One stretch: playing from sample `from` on, the offset not yet known
  // (null) or known, the readings, what waits for them.
  let from = 0;
  let offset = null;
  let readings = []; // the latest, at most a second of them
  let waiting = [];
  let pausedAt = null; // the sample heard when paused; null while playing
  let pauseEnd = Infinity; // where the element stood when it paused
  let seeks = 0; // by the page, or by the browser's own media controls
  function stretch() {
    const at = Math.floor(element.currentTime * rate);
    if (offset === null && at === from) return; // begun already, by the call that began it
    from = at;
    offset = null;
    readings = [];
    waiting = [];
    pauseEnd = Infinity;
  }
  // A new stretch that is a seek. The page counts its own as it makes them,
  // for the element's seeking event comes a task later, after display
  // frames that already show the new place.
  function seeked() {
    seeks++;
    stretch();
  }
  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  function agreed(values) {
    const counts = new Map();
    let best = null;
    for (const value of values) {
      const count = (counts.get(value) ?? 0) + 1;
      counts.set(value, count);
      if (count >= 3 && count > (counts.get(best) ?? 0)) best = value;
    }
    return best ?? (values.length >= 12 ? median(values) : null);
  }
  function settle(value) {
    offset = value;
    for (const block of waiting) place(block);
    waiting = [];
  }
  // A context frame less a song sample, by the two clocks.
  const reading = () => Math.round((context.currentTime - element.currentTime) * rate);
  function vote() {
    if (element.paused || element.seeking || element.readyState < 3) return;
    if (readings.push(reading()) > 60) readings.shift();
    // A stall that fired no event moves the readings for good, and the
    // offset follows them.
    if (offset !== null && readings.length < 60) return;
    const value = agreed(readings);
    if (value !== null && (offset === null || Math.abs(value - offset) > 256)) settle(value);
  }
  // A captured block at its place in the song, less what lies before the
  // stretch, past the end, or past where the element paused.
  function place({ frame, left, right }) {
    const first = frame - offset;
    const skip = Math.max(0, from - first);
    const keep = Math.min(left.length, Math.min(end(), pauseEnd) - first);
    if (keep <= skip) return;
    quivelle.placeSamples(first + skip, left.subarray(skip, keep), right.subarray(skip, keep));
    quivelle.forgetBehind(song.sample());
  }
  capture.port.onmessage = ({ data }) => {
    if (offset !== null) place(data);
    else if (waiting.push(data) > 400) waiting.shift(); // 4 s at most
  };
  // The page begins a stretch itself where it plays or seeks, before the
  // element's events come, which may be after the sound has begun; the
  // events catch what others do (the browser's own media controls) and
  // stalls.
  const events = {
    play: () => {
      if (pausedAt === null) return;
      pausedAt = null;
      stretch();
    },
    seeking: seeked,
    waiting: stretch,
    pause: () => {
      pausedAt ??= song.sample();
      pauseEnd = Math.round(element.currentTime * rate);
    },
    // A song that ends before the clocks agreed (a seek into its last
    // half second) places what it played by the readings there are, so
    // that the picture shows its end.
    ended: () => {
      if (offset === null) settle(readings.length ? median(readings) : reading());
    },
    error: () => {
      if (element.error?.message) console.warn(`${name}: ${element.error.message}`);
      say(`Cannot play ${name} further: the browser could not decode the rest of it.`);
    },
  };
  for (const [kind, handler] of Object.entries(events)) element.addEventListener(kind, handler);

  const song = {
    name,
    live: false,
    get duration() {
      return Number.isFinite(element.duration) ? element.duration : 0;
    },
    // The sample heard: by the context's output clock once the offset is
    // known, before that by the element's, less what the context has
    // played ahead of what is heard.
    sample(at) {
      if (element.ended) return end();
      if (pausedAt !== null) return pausedAt;
      const heard = offset !== null
        ? clock.now(at) * rate - offset
        : (element.currentTime - context.currentTime + clock.now(at)) * rate;
      return Math.min(Math.max(Math.floor(heard), 0), end());
    },
    position: (at) => song.sample(at) / rate,
    seeks: () => seeks,
    follow: vote,
    ended: () => element.ended,
    paused: () => pausedAt !== null || element.ended,
    togglePause(at) {
      if (pausedAt === null && !element.ended) {
        pausedAt = song.sample(at);
        element.pause();
        return;
      }
      pausedAt = null;
      if (element.ended) {
        element.currentTime = 0;
        seeked();
      } else stretch();
      element.play().catch(refused);
    },
    // Playing, the element is ahead of what is heard by the output's
    // latency, and is sent as far ahead of the target, so that the target
    // is what is heard from now on; but never so near the end that the
    // song ends unheard: a seek to its last moments plays them.
    seekTo(seconds) {
      const target = Math.min(Math.max(seconds, 0), song.duration);
      if (pausedAt !== null) {
        element.currentTime = target;
        pausedAt = Math.floor(target * rate);
      } else {
        const ahead = Math.max(0, element.currentTime - song.position());
        element.currentTime = Math.max(0, Math.min(target + ahead, song.duration - ahead));
      }
      seeked();
    },
    stop() {
      for (const [kind, handler] of Object.entries(events))
        element.removeEventListener(kind, handler);
      capture.port.onmessage = null;
      element.pause();
      source.disconnect();
      capture.disconnect();
      drop();
    },
  };
  const refused = (error) => {
    pausedAt = song.sample();
    console.warn(`${name}: ${error.message}`);
    say(`The browser would not start ${name} by itself: press Play.`);
    changed();
  };
  stretch();
  element.play().catch(refused);
  return song;
}
