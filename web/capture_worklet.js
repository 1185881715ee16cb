// Runs on the audio thread: hands the page what its input plays, 512 frames
// at a time (about 11 ms, so that a song's samples reach the page before
// they are heard), both channels (a mono input's one channel twice), with
// the context frame its first sample was played at.
class QuivelleCapture extends AudioWorkletProcessor {
  static size = 512;

  constructor() {
    super();
    this.fresh();
  }

  // What is filled goes now: whole, or cut short where the input paused
  // (an input with nothing to play gives no channels), so that a block's
  // frames are always consecutive.
  send() {
    const left = this.filled === this.left.length ? this.left : this.left.slice(0, this.filled);
    const right = this.filled === this.right.length ? this.right : this.right.slice(0, this.filled);
    this.port.postMessage({ frame: this.frame, left, right }, [left.buffer, right.buffer]);
    this.fresh();
  }

  fresh() {
    this.left = new Float32Array(QuivelleCapture.size);
    this.right = new Float32Array(QuivelleCapture.size);
    this.filled = 0;
  }

  process(inputs) {
    const channels = inputs[0];
    if (this.filled > 0 && (channels.length === 0 || this.frame + this.filled !== currentFrame))
      this.send();
    if (channels.length === 0) return true;
    const left = channels[0];
    const right = channels[1] ?? channels[0];
    for (let i = 0; i < left.length; i++) {
      if (this.filled === 0) this.frame = currentFrame + i;
      this.left[this.filled] = left[i];
      this.right[this.filled] = right[i];
      if (++this.filled === QuivelleCapture.size) this.send();
    }
    return true;
  }
}
registerProcessor('quivelle-capture', QuivelleCapture);
