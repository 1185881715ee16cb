// The loop that shows, each display frame, the picture of the moment being
// heard.
//
//   const drawing = makeDrawLoop(quivelle, canvas, page);
//   drawing.start()    draws from the next display frame on
//   drawing.forget()   no picture: the canvas cleared, nothing shown
//   drawing.shown()    the sample of the picture shown, or null
//   drawing.onDrawn(f) f(ms) after each display frame, with what it took
//
// `page.current()` is the source playing, or null; `page.afterFrame()` runs
// after each display frame that has one.
//
// The picture is as large as the canvas, in device pixels (at most 3840 x
// 2160, kept in proportion), so that its black rows stay rows of the
// screen. A new size keeps the old picture, stretched, until the module
// draws the next one.
'use strict';

function makeDrawLoop(quivelle, canvas, page) {
  const canvasContext = canvas.getContext('2d');
  const largest = { width: 3840, height: 2160 };
  const rate = quivelle.sampleRate;
  let shownSample = null; // the moment of the picture last drawn
  let offFrames = 0; // display frames in a row whose sound lay off the calls
  let drawn = () => {};

  function fitPicture() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.min(ratio, largest.width / Math.max(1, canvas.clientWidth),
      largest.height / Math.max(1, canvas.clientHeight));
    const width = Math.max(1, Math.round(canvas.clientWidth * scale));
    const height = Math.max(1, Math.round(canvas.clientHeight * scale));
    if (width === canvas.width && height === canvas.height) return;
    const old = document.createElement('canvas');
    old.width = canvas.width;
    old.height = canvas.height;
    old.getContext('2d').drawImage(canvas, 0, 0);
    canvas.width = width;
    canvas.height = height;
    canvasContext.imageSmoothingEnabled = false;
    canvasContext.drawImage(old, 0, 0, width, height);
    quivelle.resize(width, height);
  }

  function drawFrame(at) {
    fitPicture();
    const current = page.current();
    if (!current) return;
    current.follow?.();
    // A paused song still follows a seek, as far as the track holds the
    // moment; a paused live source stands. The picture goes no further than
    // the samples that have come.
    const limit = quivelle.trackEnd();
    let sample = Math.min(current.sample(at), limit);
    // It moves in whole calls from the last one shown, to the one nearest
    // the sound: a display frame a few ms early or late, or a stamp a little
    // off, still shows the next call, where the module's own count of calls
    // would now and then stand still for one frame and jump two the next.
    // The picture is then at most half a call from the sound. A stamp that
    // lands a little before the last picture does not step it back.
    //
    // The calls stay centred on the sound: where it lies near half a call
    // from them, every small wobble of the clock would make a frame stand
    // still and the next jump two. After a jump (a seek, a stall, the first
    // sound of a stretch) they start again from the sound itself, and where
    // the sound has stayed more than a quarter call off them for half a
    // second (a clock that settled a little elsewhere), they move to it.
    const perCall = quivelle.samplesPerCall;
    if (shownSample !== null) {
      let calls = Math.round((sample - shownSample) / perCall);
      const off = Math.abs(sample - shownSample - calls * perCall) > perCall / 4;
      offFrames = off ? offFrames + 1 : 0;
      if (Math.abs(calls) <= 6 && offFrames < 30) {
        if (shownSample + calls * perCall > limit) calls--;
        if (calls < 0 && shownSample - sample < rate / 50) calls = 0;
        sample = shownSample + calls * perCall;
      } else {
        offFrames = 0;
      }
    }
    const held = sample >= quivelle.trackStart();
    if (held && !(current.live && current.paused()) && quivelle.show(sample)) {
      shownSample = sample;
      canvasContext.putImageData(new ImageData(quivelle.pixels(), canvas.width, canvas.height),
        0, 0);
    }
  }

  function draw(at) {
    requestAnimationFrame(draw);
    const began = performance.now();
    drawFrame(at);
    if (page.current()) page.afterFrame();
    drawn(performance.now() - began);
  }

  return {
    start: () => requestAnimationFrame(draw),
    forget() {
      shownSample = null;
      canvasContext.clearRect(0, 0, canvas.width, canvas.height);
    },
    shown: () => shownSample,
    onDrawn(f) {
      drawn = f;
    },
  };
}
