// The capture worklet (capture_worklet.js) as a node of a context, which
// hands the page what passes through it.
//
//   const captureNode = makeCaptureNodes();
//   await captureNode(context)   a new AudioWorkletNode, connected
//
// The worklet is registered once a context: from a data: URL, not a blob:
// one, as a page opened from the file system has no origin, and Chromium
// refuses its blob: worklets. Its input is mixed to stereo by the rules for
// speakers (mono doubled, surround mixed down); its output is silent, and
// connected, so that the graph keeps pulling it.
'use strict';

function makeCaptureNodes() {
  let workletLoaded = null;
  return async (context) => {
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
  };
}
