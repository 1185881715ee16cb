// The shaders of GstAudioVisualizer ("shader", "shade-amount"), for the
// frames quivellevis makes itself: the base class shades only the frames it
// makes, and this element makes its own, on quivelle render's clock.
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
