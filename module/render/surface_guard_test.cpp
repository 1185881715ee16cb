// The module writes exactly the drawn rows' first `width` pixels and nothing
// else: surfaces of exact size with inaccessible pages right before and
// right after them, so that a single stray write crashes the test.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "module/core/module_state.h"
#include "module/render/blit.h"
#include "module/render/frame_driver.h"
#include "module/synth/texture_setup.h"

namespace {

constexpr uint32_t untouched = 0xFFFFFFFF;  // no texture pixel has its top byte set

// `count` pixels that end where an inaccessible page begins, or start where
// one ends.
class GuardedPixels {
  public:
    // Lays out one inaccessible page, the body and another inaccessible page. Only one end of the
    // pixels is sure to touch a guard page, so a caller that wants both ends checked needs one
    // surface of each kind.
    GuardedPixels(size_t count, bool againstEnd) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the bytes up to whole pages, as protection works per page. With 4096-byte pages,
        // 257 pixels take 1028 bytes and one page, and againstEnd starts them 3068 bytes into it.
        const size_t body = (count * 4 + page - 1) / page * page;
        size_ = body + 2 * page;
        base_ = static_cast<uint8_t *>(
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + page + body, page, PROT_NONE);
        data = reinterpret_cast<uint32_t *>(againstEnd ? base_ + page + body - count * 4
                                                       : base_ + page);
        std::fill(data, data + count, untouched);
    }
    // size_ includes both guard pages, so this releases the whole mapping.
    ~GuardedPixels() { munmap(base_, size_); }

    uint32_t *data;

  private:
    uint8_t *base_;
    size_t size_;
};

enum class Writer { plainBlit, avx2Blit, renderFrame };

void draw(Writer writer, uint32_t *origin, int width, int height, int pitch) {
    // Built once and zeroed first, so that fields other than the levels are defined too. Levels of
    // 200 make every stage work: a channel's high sum 50800 >> 9 adds 99 degrees and its low sum
    // 400 >> 2 gives amplitude 100.
    static FrameData frame = [] {
        FrameData made;
        std::memset(&made, 0, sizeof made);
        std::memset(made.bandLevels, 200, sizeof made.bandLevels);
        return made;
    }();
    switch (writer) {
        case Writer::plainBlit:
            return blitToSurface(simdPlain, origin, &moduleState.sourceTexture, width, height,
                                 pitch);
        // The blit writers name their form outright, so each is tested whichever form renderFrame
        // would pick.
        case Writer::avx2Blit:
            return blitToSurface(simdAvx2, origin, &moduleState.sourceTexture, width, height,
                                 pitch);
        case Writer::renderFrame:
            renderFrame(origin, width, height, pitch, &frame);
            return;
    }
}

class SurfaceGuard : public testing::TestWithParam<Writer> {
  protected:
    void SetUp() override {
        // Must come before any drawing, because the AVX2 form would execute instructions this
        // processor lacks.
        if (GetParam() == Writer::avx2Blit && !simdFormAvailable(simdAvx2))
            GTEST_SKIP() << "this processor lacks the avx2 form";
        initialize();
    }
};

TEST_P(SurfaceGuard, WritesOnlyTheDrawnRowsWithinWidth) {
    // Of these only 256 and 640 are multiples of eight, so the others leave a remainder at the end
    // of a row for a writer that takes eight pixels at once.
    const int widths[] = {1, 2, 3, 7, 255, 256, 257, 640, 1921, 4097};
    const int heights[] = {1, 2, 3, 4, 5, 480};
    for (const int width : widths) {
        for (const int height : heights) {
            // Pitch counts pixels, and a negative one puts later rows at lower addresses. The
            // wider pitches leave gaps of 3 or 5 pixels between rows that must stay untouched.
            for (const int pitch : {width, -width, width + 3, -(width + 5)}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " pitch " << pitch);
                // The drawn rows span [low, high) pixels from row 0's start.
                const int lastDrawn = (height - 1) & ~1;
                // For width 7, height 5 and pitch -12 the last drawn row is 4, so low is -48, high
                // is 7 and the surface has 55 pixels.
                const ptrdiff_t low =
                    std::min<ptrdiff_t>(0, static_cast<ptrdiff_t>(lastDrawn) * pitch);
                const ptrdiff_t high =
                    std::max<ptrdiff_t>(width, static_cast<ptrdiff_t>(lastDrawn) * pitch + width);
                std::vector<bool> expected(static_cast<size_t>(high - low));
                // Odd rows and the gaps stay false in the map, so a write there counts as an
                // error.
                for (int row = 0; row < height; row += 2)
                    for (int column = 0; column < width; column++)
                        expected[static_cast<size_t>(static_cast<ptrdiff_t>(row) * pitch + column -
                                                     low)] = true;
                // Each placement puts a different end of the span right against a guard page.
                for (const bool againstEnd : {true, false}) {
                    GuardedPixels surface(expected.size(), againstEnd);
                    // low is zero or negative, so this points at row 0, which lies 48 pixels into
                    // the surface in the example above.
                    draw(GetParam(), surface.data - low, width, height, pitch);
                    size_t wrong = 0;
                    // Counts both a drawn pixel that was missed and a stray write inside the span;
                    // the guard pages catch strays outside it.
                    for (size_t i = 0; i < expected.size(); i++)
                        wrong += (surface.data[i] != untouched) != expected[i];
                    ASSERT_EQ(wrong, 0u);
                }
            }
        }
    }
}

// Supplies the suffix of each test's name, which GoogleTest requires to be unique.
std::string writerName(const testing::TestParamInfo<Writer> &info) {
    switch (info.param) {
        case Writer::plainBlit:
            return "plainBlit";
        case Writer::avx2Blit:
            return "avx2Blit";
        case Writer::renderFrame:
            return "renderFrame";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Writers, SurfaceGuard,
                         testing::Values(Writer::plainBlit, Writer::avx2Blit, Writer::renderFrame),
                         writerName);

}  // namespace
