// The page: what the user chooses to play (sources.js: a file, the demo,
// the microphone, a shared tab), the controls (controls.js), and the loop
// that shows the picture of the sound being heard (draw_loop.js), on one
// audio clock (audio_clock.js).
//
// Timing: the module's clock is the engine's, 60 calls a second of song
// time. Each display frame asks it for the moment being heard, which for a
// song is the audio clock (the output's own timestamp, so the speakers'
// latency is allowed for; for a streamed file, less the offset that
// streamed_song.js explains) and for a live source the samples captured so
// far. A display at any refresh rate therefore shows the same pictures at
// the same moments, one call a frame at 60 Hz; a frame that falls between
// two calls keeps the last.
//
// A source, whatever it plays, answers: name, live, duration (s, 0 when
// unknown), position(at) (s) and sample(at) (the sample heard at the page's
// time `at`), seeks() (how many times it has been sent elsewhere: a seek,
// or again from the start), ended(), paused(), togglePause(at),
// seekTo(seconds), stop(), and, when it has to, follow() once a display
// frame.
//
// QuivellePage resolves, once the page has started, to what the test build
// (test_exports.js) reads of it; the page itself exports nothing.
'use strict';

const QuivellePage = (async () => {
  const message = document.getElementById('message');
  const messageText = document.getElementById('message-text');
  function say(text) {
    messageText.textContent = text;
    message.hidden = !text;
  }

  let quivelle;
  try {
    const wasm = Uint8Array.from(atob(QUIVELLE_WASM), (c) => c.charCodeAt(0));
    quivelle = await QuivelleCore.load(wasm);
  } catch (error) {
    say(`Quivelle cannot run in this browser: ${error.message}`);
    throw error;
  }
  const clock = makeAudioClock(quivelle.sampleRate);
  const canvas = document.getElementById('picture');

  // What plays now: null, or a source.
  let current = null;
  // Every choice of what to play, stopping too, is numbered; the last one
  // made wins (sources.js).
  let choices = 0;

  // Stopped, the page is as it was at first: no picture, nothing playing.
  function stop() {
    current?.stop();
    current = null;
    drawing.forget();
    controls.stopped();
  }
  const page = {
    current: () => current,
    choose: () => ++choices,
    superseded: (choice) => choice !== choices,
    say,
    changed: () => controls.updateTime(),
    play(make, seekable) {
      stop();
      current = make();
      controls.started(seekable);
      say('');
    },
    // Stopping is a choice of its own: a file still being read stays unplayed.
    stopPlaying() {
      choices++;
      stop();
      say('');
    },
  };
  const sources = makeSources(quivelle, clock, page);
  const controls = makeControls(quivelle, canvas, sources, page);
  const drawing = makeDrawLoop(quivelle, canvas,
    { current: page.current, afterFrame: controls.updateTime });

  // A browser may hold sound back until the page is touched.
  for (const kind of ['pointerdown', 'keydown']) document.addEventListener(kind, clock.resume);

  drawing.start();
  return { quivelle, drawing, sources, now: () => current?.sample() ?? null };
})();
