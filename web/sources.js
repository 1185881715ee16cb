// What the page can play, each chosen by the user: a file (streamed), the
// demo (held whole), the microphone or a tab's sound (live).
//
//   const sources = makeSources(quivelle, clock, page);
//   sources.openFile(file), sources.playDemo(), sources.listenToMicrophone(),
//   sources.listenToTab(), sources.opening() (whether a file is being read)
//
// `page` is what the page lends them: choose() numbers a new choice,
// superseded(choice) says a later one came, say(text) tells the banner,
// changed() that the state shown has changed, and play(make, seekable)
// stops what plays and plays the source make() returns. A choice that has
// to wait (a file being read, a permission asked) goes on only if no later
// choice came meanwhile, so that the last one made wins.
'use strict';

function makeSources(quivelle, clock, page) {
  const captureNode = makeCaptureNodes();
  const { say, superseded } = page;

  let opening = 0; // files being read
  async function openFile(file) {
    opening++;
    try {
      await readFile(file, page.choose());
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
      // The browser's own words are for whoever debugs it, not the banner.
      if (error?.message) console.warn(`${file.name}: ${error.message}`);
      if (!superseded(choice))
        say(`Cannot play ${file.name}: this browser cannot decode it as audio.`);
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
    const context = clock.context();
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
    page.play(() => streamedSong(quivelle, clock,
      { element, capture, name: file.name, drop, say, changed: page.changed }), true);
  }

  function playDemo() {
    page.choose();
    const { left, right } = quivelle.useDemo();
    page.play(() => heldSong(quivelle, clock, left, right, 'demo'), true);
  }

  async function listen(stream, name, choice) {
    const context = clock.context();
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
    page.play(() => liveSource(quivelle, stream, context.createMediaStreamSource(stream),
      capture, name), false);
  }

  function refusal(what, error) {
    if (error?.name === 'NotAllowedError')
      return `The browser refused ${what}: allow it in the site's permissions and try again.`;
    if (error?.name === 'NotFoundError') return `Cannot listen to ${what}: the browser found none.`;
    return `Cannot listen to ${what}: ${error?.message ?? error}`;
  }

  async function listenToMicrophone() {
    const choice = page.choose();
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
    const choice = page.choose();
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

  return { openFile, playDemo, listenToMicrophone, listenToTab, opening: () => opening > 0 };
}
