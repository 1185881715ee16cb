// The page: sources of sound (a file, the demo, the microphone, a shared
// tab), the controls, and the loop that shows the picture of the sound
// being heard.
//
// Timing: the module's clock is the engine's, 60 calls a second of song
// time. Each display frame asks it for the moment being heard, which for a
// song is the audio clock (the output's own timestamp, so the speakers'
// latency is allowed for, run on between the output's steps by the page's
// own clock against which it was taken; for a file, less the offset that
// openFile explains) and for a live source the samples captured so far. A display at any refresh rate therefore shows the same
// pictures at the same moments, one call a frame at 60 Hz; a frame that
// falls between two calls keeps the last.
//
// window.QuivelleReady resolves to the interface for tests and checks, which
// is window.Quivelle once the page has started:
// trace() and levels() as QuivelleCore documents them; samples(), the track
// the page holds (of a file, the samples played since playing last began,
// the latest 12 s of them), as {left, right}; start(), its first sample; now() and shown(), the sample being
// heard and the one whose picture is shown (null before any sound);
// opening(), whether a chosen file is still being read;
// drawTimes(), what the last display frames took to draw, in ms.
'use strict';

window.QuivelleReady = (async () => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('picture');
  const canvasContext = canvas.getContext('2d');
  const message = $('message');
  const messageText = $('message-text');
  const saveButton = $('save');
  const playButton = $('play');
  const seek = $('seek');
  const time = $('time');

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

  // One audio context at the engine's rate: the browser decodes and
  // resamples every file to it, and live sources arrive at it.
  let audio = null;
  function audioContext() {
    audio ??= new AudioContext({ sampleRate: quivelle.sampleRate, latencyHint: 'interactive' });
    return audio;
  }
  // The output's timestamp moves in steps of its buffer (10 ms or so, half
  // a display frame or more); between them the sound goes on as the page's
  // clock does, which the stamp was taken against. Each stamp is late by a
  // little that varies, however long handing the buffer on took: their
  // leads over the page's clock, averaged, make one steady line from the
  // page's clock to the sound, so that display frames evenly spaced show
  // moments evenly spaced. A stamp far off the line (the output started
  // again, the context was suspended) begins it afresh. `at` is the display
  // frame's time, so that every frame is placed alike.
  let lead = null; // context time less page time, in s, while running
  let lastStamp = null;
  function audioNow(at = performance.now()) {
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

  // What plays now: null, a song, or a live source.
  let current = null;
  let shownSample = null; // the moment of the picture last drawn

  // Every choice of what to play (a file, the demo, the microphone, a tab,
  // stopping) is numbered: one that has to wait (a file being read, a
  // permission asked) goes on only if no later choice came meanwhile, so
  // that the last one made wins.
  let choices = 0;
  const superseded = (choice) => choice !== choices;

  // Stopped, the page is as it was at first: no picture, the slider at its
  // start, nothing to save.
  function stop() {
    current?.stop();
    current = null;
    shownSample = null;
    document.body.classList.remove('playing', 'idle');
    playButton.disabled = seek.disabled = saveButton.disabled = true;
    playButton.textContent = 'Pause';
    seek.max = seek.value = '0';
    canvasContext.clearRect(0, 0, canvas.width, canvas.height);
    updateTime();
  }

  function started() {
    document.body.classList.add('playing');
    playButton.disabled = saveButton.disabled = false;
    say('');
    touched();  // the controls fade once the song has played a while untouched
  }

  // A song held whole: played from `offset` by an AudioBufferSourceNode,
  // heard at audioNow() - startedAt.
  function playSong(left, right, name) {
    stop();
    const context = audioContext();
    const buffer = context.createBuffer(2, left.length, quivelle.sampleRate);
    buffer.copyToChannel(left, 0);
    buffer.copyToChannel(right, 1);
    quivelle.setTrack(left, right);
    quivelle.restart(0);
    let node = null;
    let startedAt = 0;
    let pausedAt = null; // seconds, while paused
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
        startedAt = audioNow() - offset;
        pausedAt = null;
      },
      position(at) {
        if (pausedAt !== null) return pausedAt;
        return Math.min(Math.max(audioNow(at) - startedAt, 0), buffer.duration);
      },
      sample: (at) => Math.floor(song.position(at) * quivelle.sampleRate),
      ended: () => pausedAt === null && song.position() >= buffer.duration,
      // At its end, a song is as good as paused: one press plays it again.
      paused: () => pausedAt !== null || song.ended(),
      togglePause(at) {
        if (song.ended()) song.start(0);
        else if (pausedAt === null) {
          pausedAt = song.position(at);
          node?.stop();
          node = null;
        } else {
          song.start(pausedAt >= buffer.duration ? 0 : pausedAt);
        }
      },
      seekTo(seconds) {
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
    current = song;
    seek.disabled = false;
    started();
  }

  // The capture worklet, registered once a context: a data: URL, not a
  // blob: one, as a page opened from the file system has no origin, and
  // Chromium refuses its blob: worklets. Its input is mixed to stereo by the
  // rules for speakers (mono doubled, surround mixed down); its output is
  // silent, and connected, so that the graph keeps pulling it.
  let workletLoaded = null;
  async function captureNode(context) {
    workletLoaded ??= context.audioWorklet.addModule(
      `data:text/javascript;charset=utf-8,${encodeURIComponent(QUIVELLE_WORKLET)}`);
    try {
      await workletLoaded;
    } catch (error) {
      workletLoaded = null;
      throw error;
    }
    const capture = new AudioWorkletNode(context, 'quivelle-capture', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
      channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'speakers' });
    capture.connect(context.destination);
    return capture;
  }

  // A live source: its samples as they are captured, the latest seconds
  // kept; the picture shows the newest.
  async function listen(stream, name, choice) {
    const context = audioContext();
    let capture;
    try {
      await context.resume();
      capture = await captureNode(context);
    } catch (error) {
      for (const track of stream.getTracks()) track.stop();
      if (!superseded(choice)) say(`Cannot listen to the ${name}: ${error.message}`);
      return;
    }
    if (superseded(choice)) {
      for (const track of stream.getTracks()) track.stop();
      capture.disconnect();
      return;
    }
    stop();
    const input = context.createMediaStreamSource(stream);
    input.connect(capture);
    quivelle.setTrack(new Float32Array(0), new Float32Array(0));
    quivelle.restart(0);
    capture.port.onmessage = ({ data }) => {
      quivelle.appendSamples(data.left, data.right);
      quivelle.forgetBehind(quivelle.trackEnd());
    };
    let paused = false;
    current = {
      name,
      live: true,
      duration: 0,
      position: () => 0,
      sample: () => quivelle.trackEnd(),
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
    started();
  }

  // A song file, streamed, so that a song of any length starts at once and
  // takes no more memory than a short one: the browser's media element
  // decodes it as it plays, and the worklet hands the page what it plays,
  // stamped with the context frame it was played at. Between that frame and
  // the sample of the song lies a fixed number of frames, the offset, for
  // as long as the element plays on without a pause, a seek or a stall.
  // The element's clock, read beside the context's each display frame,
  // gives it: for a song at the context's rate, most readings to the frame
  // and the rest scattered about it, so the value read three times is
  // taken; for one the element resamples, they all scatter, and their
  // median after twelve is. Until then what is captured waits. The track so holds the song's own samples at their own places,
  // from wherever playing last began (the analysis of a seek starts there,
  // as in quivelle play), and the latest seconds of them.
  let opening = 0; // files and sources being opened
  async function openFile(file) {
    opening++;
    try {
      await readFile(file, ++choices);
    } finally {
      opening--;
    }
  }

  async function readFile(file, choice) {
    say(`Reading ${file.name}\u2026`);
    const element = new Audio();
    const url = URL.createObjectURL(file);
    element.preload = 'auto';
    element.src = url;
    const drop = () => {
      element.removeAttribute('src');
      element.load();
      URL.revokeObjectURL(url);
    };
    try {
      await new Promise((resolve, reject) => {
        element.addEventListener('loadedmetadata', resolve, { once: true });
        element.addEventListener('error', () => reject(element.error), { once: true });
      });
    } catch (error) {
      drop();
      if (!superseded(choice))
        say(`Cannot play ${file.name}: this browser cannot decode it as audio` +
          (error?.message ? ` (${error.message})` : '') + '.');
      return;
    }
    if (superseded(choice)) {
      drop();
      return;
    }
    if (!(element.duration > 0)) {
      drop();
      say(`Cannot play ${file.name}: it holds no sound.`);
      return;
    }
    let capture;
    const context = audioContext();
    try {
      await context.resume();
      capture = await captureNode(context);
    } catch (error) {
      drop();
      if (!superseded(choice)) say(`Cannot play ${file.name}: ${error.message}`);
      return;
    }
    if (superseded(choice)) {
      drop();
      capture.disconnect();
      return;
    }
    stop();
    streamSong(element, capture, file.name, drop);
  }

  function streamSong(element, capture, name, drop) {
    const context = audioContext();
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
    function stretch() {
      const at = Math.floor(element.currentTime * rate);
      if (offset === null && at === from) return; // begun already, by the call that began it
      from = at;
      offset = null;
      readings = [];
      waiting = [];
      pauseEnd = Infinity;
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
      seeking: stretch,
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
      error: () => say(`Cannot play ${name} further: ${element.error?.message || 'it broke off'}.`),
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
          ? audioNow(at) * rate - offset
          : (element.currentTime - context.currentTime + audioNow(at)) * rate;
        return Math.min(Math.max(Math.floor(heard), 0), end());
      },
      position: (at) => song.sample(at) / rate,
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
        if (element.ended) element.currentTime = 0;
        stretch();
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
        stretch();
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
      say(`The browser would not play ${name}: ${error.message}`);
      updateTime();
    };
    current = song;
    stretch();
    element.play().catch(refused);
    seek.disabled = false;
    started();
  }

  function refusal(what, error) {
    if (error?.name === 'NotAllowedError')
      return `The browser refused ${what}: allow it in the site's permissions and try again.`;
    if (error?.name === 'NotFoundError') return `Cannot listen to ${what}: the browser found none.`;
    return `Cannot listen to ${what}: ${error?.message ?? error}`;
  }

  async function listenToMicrophone() {
    const choice = ++choices;
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
    } catch (error) {
      if (!superseded(choice)) say(refusal('the microphone', error));
      return;
    }
    await listen(stream, 'microphone', choice);
  }

  async function listenToTab() {
    const choice = ++choices;
    let stream;
    try {
      // Browsers share a tab's sound only along with its picture.
      stream = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true });
    } catch (error) {
      if (!superseded(choice)) say(refusal('a tab\u2019s sound', error));
      return;
    }
    for (const track of stream.getVideoTracks()) track.stop();
    if (stream.getAudioTracks().length === 0) {
      if (!superseded(choice))
        say('The shared tab gave no sound: choose a tab and tick \u201cShare tab audio\u201d.');
      return;
    }
    await listen(stream, 'shared tab', choice);
  }

  // The picture is as large as the window, in device pixels (at most
  // 3840 x 2160, kept in proportion), so that its black rows stay rows of the
  // screen. A new size keeps the old picture, stretched, until the module
  // draws the next one.
  const largest = { width: 3840, height: 2160 };
  const rate = quivelle.sampleRate;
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

  // m:ss, and h:mm:ss from an hour on.
  function clock(seconds) {
    const whole = Math.floor(seconds);
    const two = (n) => String(n).padStart(2, '0');
    const [hours, minutes] = [Math.floor(whole / 3600), Math.floor(whole / 60) % 60];
    return hours > 0 ? `${hours}:${two(minutes)}:${two(whole % 60)}` : `${minutes}:${two(whole % 60)}`;
  }
  function updateTime() {
    const label = current?.paused() ? 'Play' : 'Pause';
    if (playButton.textContent !== label) playButton.textContent = label;
    if (!current) time.textContent = '0:00 / 0:00';
    else if (current.live) time.textContent = `listening to the ${current.name}`;
    else {
      time.textContent = `${clock(current.position())} / ${clock(current.duration)}`;
      const last = String(Math.floor(current.duration));
      if (seek.max !== last) seek.max = last;
      if (document.activeElement !== seek) seek.value = String(Math.floor(current.position()));
    }
  }

  // How long each of the last display frames took to draw, in ms.
  const drawTimes = [];
  function draw(at) {
    requestAnimationFrame(draw);
    const began = performance.now();
    drawFrame(at);
    drawTimes.push(performance.now() - began);
    if (drawTimes.length > 1200) drawTimes.shift();
  }

  function drawFrame(at) {
    fitPicture();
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
    if (shownSample !== null) {
      let calls = Math.round((sample - shownSample) / quivelle.samplesPerCall);
      if (shownSample + calls * quivelle.samplesPerCall > limit) calls--;
      if (calls < 0 && shownSample - sample < rate / 50) calls = 0;
      sample = shownSample + calls * quivelle.samplesPerCall;
    }
    const held = sample >= quivelle.trackStart();
    if (held && !(current.live && current.paused()) && quivelle.show(sample)) {
      shownSample = sample;
      canvasContext.putImageData(new ImageData(quivelle.pixels(), canvas.width, canvas.height),
        0, 0);
    }
    updateTime();
  }

  function togglePause() {
    if (!current) return;
    current.togglePause();
    updateTime();
  }

  function seekBy(seconds) {
    if (!current || current.live) return;
    current.seekTo(current.position() + seconds);
    updateTime();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((error) => {
      say(`The browser refused full screen: ${error.message}`);
    });
  }

  function savePicture() {
    if (saveButton.disabled) return;
    canvas.toBlob((blob) => {
      if (!blob) {
        say('Cannot save the picture: the browser made no PNG of it.');
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      const stamp = new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
      link.download = `quivelle-${stamp}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  // Esc leaves full screen first; the browser may take that Esc itself and
  // still pass it on just after, which must not stop the song.
  let leftFullscreenAt = -Infinity;
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
  });
  // Stopping is a choice of its own: a file still being read stays unplayed.
  function stopPlaying() {
    choices++;
    stop();
    say('');
  }
  function escape() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (performance.now() - leftFullscreenAt > 500) stopPlaying();
  }

  // Keys as in quivelle play. Typing into a control keeps its own keys, and
  // Space on a button, a checkbox or the file chooser works that control.
  const spaceWorksIt = (target) =>
    target instanceof HTMLButtonElement ||
    (target instanceof HTMLInputElement && target.type !== 'range');
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.target === seek && event.key.startsWith('Arrow')) return;
    if (event.key === ' ' && spaceWorksIt(event.target)) return;
    const actions = {
      ' ': togglePause,
      f: toggleFullscreen,
      F: toggleFullscreen,
      s: savePicture,
      S: savePicture,
      ArrowLeft: () => seekBy(-5),
      ArrowRight: () => seekBy(5),
      q: stopPlaying,
      Q: stopPlaying,
      Escape: escape,
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });

  $('file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) openFile(file);
    event.target.value = '';
  });
  $('demo').addEventListener('click', () => {
    choices++;
    const { left, right } = quivelle.useDemo();
    playSong(left, right, 'demo');
  });
  $('microphone').addEventListener('click', listenToMicrophone);
  $('tab').addEventListener('click', listenToTab);
  playButton.addEventListener('click', togglePause);
  seek.addEventListener('input', () => current?.seekTo(Number(seek.value)));
  $('double-rows').addEventListener('change', (event) => {
    quivelle.setDoubleRows(event.target.checked);
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  saveButton.addEventListener('click', savePicture);
  $('dismiss').addEventListener('click', () => say(''));

  // A song dropped anywhere on the page plays.
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  // Leaving the window, not moving from one element to another within it.
  window.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const [file] = event.dataTransfer?.files ?? [];
    if (file) openFile(file);
  });

  // While a song plays, the controls fade after three seconds untouched.
  // A tap or click where they were, or one that comes while they are still
  // only fading back in (a mouse moved onto them), brings them back and
  // does no more: the button under the pointer was not to be seen.
  const controls = $('controls');
  let idleTimer = 0;
  function touched() {
    document.body.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      if (current && !current.paused() && !document.querySelector('#controls :focus-visible'))
        document.body.classList.add('idle');
    }, 3000);
  }
  let swallowClick = false;
  document.addEventListener('pointerdown', (event) => {
    const box = controls.getBoundingClientRect();
    const onControls = event.clientX >= box.left && event.clientX < box.right &&
      event.clientY >= box.top && event.clientY < box.bottom;
    const hidden = document.body.classList.contains('idle') ||
      parseFloat(getComputedStyle(controls).opacity) < 0.5;
    swallowClick = onControls && hidden;
  }, true);
  document.addEventListener('click', (event) => {
    if (!swallowClick) return;
    swallowClick = false;
    event.preventDefault();
    event.stopPropagation();
  }, true);
  for (const kind of ['pointermove', 'pointerdown', 'keydown', 'focusin'])
    document.addEventListener(kind, touched);

  // A browser may hold sound back until the page is touched.
  for (const kind of ['pointerdown', 'keydown']) document.addEventListener(kind, () => audio?.resume());

  requestAnimationFrame(draw);
  window.Quivelle = {
    trace: quivelle.trace,
    levels: quivelle.levels,
    samples: quivelle.samples,
    start: quivelle.trackStart,
    // The sample of the sound heard now, and that of the picture shown.
    now: () => current?.sample() ?? null,
    // Whether a file chosen is still being read.
    opening: () => opening > 0,
    shown: () => shownSample,
    // The last display frames' drawing times, in ms, oldest first.
    drawTimes: () => drawTimes.slice(),
  };
  return window.Quivelle;
})();
