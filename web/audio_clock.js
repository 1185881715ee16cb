// The page's audio clock: one AudioContext at the engine's rate (the
// browser decodes and resamples every file to it, and live sources arrive
// at it), and the moment its output is heard.
//
//   const clock = makeAudioClock(sampleRate);
//   clock.context()   the AudioContext, made on first use
//   clock.now(at)     the context's time, in s, heard at the page's time
//                     `at` (performance.now(), a display frame's time)
//   clock.resume()    resumes the context, if there is one
//
// The output's timestamp moves in steps of its buffer (10 ms or so, half a
// display frame or more); between them the sound goes on as the page's
// clock does, which the stamp was taken against. Each stamp is late by a
// little that varies, however long handing the buffer on took: their leads
// over the page's clock, averaged, make one steady line from the page's
// clock to the sound, so that display frames evenly spaced show moments
// evenly spaced. A stamp far off the line (the output started again, the
// context was suspended) begins it afresh.
'use strict';

function makeAudioClock(sampleRate) {
  let audio = null;
  let lead = null; // context time less page time, in s, while running
  let lastStamp = null;
  function context() {
    audio ??= new AudioContext({ sampleRate, latencyHint: 'interactive' });
    return audio;
  }
  function now(at = performance.now()) {
    const stamp = audio.getOutputTimestamp?.();
    if (!stamp || !(stamp.contextTime > 0))
      return Math.max(0, audio.currentTime - (audio.outputLatency || 0) - audio.baseLatency);
    if (audio.state !== 'running') {
      lead = null;
      return stamp.contextTime;
    }
    if (stamp.performanceTime !== lastStamp) {
      lastStamp = stamp.performanceTime;
      const measured = stamp.contextTime - stamp.performanceTime / 1000;
      lead = lead === null || Math.abs(measured - lead) > 0.02 ? measured
        : lead + 0.05 * (measured - lead);
    }
    return Math.max(0, at / 1000 + lead);
  }
  return { context, now, resume: () => audio?.resume() };
}
