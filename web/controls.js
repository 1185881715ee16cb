// The page's controls: the toolbar's buttons, the position slider and the
// time, the keys (as in quivelle play), a song dropped on the page, and
// the toolbar fading while a song plays untouched.
//
//   const controls = makeControls(quivelle, canvas, sources, page);
//   controls.updateTime()   shows the state of what plays now
//   controls.started(seekable), controls.stopped()
//
// `sources` is makeSources()'s; `page` lends current() (the source playing,
// or null), stopPlaying() and say(text).
'use strict';

function makeControls(quivelle, canvas, sources, page) {
  const $ = (id) => document.getElementById(id);
  const saveButton = $('save');
  const playButton = $('play');
  const seek = $('seek');
  const time = $('time');
  const { say } = page;

  // m:ss, and h:mm:ss from an hour on.
  function clock(seconds) {
    const whole = Math.floor(seconds);
    const two = (n) => String(n).padStart(2, '0');
    const [hours, minutes] = [Math.floor(whole / 3600), Math.floor(whole / 60) % 60];
    return hours > 0 ? `${hours}:${two(minutes)}:${two(whole % 60)}` : `${minutes}:${two(whole % 60)}`;
  }
  // The slider follows the song at all times but while a finger or the
  // mouse drags it.
  let dragging = false;
  seek.addEventListener('pointerdown', () => { dragging = true; });
  for (const kind of ['pointerup', 'pointercancel'])
    window.addEventListener(kind, () => { dragging = false; });

  // Each button says what pressing it does now.
  function updateTime() {
    const current = page.current();
    const label = !current || current.paused() ? 'Play' : 'Pause';
    if (playButton.textContent !== label) playButton.textContent = label;
    if (!current) time.textContent = '0:00 / 0:00';
    else if (current.live) time.textContent = `listening to the ${current.name}`;
    else {
      time.textContent = `${clock(current.position())} / ${clock(current.duration)}`;
      const last = String(Math.floor(current.duration));
      if (seek.max !== last) seek.max = last;
      if (!dragging) seek.value = String(Math.floor(current.position()));
    }
  }

  function togglePause() {
    const current = page.current();
    if (!current) return;
    current.togglePause();
    updateTime();
  }

  function seekBy(seconds) {
    const current = page.current();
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
  const fullscreenButton = $('fullscreen');
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
    fullscreenButton.textContent = document.fullscreenElement ? 'Exit full screen' : 'Full screen';
  });
  function escape() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (performance.now() - leftFullscreenAt > 500) page.stopPlaying();
  }

  // Typing into a control keeps its own keys, and Space on a button, a
  // checkbox or the file chooser works that control.
  const spaceWorksIt = (target) =>
    target instanceof HTMLButtonElement ||
    (target instanceof HTMLInputElement && target.type !== 'range');
  const actions = {
    ' ': togglePause,
    f: toggleFullscreen,
    F: toggleFullscreen,
    s: savePicture,
    S: savePicture,
    ArrowLeft: () => seekBy(-5),
    ArrowRight: () => seekBy(5),
    q: page.stopPlaying,
    Q: page.stopPlaying,
    Escape: escape,
  };
  // On the position slider, as its own keys go: up and down too.
  const sliderActions = { ArrowDown: () => seekBy(-5), ArrowUp: () => seekBy(5) };
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === ' ' && spaceWorksIt(event.target)) return;
    const action = actions[event.key] ?? (event.target === seek ? sliderActions[event.key] : null);
    if (!action) return;
    // The slider's own step (1 s) gives way to the page's 5 s.
    event.preventDefault();
    action();
  });

  $('file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) sources.openFile(file);
    event.target.value = '';
  });
  $('demo').addEventListener('click', sources.playDemo);
  $('microphone').addEventListener('click', sources.listenToMicrophone);
  $('tab').addEventListener('click', sources.listenToTab);
  playButton.addEventListener('click', togglePause);
  seek.addEventListener('input', () => page.current()?.seekTo(Number(seek.value)));
  $('double-rows').addEventListener('change', (event) => {
    quivelle.setDoubleRows(event.target.checked);
  });
  fullscreenButton.addEventListener('click', toggleFullscreen);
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
    if (file) sources.openFile(file);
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
      const current = page.current();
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

  return {
    updateTime,
    // Playing: the buttons work, and the controls fade once the song has
    // played a while untouched.
    started(seekable) {
      document.body.classList.add('playing');
      playButton.disabled = saveButton.disabled = false;
      seek.disabled = !seekable;
      // Focus leaves the control that chose the song (the file chooser, which
      // Space would open again) for the one Space plays and pauses with.
      if (document.activeElement !== seek) playButton.focus({ preventScroll: true });
      touched();
    },
    // Stopped, the controls are as they were at first: the slider at its
    // start, nothing to save.
    stopped() {
      document.body.classList.remove('playing', 'idle');
      playButton.disabled = seek.disabled = saveButton.disabled = true;
      playButton.textContent = 'Play';
      seek.max = seek.value = '0';
      updateTime();
    },
  };
}
