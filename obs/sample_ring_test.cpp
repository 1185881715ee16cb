/*
 * Feeds a two-channel sample ring counted values, so a lost, repeated or reordered sample shows as
 * a mismatch. The tests drain after each write, overfill the ring, or write and read at once. They
 * rely on write returning how many samples it took and on readInto appending.
 */
#include "obs/sample_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SampleRing, HandsOverEverySampleInOrderAcrossTheWrap) {
    SampleRing ring(8);
    std::vector<float> left, right;
    float next = 0;
    // The chunks total 26 samples through a ring of 8, and the chunk of 8 needs the whole
    // capacity.
    for (size_t chunk : {3, 5, 7, 1, 8, 2}) {
        std::vector<float> l(chunk), r(chunk);
        for (size_t i = 0; i < chunk; i++)
            l[i] = next, r[i] = -next, next++;
        EXPECT_EQ(ring.write(l.data(), r.data(), chunk), chunk);
        EXPECT_EQ(ring.readInto(&left, &right), chunk);
    }
    ASSERT_EQ(left.size(), static_cast<size_t>(next));
    for (size_t i = 0; i < left.size(); i++) {
        EXPECT_EQ(left[i], static_cast<float>(i));
        EXPECT_EQ(right[i], -static_cast<float>(i));
    }
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(SampleRing, AFullRingDropsWhatDoesNotFitAndSaysHowMuch) {
    SampleRing ring(4);
    const float l[6] = {1, 2, 3, 4, 5, 6}, r[6] = {};
    EXPECT_EQ(ring.write(l, r, 6), 4u);
    EXPECT_EQ(ring.dropped(), 2u);
    std::vector<float> left, right;
    ring.readInto(&left, &right);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(ring.write(l + 4, r, 2), 2u);
}

// A writer and a reader on two threads, as OBS's audio and graphics threads
// use it: the reader gets exactly the sequence written.
TEST(SampleRing, AWriterAndAReaderOnTwoThreads) {
    SampleRing ring(1024);
    constexpr int total = 200000;
    std::thread writer([&] {
        float value = 0;
        while (value < total) {
            float l[100], r[100];
            for (int i = 0; i < 100; i++)
                l[i] = value + i, r[i] = value + i;
            // Only accepted samples advance the value: if 60 of 100 fit, the next block starts 60
            // later and offers the rest again.
            value += static_cast<float>(ring.write(l, r, 100));
        }
    });
    std::vector<float> left, right;
    while (left.size() < total)
        ring.readInto(&left, &right);
    // Joined before the asserts: a failed one returns, and destroying a joinable thread terminates
    // the program.
    writer.join();
    for (int i = 0; i < total; i++)
        ASSERT_EQ(left[i], static_cast<float>(i));
}

}  // namespace
