// Runs on the audio thread: hands the page each 2048 frames of the live
// source's raw samples, both channels (a mono source's one channel twice),
// as they arrive.
class QuivelleCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(2048);
    this.right = new Float32Array(2048);
    this.filled = 0;
  }

  process(inputs) {
    const channels = inputs[0];
    if (channels.length === 0) return true;
    const left = channels[0];
    const right = channels[1] ?? channels[0];
    for (let i = 0; i < left.length; i++) {
      this.left[this.filled] = left[i];
      this.right[this.filled] = right[i];
      if (++this.filled === this.left.length) {
        this.port.postMessage({ left: this.left, right: this.right },
          [this.left.buffer, this.right.buffer]);
        this.left = new Float32Array(2048);
        this.right = new Float32Array(2048);
        this.filled = 0;
      }
    }
    return true;
  }
}
registerProcessor('quivelle-capture', QuivelleCapture);
