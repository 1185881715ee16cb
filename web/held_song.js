// A song held whole (the demo): played by an AudioBufferSourceNode from
// any offset, heard at the clock's now() less when it started.
//
//   heldSong(quivelle, clock, left, right, name)
//
// makes the samples the page's track, starts the module afresh and plays
// from 0; it returns the source the page plays (page.js says what a
// source answers).
'use strict';

function heldSong(quivelle, clock, left, right, name) {
  const context = clock.context();
  const buffer = context.createBuffer(2, left.length, quivelle.sampleRate);
  buffer.copyToChannel(left, 0);
  buffer.copyToChannel(right, 1);
  quivelle.setTrack(left, right);
  quivelle.restart(0);
  let node = null;
  let startedAt = 0;
  let pausedAt = null; // seconds, while paused
  let seeks = 0;
  const song = {
    name,
    duration: buffer.duration,
    live: false,
    start(offset) {
      node?.stop();
      node = context.createBufferSource();
      node.buffer = buffer;
      node.connect(context.destination);
      offset = Math.min(Math.max(offset, 0), buffer.duration);
      node.start(0, offset);
      startedAt = clock.now() - offset;
      pausedAt = null;
    },
    position(at) {
      if (pausedAt !== null) return pausedAt;
      return Math.min(Math.max(clock.now(at) - startedAt, 0), buffer.duration);
    },
    sample: (at) => Math.floor(song.position(at) * quivelle.sampleRate),
    seeks: () => seeks,
    ended: () => pausedAt === null && song.position() >= buffer.duration,
    // At its end, a song is as good as paused: one press plays it again.
    paused: () => pausedAt !== null || song.ended(),
    togglePause(at) {
      if (song.ended()) {
        seeks++;
        song.start(0);
      } else if (pausedAt === null) {
        pausedAt = song.position(at);
        node?.stop();
        node = null;
      } else {
        song.start(pausedAt >= buffer.duration ? 0 : pausedAt);
      }
    },
    seekTo(seconds) {
      seeks++;
      if (pausedAt !== null) pausedAt = Math.min(Math.max(seconds, 0), buffer.duration);
      else song.start(seconds);
    },
    stop() {
      node?.stop();
      node = null;
    },
  };
  context.resume();
  song.start(0);
  return song;
}
