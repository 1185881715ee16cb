// The shaders of GStreamer's stock visualizations (GstAudioVisualizer's
// "shader", "shade-amount"), for quivellevis's frames, which it makes on
// quivelle render's clock rather than that base class's.
//
// shadeFrame() writes into `to` the picture `from`, each channel darkened
// by the matching byte of `amount` (0x00RRGGBB, stopping at black) and,
// for the moving shaders, moved by one pixel: up, down, left or right, the
// halves away from the middle (out) or towards it (in), the upper and
// lower halves for "horiz", the left and right ones for "vert". Black comes
// in where the picture moved away. Both pictures are BGRx, `width` x
// `height`, rows `stride` bytes apart; SHADER_NONE leaves `to` as it is.
#pragma once

#include <gst/pbutils/gstaudiovisualizer.h>

#include <cstdint>

void shadeFrame(GstAudioVisualizerShader shader, uint32_t amount, const uint8_t *from, uint8_t *to,
                int width, int height, int stride);
