// quivellevis: the visualization as a GStreamer element, a GstAudioVisualizer
// whose pictures are exactly those quivelle render draws.
//
// Sink: any sample format (S16LE, S24_32LE, F32LE, ...), mono or stereo,
// interleaved or planar, at 8 to 192 kHz, which
// GStreamer's audio converter and resampler make 48 kHz stereo F32LE inside;
// sound that is that already reaches the analysis untouched. Source: BGRx video, the module's own
// pixels, at the size and rate negotiated downstream (the base class's
// defaults when downstream leaves them open).
//
// Frames follow running time, not the buffers that arrive: frame k shows
// the moment k / fps of the stream's running time (so that songs played
// back to back, gaplessly, go on as one), and is pushed once the audio has reached
// the middle of its frame period, the same rule by which quivelle render
// decides its frames. So the pictures and their number depend on the audio
// alone, whatever sizes its buffers come in.
//
// Properties: "module" (the QuivelleVis.svp to load; by default the one
// installed with the plugin; changes only in NULL or READY), "double-rows"
// (the odd rows copy the row above instead of staying black; changes at the
// next picture, also while playing), and the base class's "shader" and
// "shade-amount" (default none: each new picture is drawn over the last
// one, shaded, which then shows in the rows the module leaves). Each element
// loads a copy of the module of its own (engine/private_module.h), so a
// pipeline holds as many as it likes, each with its own spin.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GType quivelle_vis_get_type(void);

G_END_DECLS
