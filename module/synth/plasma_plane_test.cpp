/*
 * Pins the plasma generator to fixed numbers, from single draws up to whole planes. Small tests
 * check the random sequence, the clamp, the first two refinement levels and one smoothing pass
 * against values that can be worked out by hand. The parameterized test then compares sums, chosen
 * cells, extremes and a checksum of whole planes, once after refinement and once after smoothing.
 * Planes are local to each test, so the tests can run in any order.
 */
#include "module/synth/plasma_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "test/test_images.h"

namespace {

int cell(const PlasmaPlane &plane, int x, int y) {
    return plane.cell[y * 256 + x];
}

// The largest possible sum, 65536 cells of 255, is 16711680, so a 32-bit long holds it.
long byteSum(const PlasmaPlane &plane) {
    return std::accumulate(std::begin(plane.cell), std::end(plane.cell), 0L);
}

std::vector<int> firstCells(const PlasmaPlane &plane) {
    return std::vector<int>(plane.cell, plane.cell + 8);
}

TEST(NoiseGenerator, DrawsTheFixedSequenceAfterReseed) {
    struct Case {
        int32_t seed;
        std::vector<int32_t> draws;
    };
    const Case cases[] = {
        {7453, {24376, 30600, 26524, 7050, 9650, 15891, 5718, 6026}},
        {12234, {7221, 5739, 8952, 5305, 7790, 13522, 9675, 2660}},
        {43543, {11159, 234, 1304, 1739, 18161, 9972, 5371, 4707}},
    };
    for (const Case &c : cases) {
        // The state 12345 must leave no trace: reseed replaces the state and does not mix into it.
        // From seed 7453 the first step gives 7453 * 214013 + 2531011 = 1597569900, whose bits 16
        // to 30 are 24376.
        NoiseGenerator generator{12345};
        reseed(&generator, c.seed);
        std::vector<int32_t> got;
        for (int i = 0; i < 8; i++)
            got.push_back(draw(&generator));
        EXPECT_EQ(got, c.draws) << "seed " << c.seed;
    }
}

TEST(NoiseGenerator, NegativeSeedIsTwosComplement) {
    NoiseGenerator generator;
    reseed(&generator, -7453);
    // 2^32 - 7453. The state is unsigned, so the multiplication in draw wraps instead of
    // overflowing.
    EXPECT_EQ(generator.state, 4294959843u);
}

TEST(ClampByte, ClampsToByteRange) {
    EXPECT_EQ(clampByte(-1), 0);
    EXPECT_EQ(clampByte(0), 0);
    EXPECT_EQ(clampByte(255), 255);
    EXPECT_EQ(clampByte(256), 255);
    EXPECT_EQ(clampByte(INT32_MIN), 0);
    EXPECT_EQ(clampByte(INT32_MAX), 255);
}

TEST(RefinePlasmaPlane, FirstLevelsMatchHandComputedCells) {
    // Every cell is written once, so cells set at levels 1 and 2 survive the
    // whole refinement.
    struct Case {
        int32_t seed;
        int level1[3];  // cells (128, 0), (128, 128), (0, 128)
    };
    // At level 1 all four corners wrap to cell (0, 0), which holds 128; spread is 8 * 128 + 20 =
    // 1044 and bias 522. Seed 12234 draws 7221, 5739 and 8952, with remainders 957, 519 and 600.
    // Adding 128 - 522 gives 563, clamped to 255, then 125 and 206.
    const Case cases[] = {{7453, {0, 0, 30}}, {12234, {255, 125, 206}}, {43543, {255, 0, 0}}};
    auto plane = std::make_unique<PlasmaPlane>();
    for (const Case &c : cases) {
        refinePlasmaPlane(plane.get(), c.seed);
        EXPECT_EQ(cell(*plane, 128, 0), c.level1[0]) << c.seed;
        EXPECT_EQ(cell(*plane, 128, 128), c.level1[1]) << c.seed;
        EXPECT_EQ(cell(*plane, 0, 128), c.level1[2]) << c.seed;
    }
    // Level 2 restarts the generator: its first square gets level 1's draws.
    refinePlasmaPlane(plane.get(), 7453);
    // Here spread is 532 and bias 266, and the corners are 128, 0, 30 and 0. Draw 24376 leaves
    // 436, plus the top mean 64, less 266: 234. Draw 30600 leaves 276, plus the mean of four, 39:
    // 49. Draw 26524 leaves 456, plus the left mean 79: 269, clamped to 255.
    EXPECT_EQ(cell(*plane, 64, 0), 234);
    EXPECT_EQ(cell(*plane, 64, 64), 49);
    EXPECT_EQ(cell(*plane, 0, 64), 255);
}

// The instances below fill these fields by position, so a field added or moved here must be added
// or moved there too.
struct PlaneReference {
    int32_t seed;
    long refinedSum;
    std::vector<int> refinedCells;
    long finishedSum;
    std::vector<int> finishedCells;
    int centre;
    int smallest, largest;
    // Covers every cell, so it also catches changes that leave the sum and the sampled cells as
    // they were.
    uint32_t crc;
};

class TexturePlane : public testing::TestWithParam<PlaneReference> {};

TEST_P(TexturePlane, MatchesReference) {
    const PlaneReference &reference = GetParam();
    auto plane = std::make_unique<PlasmaPlane>();
    refinePlasmaPlane(plane.get(), reference.seed);
    EXPECT_EQ(byteSum(*plane), reference.refinedSum);
    EXPECT_EQ(firstCells(*plane), reference.refinedCells);

    // Refines again from cell (0, 0), so the refined plane left by the call above does not enter
    // the result.
    generatePlasmaPlane(plane.get(), reference.seed);
    EXPECT_EQ(byteSum(*plane), reference.finishedSum);
    EXPECT_EQ(firstCells(*plane), reference.finishedCells);
    EXPECT_EQ(cell(*plane, 128, 128), reference.centre);
    const auto [lowest, highest] =
        std::minmax_element(std::begin(plane->cell), std::end(plane->cell));
    EXPECT_EQ(*lowest, reference.smallest);
    EXPECT_EQ(*highest, reference.largest);
    EXPECT_EQ(crcOf(plane->cell, sizeof plane->cell), reference.crc);
}

// These are the seeds initialize uses for the high, middle and low planes, in that order. A change
// in these finished planes therefore changes the expected texels of the texture tests as well.
INSTANTIATE_TEST_SUITE_P(Seeds, TexturePlane,
                         testing::Values(PlaneReference{12234,
                                                        11260015,
                                                        {128, 151, 153, 161, 172, 172, 170, 175},
                                                        11112527,
                                                        {131, 139, 145, 150, 156, 161, 164, 167},
                                                        113,
                                                        3,
                                                        250,
                                                        0xC6522F47},
                                         PlaneReference{43543,
                                                        6595866,
                                                        {128, 142, 155, 141, 149, 157, 147, 146},
                                                        6448804,
                                                        {136, 136, 137, 136, 137, 140, 145, 150},
                                                        9,
                                                        0,
                                                        249,
                                                        0x3851D6EA},
                                         PlaneReference{7453,
                                                        6501793,
                                                        {128, 125, 118, 135, 136, 129, 138, 136},
                                                        6353883,
                                                        {121, 123, 128, 131, 129, 125, 123, 123},
                                                        4,
                                                        0,
                                                        248,
                                                        0xA2DAFB57}));

TEST(GeneratePlasmaPlane, IgnoresPriorContents) {
    auto zeros = std::make_unique<PlasmaPlane>();
    auto ones = std::make_unique<PlasmaPlane>();
    std::memset(zeros->cell, 0, sizeof zeros->cell);
    // Opposite fills make a read of an unwritten cell likely to show as a difference between the
    // two planes.
    std::memset(ones->cell, 255, sizeof ones->cell);
    generatePlasmaPlane(zeros.get(), 43543);
    generatePlasmaPlane(ones.get(), 43543);
    EXPECT_EQ(std::memcmp(zeros->cell, ones->cell, sizeof zeros->cell), 0);
}

TEST(GeneratePlasmaPlane, SeedIsTakenModulo65535WithItsSign) {
    auto a = std::make_unique<PlasmaPlane>();
    auto b = std::make_unique<PlasmaPlane>();
    // 72988 - 65535 = 7453, and 65535 leaves 0, so each pair starts the generator from the same
    // state.
    const std::pair<int32_t, int32_t> equal[] = {{7453, 72988}, {0, 65535}};
    for (const auto &[first, second] : equal) {
        generatePlasmaPlane(a.get(), first);
        generatePlasmaPlane(b.get(), second);
        EXPECT_EQ(std::memcmp(a->cell, b->cell, sizeof a->cell), 0) << first << " vs " << second;
    }
    // The remainder of a negative number keeps its sign in C++: the start is -7453, not 58082. The
    // sum also differs from the 6353883 of seed 7453, so the sign is not dropped.
    generatePlasmaPlane(a.get(), -7453);
    EXPECT_EQ(byteSum(*a), 7528535);
}

TEST(SmoothPlasmaPlane, ReadsNewValuesLeftAndAbove) {
    auto plane = std::make_unique<PlasmaPlane>();
    std::memset(plane->cell, 0, sizeof plane->cell);
    plane->cell[5 * 256 + 5] = 255;
    smoothPlasmaPlane(plane.get());
    // Row 4 is visited while the 255 is still in place: 255 >> 2 = 63. Cell (5, 5) then reads the
    // new 63 on its left and the new 63 above, 126 >> 2 = 31. Cell (6, 5) reads that 31 and the 15
    // above it, 46 >> 2 = 11. A pass that read only old values would leave 0 at (5, 5).
    EXPECT_EQ(cell(*plane, 5, 4), 63);
    EXPECT_EQ(cell(*plane, 4, 5), 63);
    EXPECT_EQ(cell(*plane, 5, 5), 31);
    EXPECT_EQ(cell(*plane, 6, 5), 11);
    EXPECT_EQ(cell(*plane, 5, 6), 11);
    EXPECT_EQ(cell(*plane, 4, 6), 15);
    EXPECT_EQ(cell(*plane, 6, 6), 5);
    EXPECT_EQ(cell(*plane, 7, 5), 3);
    EXPECT_EQ(cell(*plane, 5, 7), 3);
    // Row 3 was finished before (5, 4) became 63, so nothing travels up more than one row in a
    // pass.
    EXPECT_EQ(cell(*plane, 5, 3), 0);
}

TEST(SmoothPlasmaPlane, FirstCellIsGoneBeforeItsNeighboursReadIt) {
    auto plane = std::make_unique<PlasmaPlane>();
    std::memset(plane->cell, 0, sizeof plane->cell);
    // Cell (0, 0) is visited first, and the mean leaves out the cell's own value: its four zero
    // neighbours make it 0 before any other cell looks at it.
    plane->cell[0] = 255;
    smoothPlasmaPlane(plane.get());
    EXPECT_TRUE(std::all_of(std::begin(plane->cell), std::end(plane->cell),
                            [](uint8_t value) { return value == 0; }));
}

}  // namespace
