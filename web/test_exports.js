// The test build's interface to the page, bundled only into
// quivelle-test.html: window.QuivelleReady resolves to window.Quivelle
// once the page has started.
//
// trace() and levels() as QuivelleCore documents them; samples(), the track
// the page holds (of a file, the samples played since playing last began,
// the analysis' history behind what is heard), as {left, right}; start(),
// its first sample; now() and shown(), the sample being heard and the one
// whose picture is shown (null before any sound); opening(), whether a
// chosen file is still being read; drawTimes(), what the last display
// frames took to draw, in ms, oldest first.
'use strict';

window.QuivelleReady = QuivellePage.then(({ quivelle, drawing, sources, now }) => {
  const drawTimes = [];
  drawing.onDrawn((ms) => {
    if (drawTimes.push(ms) > 1200) drawTimes.shift();
  });
  window.Quivelle = {
    trace: quivelle.trace,
    levels: quivelle.levels,
    samples: quivelle.samples,
    start: quivelle.trackStart,
    now,
    opening: sources.opening,
    shown: drawing.shown,
    drawTimes: () => drawTimes.slice(),
  };
  return window.Quivelle;
});
