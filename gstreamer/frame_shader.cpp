#include "gstreamer/frame_shader.h"

#include <cstring>

namespace {

// Where a picture moves: a row's pixels come from `fromRow`, or none (-1:
// black, beyond the picture or, for "horiz", beyond the row's own half),
// each shifted by `dx` pixels, for the left half and the right half.
struct Move {
    int fromRow;
    int dxLeft;
    int dxRight;
};

Move moveOf(GstAudioVisualizerShader shader, int row, int height) {
    const bool upper = row < height / 2;
    // A row of the half that keeps to itself, or none.
    const auto within = [&](int from) { return (from < height / 2) == upper ? from : -1; };
    Move move{row, 0, 0};
    switch (shader) {
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_UP:
            move.fromRow = row + 1;
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_DOWN:
            move.fromRow = row - 1;
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_LEFT:
            move = {row, 1, 1};
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_RIGHT:
            move = {row, -1, -1};
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_HORIZ_OUT:
            move.fromRow = within(upper ? row + 1 : row - 1);
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_HORIZ_IN:
            move.fromRow = within(upper ? row - 1 : row + 1);
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_VERT_OUT:
            move = {row, 1, -1};
            break;
        case GST_AUDIO_VISUALIZER_SHADER_FADE_AND_MOVE_VERT_IN:
            move = {row, -1, 1};
            break;
        default:
            break;
    }
    if (move.fromRow >= height) move.fromRow = -1;
    return move;
}

inline uint8_t darker(uint8_t value, uint8_t by) {
    return value > by ? static_cast<uint8_t>(value - by) : 0;
}

// One row: pixel x of `to` is pixel x + dx of `from`, darkened; black where
// that lies outside [begin, end).
void shadeRow(const uint8_t *from, uint8_t *to, int begin, int end, int dx, const uint8_t by[4]) {
    for (int x = begin; x < end; x++) {
        const int source = x + dx;
        uint8_t *pixel = to + 4 * x;
        if (source < begin || source >= end) {
            std::memset(pixel, 0, 4);
            continue;
        }
        const uint8_t *in = from + 4 * source;
        for (int channel = 0; channel < 4; channel++)
            pixel[channel] = darker(in[channel], by[channel]);
    }
}

}  // namespace

void shadeFrame(GstAudioVisualizerShader shader, uint32_t amount, const uint8_t *from, uint8_t *to,
                int width, int height, int stride) {
    if (shader == GST_AUDIO_VISUALIZER_SHADER_NONE) return;
    // BGRx in memory: blue, green, red, and the unused byte, left alone.
    const uint8_t by[4] = {static_cast<uint8_t>(amount), static_cast<uint8_t>(amount >> 8),
                           static_cast<uint8_t>(amount >> 16), 0};
    // The "vert" shaders move the left and right halves apart or together,
    // each within itself.
    const int middle = width / 2;
    for (int row = 0; row < height; row++) {
        const Move move = moveOf(shader, row, height);
        uint8_t *out = to + static_cast<ptrdiff_t>(row) * stride;
        if (move.fromRow < 0) {
            std::memset(out, 0, static_cast<size_t>(width) * 4);
            continue;
        }
        const uint8_t *in = from + static_cast<ptrdiff_t>(move.fromRow) * stride;
        if (move.dxLeft == move.dxRight) {
            shadeRow(in, out, 0, width, move.dxLeft, by);
        } else {
            shadeRow(in, out, 0, middle, move.dxLeft, by);
            shadeRow(in, out, middle, width, move.dxRight, by);
        }
    }
}
