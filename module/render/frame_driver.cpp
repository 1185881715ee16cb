/*
 * Turns band levels into one drawn frame. Each stage reads the image the stage before it wrote,
 * from rotation through warp to surface, so their order is fixed. The spin angle stays in
 * moduleState and builds up from frame to frame.
 */
#include "module/render/frame_driver.h"

#include "module/core/module_state.h"
#include "module/render/blit.h"
#include "module/render/rotate.h"
#include "module/render/warp.h"

struct ChannelSums {
    int32_t lowSum;
    int32_t highSum;
};

// The high sum is at most 254 * 255 = 64,770, so a channel adds at most 126 degrees a frame.
static ChannelSums sumChannel(const uint8_t *levels) {
    ChannelSums sums = {levels[0] + levels[1], 0};
    for (int32_t k = 2; k < 256; k++)
        sums.highSum += levels[k];
    return sums;
}

int32_t QV_CALL renderFrame(uint32_t *pixels, int32_t width, int32_t height, int32_t pitch,
                            const FrameData *frameData) {
    const ChannelSums left = sumChannel(frameData->bandLevels[0]);
    const ChannelSums right = sumChannel(frameData->bandLevels[1]);
    // Each channel is shifted on its own: two high sums of 511 add nothing.
    moduleState.spinDegrees += (left.highSum >> 9) + (right.highSum >> 9);
    const SimdForm form = bestSimdForm();
    rotateImage(form, &moduleState.rotatedImage, &moduleState.sourceTexture,
                moduleState.spinDegrees * DEGREE_TO_RADIAN);
    warpImage(form, &moduleState.warpedImage, &moduleState.rotatedImage, moduleState.waveTable,
              left.lowSum >> 2, right.lowSum >> 2);
    blitToSurface(form, pixels, &moduleState.warpedImage, width, height, pitch);
    return 1;
}
