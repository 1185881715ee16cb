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
  let shownSample = null; // the moment of the picture last drawn
  let shownSeeks = 0; // the source's count of seeks when it was drawn
  let behind = 0; // how many calls the last picture was behind the sound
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
    //
    // It goes back only after a seek. Without one, a sound behind the last
    // picture is a clock that wobbled or a sound that stalled on a loaded
    // machine (the output's stamps then start a new line, tens of ms
    // behind): the picture stands until the sound comes up to it, where
    // stepping back would run the plasma backwards for a frame.
    //
    // Each frame keeps the picture as far from the sound as the frame before
    // did, where that is within three quarters of a call: with the sound
    // lying near half a call from the calls (after a seek, or a clock that
    // settled a little elsewhere), rounding to the nearest call would make
    // every small wobble of a loaded machine's clock stand a frame still and
    // jump the next two.
    const perCall = quivelle.samplesPerCall;
    const seeks = current.seeks();
    if (shownSample !== null) {
      const due = (sample - shownSample) / perCall;
      let calls = Math.round(due - behind);
      if (Math.abs(due - calls) > 0.75) calls = Math.round(due);
      if (shownSample + calls * perCall > limit) calls--;
      if (calls < 0 && seeks === shownSeeks) calls = 0;
      behind = Math.max(-0.75, Math.min(0.75, due - calls));
      sample = shownSample + calls * perCall;
    }
    const held = sample >= quivelle.trackStart();
    if (held && !(current.live && current.paused()) && quivelle.show(sample)) {
      shownSample = sample;
      shownSeeks = seeks;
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
