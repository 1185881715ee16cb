// quivellevis: the visualization as a GStreamer element, a GstAudioVisualizer
// whose pictures are exactly those quivelle render draws.
//
// Sink: 48 kHz stereo F32LE, interleaved (audioconvert and audioresample
// upstream convert anything else). Source: BGRx video, the module's own
// pixels, at the size and rate negotiated downstream (the base class's
// defaults when downstream leaves them open).
//
// Frames follow stream time, not the buffers that arrive: frame k shows the
// moment k / fps of the stream, and is pushed once the audio has reached
// the middle of its frame period, the same rule by which quivelle render
// decides its frames. So the pictures and their number depend on the audio
// alone, whatever sizes its buffers come in.
//
// Properties: "module" (the QuivelleVis.svp to load; by default the one
// installed with the plugin) and "double-rows" (the odd rows copy the row
// above instead of staying black). The module keeps its state in static
// storage, so one process runs one quivellevis at a time; a second one
// fails to start with an error that says so.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GType quivelle_vis_get_type(void);

G_END_DECLS
