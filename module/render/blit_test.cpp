/*
 * Draws an image whose pixels hold their own coordinates, so each surface pixel tells which source
 * column and row it came from. BlitSurface fills a buffer with a marker, draws into it on
 * construction and then answers questions about the result. It takes the form from testedForm,
 * which the fixture sets before each test body, so the form must be in place before a surface is
 * built. Tables of worked positions pin the mapping down, and the other forms are then compared
 * with the plain one.
 */
#include "module/render/blit.h"

#include <gtest/gtest.h>

#include <vector>

#include "test/form_cases.h"
#include "test/simd_forms.h"
#include "test/test_images.h"

namespace {

// Coordinate pixels are row * 256 + column, below 65,536, so none can be mistaken for this marker.
constexpr uint32_t untouched = 0xDEADBEEF;

// A surface of height rows x |pitch| pixels in one buffer, handed over at its
// last row when the pitch is negative.
// Every test runs on each form of the blit this machine can run.
SimdForm testedForm = simdPlain;

// origin points into buffer. The unique_ptr member rules out copies, which would leave origin
// pointing into another object's buffer.
struct BlitSurface {
    BlitSurface(int width, int height, int pitch) : width(width), height(height), pitch(pitch) {
        const int rowPixels = pitch < 0 ? -pitch : pitch;
        buffer.assign(static_cast<size_t>(height > 0 ? height : 0) * rowPixels, untouched);
        // Row 0 is the last row in memory when the pitch is negative: 480 rows at pitch -640 start
        // at 479 * 640 = 306,560, and row 479 then lands on index 0.
        origin = buffer.data() + (pitch < 0 && height > 0 ? (height - 1) * rowPixels : 0);
        blitToSurface(testedForm, origin, source.get(), width, height, pitch);
    }
    uint32_t at(int column, int row) const {
        return origin[static_cast<ptrdiff_t>(row) * pitch + column];
    }
    int sourceColumn(int column, int row = 0) const { return at(column, row) & 255; }
    int sourceRow(int row) const { return at(0, row) >> 8; }

    // Only rows 0, 2, 4, ... and only their first `width` pixels change.
    void expectOnlyEvenRowsWritten() const {
        // Walks the full pitch, not just the width, so writes into the padding after a row are
        // caught too.
        const int rowPixels = pitch < 0 ? -pitch : pitch;
        int wrong = 0;
        for (int row = 0; row < height; row++)
            for (int column = 0; column < rowPixels; column++) {
                const bool written = row % 2 == 0 && column < width;
                // wrong++ runs only on a mismatch: all of them are counted, but only the first
                // five are printed.
                if ((at(column, row) != untouched) != written && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << column << ", " << row << ")";
            }
        EXPECT_EQ(wrong, 0);
    }

    std::unique_ptr<Image256> source = coordinateImage();
    int width, height, pitch;
    std::vector<uint32_t> buffer;
    uint32_t *origin;
};

class BlitToSurface : public SimdFormTest {
  protected:
    void SetUp() override {
        SimdFormTest::SetUp();
        testedForm = GetParam();
    }
};

TEST_P(BlitToSurface, WritesOnlyEvenRowsWithinWidth) {
    const int sizes[][3] = {{1, 1, 1},       {4, 2, 4},        {3, 3, 5},       {256, 200, 256},
                            {256, 201, 300}, {640, 480, -640}, {1280, 5, 1280}, {7, 9, -9}};
    for (const auto &[width, height, pitch] : sizes) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " pitch " << pitch);
        BlitSurface(width, height, pitch).expectOnlyEvenRowsWritten();
    }
}

// The step is 262,144 / height, rounded down. For height 3 it is 87,381, so row 2 shows 174,762 >>
// 10 = 170; for height 200 it is 1310, so row 198 shows 259,380 >> 10 = 253.
TEST_P(BlitToSurface, RowMappingOfTheFullHeight) {
    const struct {
        int height, row, sourceRow;
    } cases[] = {
        {1, 0, 0},       {2, 0, 0},       {3, 0, 0},       {3, 2, 170},     {200, 198, 253},
        {201, 200, 254}, {480, 478, 254}, {256, 100, 100}, {256, 254, 254},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlitSurface(1, c.height, 1).sourceRow(c.row), c.sourceRow)
            << "height " << c.height << " row " << c.row;
}

// At width 640 the step is 409: column 2 gives 818 >> 10 = 0 and column 3 gives 1227 >> 10 = 1,
// the first change of source column.
TEST_P(BlitToSurface, ColumnMappingOfTheWidth) {
    const struct {
        int width, column, sourceColumn;
    } cases[] = {
        {1, 0, 0},         {640, 0, 0},       {640, 2, 0},   {640, 3, 1},
        {640, 5, 1},       {640, 6, 2},       {640, 7, 2},   {640, 639, 255},
        {1280, 1279, 254}, {1920, 1919, 254}, {256, 77, 77},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlitSurface(c.width, 1, c.width).sourceColumn(c.column), c.sourceColumn)
            << "width " << c.width << " column " << c.column;
}

// The fraction dropped from the step adds up across the row. At 1280 the step is 204 instead of
// 204.8, so the last column reaches 1279 * 204 = 260,916, short of the 261,120 where source column
// 255 begins.
TEST_P(BlitToSurface, WideSurfacesNeverReachTheLastSourceColumn) {
    for (int width : {1280, 1920}) {
        const BlitSurface surface(width, 1, width);
        for (int column = 0; column < width; column++)
            ASSERT_NE(surface.sourceColumn(column), 255) << width << " " << column;
    }
}

// At 256 the step is exactly 1024, so every index maps to itself.
TEST_P(BlitToSurface, SquareSurfaceIsTheImageOnEvenRows) {
    const BlitSurface surface(256, 256, 256);
    for (int row = 0; row < 256; row += 2)
        for (int column = 0; column < 256; column++)
            ASSERT_EQ(surface.at(column, row), coordinateOf(column, row));
}

TEST_P(BlitToSurface, NegativePitchRunsDownInMemory) {
    const BlitSurface surface(640, 480, -640);
    EXPECT_EQ(surface.origin[-1280] >> 8, 2u * 546 >> 10);             // row 2
    EXPECT_EQ(surface.origin[-305920], coordinateOf(0, 254));          // row 478
    EXPECT_EQ(surface.origin[-305920 + 639], coordinateOf(255, 254));  // its last column
    EXPECT_EQ(surface.origin[-305920 - 1], untouched);                 // row 477 ends there
}

// The middle of the buffer is handed over, so stray writes on either side would show. The sizes
// must be turned away before the steps are computed, since those divide by width and height.
TEST_P(BlitToSurface, NothingDrawnWithoutPositiveSize) {
    const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}, {INT32_MIN, 2}};
    for (const auto &[width, height] : sizes) {
        std::vector<uint32_t> buffer(64, untouched);
        auto source = coordinateImage();
        blitToSurface(testedForm, buffer.data() + 32, source.get(), width, height, 4);
        EXPECT_EQ(buffer, std::vector<uint32_t>(64, untouched)) << width << "x" << height;
    }
}

// The forms must agree on every size, including the awkward ones.
TEST_P(BlitToSurface, AgreesWithThePlainForm) {
    if (GetParam() == simdPlain) GTEST_SKIP() << "the plain form is the reference";
    for (const auto &[width, height, pitch] : formSurfaces) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " pitch " << pitch);
        // Set again on each pass, because the plain surface below leaves testedForm at simdPlain.
        testedForm = GetParam();
        const BlitSurface tested(width, height, pitch);
        testedForm = simdPlain;
        const BlitSurface plain(width, height, pitch);
        // Whole buffers are compared, so odd rows and padding must agree as well.
        EXPECT_EQ(tested.buffer, plain.buffer);
        tested.expectOnlyEvenRowsWritten();
    }
}

// Past 262,144 pixels the column step truncates to 0: every column shows
// source column 0, in every form (the plain one once divided by zero here).
TEST_P(BlitToSurface, WiderThanTheStepShowsColumnZero) {
    // 262,145 is the smallest width whose step is 0. Height 3 gives two drawn rows, 0 and 2.
    for (const int width : {262145, 300001}) {
        const BlitSurface surface(width, 3, width);
        int wrong = 0;
        for (const int row : {0, 2})
            for (int column = 0; column < width; column++)
                wrong += surface.sourceColumn(column, row) != 0;
        EXPECT_EQ(wrong, 0) << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, BlitToSurface, testing::Values(simdPlain, simdAvx2), simdFormName);

}  // namespace
