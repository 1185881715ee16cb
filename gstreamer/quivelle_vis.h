// quivelle (and its old name quivellevis): the visualization as a
// GStreamer element, one sound pad in and one video pad out, whose pictures
// are exactly those quivelle render draws.
//
// Sink: any sample format (S16LE, S24_32LE, F32LE, ...), mono or stereo,
// interleaved or planar, at 8 to 192 kHz, which
// GStreamer's audio converter and resampler make 48 kHz stereo F32LE inside;
// sound that is that already reaches the analysis untouched. Source: BGRx video, the module's own
// pixels, at the size and rate negotiated downstream, renegotiated when
// downstream asks. Where downstream leaves the size open (a player that
// scales the picture to its window), 1280x720: the black rows stay rows
// when scaled to a screen, where the stock visualizations' 320x200 becomes
// thick blurred stripes. Where it leaves the rate open, 25 fps, as theirs.
//
// Frames follow running time, not the buffers that arrive: frame k shows
// the moment k / fps of the stream's running time (so that songs played
// back to back, gaplessly, go on as one), and is pushed once the audio has reached
// the middle of its frame period, the same rule by which quivelle render
// decides its frames. So the pictures and their number depend on the audio
// alone, whatever sizes its buffers come in. Frames that downstream's QoS
// says come too late are drawn (each call moves the module on) but not
// sent, and a QoS message says so; the latency it adds is half a frame.
//
// Properties: "module" (the QuivelleVis.svp to load; by default the one
// installed with the plugin; changes only in NULL or READY), "double-rows"
// (the odd rows copy the row above instead of staying black; changes at the
// next picture, also while playing), and "shader" and "shade-amount", the
// shaders of GStreamer's stock visualizations (default none: each new
// picture is drawn over the last one, shaded, which then shows in the rows
// the module leaves; they too change at the next picture). Each element
// loads a copy of the module of its own (engine/private_module.h), so a
// pipeline holds as many as it likes, each with its own spin.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GType quivelle_vis_get_type(void);
// The same element under the name pipelines used before, kept out of the
// players' lists of visualizations (its class is not "Visualization").
GType quivelle_vis_legacy_get_type(void);

G_END_DECLS
