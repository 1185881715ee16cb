/*
 * Rotates an image whose pixels encode their own coordinates, so that each output pixel tells
 * which source pixel it was read from. The fixture copies the form under test into testedForm,
 * which Rotated reads when it is constructed, so a Rotated must be built inside a test body.
 * Expected pictures come from exact turns, from the rotation formula worked out per pixel, or from
 * the plain form.
 */
#include "module/render/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "test/form_cases.h"
#include "test/simd_forms.h"
#include "test/test_images.h"

namespace {

// Every test runs on each form of the rotation this machine can run.
SimdForm testedForm = simdPlain;

struct Rotated {
    explicit Rotated(double angle) : destination(std::make_unique<Image256>()) {
        rotateImage(testedForm, destination.get(), source.get(), angle);
    }
    uint32_t at(int x, int y) const { return destination->pixel[y * 256 + x]; }

    std::unique_ptr<Image256> source = coordinateImage();
    std::unique_ptr<Image256> destination;
};

void expectEveryPixel(const Rotated &rotated, const std::function<uint32_t(int, int)> &expected) {
    // Counts every mismatch but reports only the first five, so a wholly wrong picture does not
    // print 65536 failures.
    int wrong = 0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            if (rotated.at(x, y) != expected(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
}

class RotateImage : public SimdFormTest {
  protected:
    void SetUp() override {
        SimdFormTest::SetUp();
        testedForm = GetParam();
    }
};

// The rotation written out with products per pixel, against which the
// stepped loop must agree everywhere.
uint32_t sampled(int cosStep, int sinStep, int x, int y) {
    // 131072 is 128 * 1024, the centre in 22.10 fixed point. The division is done in double and
    // floored to match the arithmetic shift; integer division would round negative coordinates
    // toward zero instead.
    const int u = 131072 + cosStep * (x - 128) - sinStep * (y - 128);
    const int v = 131072 + sinStep * (x - 128) + cosStep * (y - 128);
    return coordinateOf(static_cast<int>(std::floor(u / 1024.0)),
                        static_cast<int>(std::floor(v / 1024.0)));
}

TEST_P(RotateImage, ExactTurns) {
    const double pi = std::acos(-1.0);
    expectEveryPixel(Rotated(0.0), [](int x, int y) { return coordinateOf(x, y); });
    // The cosine of the rounded quarter turn is tiny but not zero; truncation makes its step
    // exactly 0, while the sine step is the full 1024. Row 0 then reads column 256, which wraps to
    // 0.
    expectEveryPixel(Rotated(pi / 2), [](int x, int y) { return coordinateOf(256 - y, x); });
    expectEveryPixel(Rotated(-pi / 2), [](int x, int y) { return coordinateOf(y, 256 - x); });
    expectEveryPixel(Rotated(pi), [](int x, int y) { return coordinateOf(256 - x, 256 - y); });
}

TEST_P(RotateImage, TruncatedCoefficients) {
    // angle, the cosStep and sinStep that truncation toward zero gives
    const struct {
        double angle;
        int cosStep, sinStep;
    } cases[] = {
        {0.0005, 1023, 0},
        {0.001, 1023, 1},
        {-0.001, 1023, -1},
        {1.570795, 0, 1023},
        {3.14159, -1023, 0},
        {6.28318, 1023, 0},
        {0.7853981633974483, 724, 724},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        expectEveryPixel(Rotated(c.angle),
                         [&](int x, int y) { return sampled(c.cosStep, c.sinStep, x, y); });
    }
}

TEST_P(RotateImage, ReferencePixels) {
    const Rotated enlarged(0.0005);  // no turn, enlarged by 1024/1023
    // Column 255 reads 131072 + 127 * 1023 = 260993, which floors to column 254, while column 0
    // reads 128 and stays at 0.
    const int columns[][2] = {{0, 0}, {1, 1}, {128, 128}, {255, 254}};
    for (const auto &[to, from] : columns) {
        EXPECT_EQ(enlarged.at(to, 128), coordinateOf(from, 128)) << to;
        EXPECT_EQ(enlarged.at(128, to), coordinateOf(128, from)) << to;
    }

    const Rotated almostQuarter(1.570795);  // spinDegrees 90
    // Here u is 131072 + 128 * 1023 = 262016, still in column 255; a full quarter turn would reach
    // 256 and wrap to 0.
    EXPECT_EQ(almostQuarter.at(0, 0) & 255, 255u);
    EXPECT_EQ(almostQuarter.at(255, 0), coordinateOf(255, 254));

    // u = -53,548 floors to -53 and wraps to 203, not 204.
    EXPECT_EQ(Rotated(std::atan2(1.0, 1.0)).at(0, 255), coordinateOf(203, 127));

    const Rotated half(std::acos(-1.0));
    // Both coordinates come to 256 and wrap to 0, so the corner maps to itself and (1, 1) maps to
    // (255, 255).
    EXPECT_EQ(half.at(0, 0), coordinateOf(0, 0));
    EXPECT_EQ(half.at(1, 1), coordinateOf(255, 255));
}

TEST_P(RotateImage, CentreStaysAtAnyAngle) {
    // Both offsets from the centre are zero there, so the steps drop out and u and v stay 131072
    // at any angle, including one hundreds of turns large.
    for (double angle : {0.3, 1.0, 2.5, -4.0, 100.0, 4398.225999999999})
        EXPECT_EQ(Rotated(angle).at(128, 128), coordinateOf(128, 128)) << angle;
}

TEST_P(RotateImage, MatchesThePlainFormAtEveryAngle) {
    if (GetParam() == simdPlain) GTEST_SKIP() << "the plain form is the reference";
    auto source = coordinateImage();
    auto tested = std::make_unique<Image256>();
    auto plain = std::make_unique<Image256>();
    for (double angle = formAnglesFrom; angle < formAnglesTo; angle += formAngleStep) {
        rotateImage(GetParam(), tested.get(), source.get(), angle);
        rotateImage(simdPlain, plain.get(), source.get(), angle);
        // Stops at the first angle that differs, since one wrong step would likely fail at many
        // more.
        ASSERT_EQ(std::memcmp(tested.get(), plain.get(), sizeof(Image256)), 0) << "angle " << angle;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RotateImage, testing::Values(simdPlain, simdSse2, simdAvx2),
                         simdFormName);

}  // namespace
