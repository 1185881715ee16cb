// The page: sources of sound (a file, the demo, the microphone, a shared
// tab), the controls, and the loop that shows the picture of the sound
// being heard.
//
// Timing: the module's clock is the engine's, 60 calls a second of song
// time. Each display frame asks it for the moment being heard, which for a
// song is the audio clock (the output's own timestamp, so the speakers'
// latency is allowed for, run on between the output's steps by the page's
// own clock against which it was taken) and for a live source the samples
// captured so far. A display at any refresh rate therefore shows the same
// pictures at the same moments, one call a frame at 60 Hz; a frame that
// falls between two calls keeps the last.
//
// window.QuivelleReady resolves to the interface for tests and checks, which
// is window.Quivelle once the page has started:
// trace() and levels() as QuivelleCore documents them; samples(), the track
// the page decoded, as {left, right}; now() and shown(), the sample being
// heard and the one whose picture is shown (null before any sound);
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
  // clock does, which the stamp was taken against. `at` is the display
  // frame's time, so that every frame is placed alike.
  function audioNow(at = performance.now()) {
    const stamp = audio.getOutputTimestamp?.();
    if (stamp && stamp.contextTime > 0) {
      const since = audio.state === 'running' ? (at - stamp.performanceTime) / 1000 : 0;
      return stamp.contextTime + Math.max(0, since);
    }
    return Math.max(0, audio.currentTime - (audio.outputLatency || 0) - audio.baseLatency);
  }

  // What plays now: null, a song, or a live source.
  let current = null;
  let shownSample = null; // the moment of the picture last drawn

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
    seek.max = String(Math.floor(buffer.duration));
    seek.disabled = false;
    started();
  }

  // A live source: its samples as they are captured, the latest seconds
  // kept; the picture shows the newest.
  let workletLoaded = null; // a processor is registered once a context
  async function listen(stream, name) {
    const context = audioContext();
    try {
      await context.resume();
      // A data: URL, not a blob: one: a page opened from the file system has
      // no origin, and Chromium refuses its blob: worklets.
      workletLoaded ??= context.audioWorklet.addModule(
        `data:text/javascript;charset=utf-8,${encodeURIComponent(QUIVELLE_WORKLET)}`);
      await workletLoaded;
    } catch (error) {
      workletLoaded = null;
      for (const track of stream.getTracks()) track.stop();
      say(`Cannot listen to the ${name}: ${error.message}`);
      return;
    }
    stop();
    const input = context.createMediaStreamSource(stream);
    const capture = new AudioWorkletNode(context, 'quivelle-capture', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
    // Its output is silent; connected, the graph keeps pulling it.
    input.connect(capture).connect(context.destination);
    quivelle.setTrack(new Float32Array(0), new Float32Array(0));
    quivelle.restart(0);
    capture.port.onmessage = ({ data }) => {
      quivelle.appendSamples(data.left, data.right);
      quivelle.forgetBefore(quivelle.trackEnd() - 10 * quivelle.sampleRate);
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

  // Stereo from whatever the browser decoded: mono doubled, more channels
  // mixed down by the Web Audio rules for speakers.
  async function stereoOf(buffer) {
    if (buffer.numberOfChannels === 1)
      return { left: buffer.getChannelData(0), right: buffer.getChannelData(0) };
    if (buffer.numberOfChannels > 2) {
      const mix = new OfflineAudioContext(2, buffer.length, buffer.sampleRate);
      const node = mix.createBufferSource();
      node.buffer = buffer;
      node.connect(mix.destination);
      node.start();
      buffer = await mix.startRendering();
    }
    return { left: buffer.getChannelData(0), right: buffer.getChannelData(1) };
  }

  async function openFile(file) {
    say(`Reading ${file.name}\u2026`);
    let decoded;
    try {
      decoded = await audioContext().decodeAudioData(await file.arrayBuffer());
    } catch (error) {
      say(`Cannot play ${file.name}: this browser cannot decode it as audio` +
        (error?.message ? ` (${error.message})` : '') + '.');
      return;
    }
    if (decoded.length === 0) {
      say(`Cannot play ${file.name}: it holds no sound.`);
      return;
    }
    const { left, right } = await stereoOf(decoded);
    playSong(left, right, file.name);
  }

  function refusal(what, error) {
    if (error?.name === 'NotAllowedError')
      return `The browser refused ${what}: allow it in the site's permissions and try again.`;
    if (error?.name === 'NotFoundError') return `Cannot listen to ${what}: the browser found none.`;
    return `Cannot listen to ${what}: ${error?.message ?? error}`;
  }

  async function listenToMicrophone() {
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
    } catch (error) {
      say(refusal('the microphone', error));
      return;
    }
    await listen(stream, 'microphone');
  }

  async function listenToTab() {
    let stream;
    try {
      // Browsers share a tab's sound only along with its picture.
      stream = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true });
    } catch (error) {
      say(refusal('a tab\u2019s sound', error));
      return;
    }
    for (const track of stream.getVideoTracks()) track.stop();
    if (stream.getAudioTracks().length === 0) {
      say('The shared tab gave no sound: choose a tab and tick \u201cShare tab audio\u201d.');
      return;
    }
    await listen(stream, 'shared tab');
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

  function clock(seconds) {
    const whole = Math.floor(seconds);
    const minutes = Math.floor(whole / 60);
    return `${minutes}:${String(whole % 60).padStart(2, '0')}`;
  }
  function updateTime() {
    const label = current?.paused() ? 'Play' : 'Pause';
    if (playButton.textContent !== label) playButton.textContent = label;
    if (!current) time.textContent = '0:00 / 0:00';
    else if (current.live) time.textContent = `listening to the ${current.name}`;
    else {
      time.textContent = `${clock(current.position())} / ${clock(current.duration)}`;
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
    // A paused song still follows a seek; a paused live source stands. A new
    // output stamp may land a little before where the last one was run on
    // to: the picture does not step back for that.
    let sample = current.sample(at);
    if (shownSample !== null && sample < shownSample && shownSample - sample < rate / 50)
      sample = shownSample;
    if (!(current.live && current.paused()) && quivelle.show(sample)) {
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
  function escape() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (performance.now() - leftFullscreenAt > 500) stop();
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
      q: stop,
      Q: stop,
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
    // The sample of the sound heard now, and that of the picture shown.
    now: () => current?.sample() ?? null,
    shown: () => shownSample,
    // The last display frames' drawing times, in ms, oldest first.
    drawTimes: () => drawTimes.slice(),
  };
  return window.Quivelle;
})();
