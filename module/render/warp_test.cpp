#include "module/render/warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "module/core/module_state.h"
#include "module/synth/texture_setup.h"
#include "test/simd_forms.h"
#include "test/test_images.h"

namespace {

// Every test runs on each form of the warp this machine can run, with the
// table that initialize fills unless a test gives its own.
SimdForm testedForm = simdPlain;

std::unique_ptr<Image256> warped(int columnAmplitude, int rowAmplitude,
                                 const double *waveTable = moduleState.waveTable) {
    auto source = coordinateImage();
    auto destination = std::make_unique<Image256>();
    warpImage(testedForm, destination.get(), source.get(), waveTable, columnAmplitude,
              rowAmplitude);
    return destination;
}

int columnRead(const Image256 &image, int x, int y = 0) {
    return image.pixel[y * 256 + x] & 255;
}
int rowRead(const Image256 &image, int y, int x = 0) {
    return image.pixel[y * 256 + x] >> 8;
}

class WarpImage : public SimdFormTest {
  protected:
    void SetUp() override {
        SimdFormTest::SetUp();
        testedForm = GetParam();
        initialize();
    }
};

TEST_P(WarpImage, ZeroAmplitudesCopy) {
    EXPECT_EQ(std::memcmp(warped(0, 0).get(), coordinateImage().get(), sizeof(Image256)), 0);
}

TEST_P(WarpImage, ReadsTheTableItIsGiven) {
    const double zeros[256] = {};
    EXPECT_EQ(std::memcmp(warped(127, 127, zeros).get(), coordinateImage().get(), sizeof(Image256)),
              0);
    // A table of all 1.0 shifts every column and row by the amplitude.
    double ones[256];
    std::fill(std::begin(ones), std::end(ones), 1.0);
    const auto shifted = warped(3, 5, ones);
    EXPECT_EQ(shifted->pixel[0], coordinateOf(3, 5));
    EXPECT_EQ(shifted->pixel[255 * 256 + 254], coordinateOf(1, 4));
}

TEST_P(WarpImage, FullAmplitudeColumnsAndRows) {
    const int reference[][2] = {{0, 0},     {1, 4},     {32, 121}, {64, 191}, {77, 197},
                                {128, 128}, {129, 125}, {178, 58}, {192, 65}, {255, 251}};
    const auto columns = warped(127, 0);
    const auto rows = warped(0, 127);
    for (const auto &[to, from] : reference) {
        for (int other : {0, 100, 255}) {
            EXPECT_EQ(columnRead(*columns, to, other), from) << "column " << to;
            EXPECT_EQ(rowRead(*columns, other, to), other) << "rows keep their place";
            EXPECT_EQ(rowRead(*rows, to, other), from) << "row " << to;
            EXPECT_EQ(columnRead(*rows, other, to), other) << "columns keep their place";
        }
    }
    // The column map climbs to 197, falls back to 58 and climbs to 251.
    for (int x = 74; x <= 81; x++)
        EXPECT_EQ(columnRead(*columns, x), 197) << x;
    for (int x = 175; x <= 182; x++)
        EXPECT_EQ(columnRead(*columns, x), 58) << x;
}

TEST_P(WarpImage, BothAxesTogether) {
    // Rows squeezed together show the same source row; each must still carry
    // the column map.
    const int reference[][2] = {{0, 0},     {1, 4},     {32, 121}, {64, 191}, {77, 197},
                                {128, 128}, {129, 125}, {178, 58}, {192, 65}, {255, 251}};
    const auto image = warped(127, 127);
    for (const auto &[toRow, fromRow] : reference)
        for (const auto &[toColumn, fromColumn] : reference)
            EXPECT_EQ(image->pixel[toRow * 256 + toColumn], coordinateOf(fromColumn, fromRow))
                << toColumn << "," << toRow;
    for (int y = 74; y <= 81; y++)  // all show source row 197
        EXPECT_EQ(std::memcmp(&image->pixel[y * 256], &image->pixel[74 * 256], 1024), 0) << y;
}

TEST_P(WarpImage, MapRunsBackwardsFromAmplitude41) {
    const auto at41 = warped(41, 0);
    EXPECT_EQ(columnRead(*at41, 128), 128);
    EXPECT_EQ(columnRead(*at41, 129), 127);
    const auto at40 = warped(40, 0);
    for (int x = 1; x < 256; x++)
        EXPECT_GE(columnRead(*at40, x), columnRead(*at40, x - 1)) << x;
}

TEST_P(WarpImage, Index128StaysAtEveryAmplitude) {
    // A negative sine at entry 128 would truncate index 128 to 127 from
    // amplitude 59 up.
    for (int amplitude = 0; amplitude <= 127; amplitude++) {
        const auto image = warped(amplitude, amplitude);
        EXPECT_EQ(columnRead(*image, 128), 128) << amplitude;
        EXPECT_EQ(rowRead(*image, 128), 128) << amplitude;
    }
}

TEST_P(WarpImage, MatchesThePlainFormAtEveryAmplitude) {
    if (GetParam() == simdPlain) GTEST_SKIP() << "the plain form is the reference";
    // Beyond 127 the column map wraps and its blocks spread wide, which the
    // vector form must still get right.
    auto source = coordinateImage();
    auto tested = std::make_unique<Image256>();
    auto plain = std::make_unique<Image256>();
    for (int columnAmplitude = -400; columnAmplitude <= 400; columnAmplitude++) {
        const int rowAmplitude = columnAmplitude % 3 == 0 ? 0 : 127 - columnAmplitude;
        warpImage(GetParam(), tested.get(), source.get(), moduleState.waveTable, columnAmplitude,
                  rowAmplitude);
        warpImage(simdPlain, plain.get(), source.get(), moduleState.waveTable, columnAmplitude,
                  rowAmplitude);
        ASSERT_EQ(std::memcmp(tested.get(), plain.get(), sizeof(Image256)), 0)
            << "amplitudes " << columnAmplitude << ", " << rowAmplitude;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, WarpImage, testing::Values(simdPlain, simdAvx2), simdFormName);

}  // namespace
