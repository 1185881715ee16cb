// A live source (the microphone, a shared tab): its samples as they are
// captured, the analysis' history of them kept; the picture shows the
// newest.
//
//   liveSource(quivelle, stream, input, capture, name)
//
// `input` is the stream's node, `capture` a capture node (capture_node.js)
// of the same context. It returns the source the page plays (page.js says
// what a source answers); stopping it stops the stream's tracks.
'use strict';

function liveSource(quivelle, stream, input, capture, name) {
  input.connect(capture);
  quivelle.setTrack(new Float32Array(0), new Float32Array(0));
  quivelle.restart(0);
  capture.port.onmessage = ({ data }) => {
    quivelle.appendSamples(data.left, data.right);
    quivelle.forgetBehind(quivelle.trackEnd());
  };
  let paused = false;
  return {
    name,
    live: true,
    duration: 0,
    position: () => 0,
    sample: () => quivelle.trackEnd(),
    seeks: () => 0,
    ended: () => false,
    paused: () => paused,
    togglePause() {
      paused = !paused;
    },
    seekTo() {},
    stop() {
      capture.port.onmessage = null;
      input.disconnect();
      capture.disconnect();
      for (const track of stream.getTracks()) track.stop();
    },
  };
}
