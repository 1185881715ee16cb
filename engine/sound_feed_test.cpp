// The feed as hosts use it: blocks placed by their timestamps, delivered
// again, sought, and let go of behind the analysis.
#include "engine/sound_feed.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/band_analyzer.h"

namespace {

// A block of `count` samples whose left channel counts up from `first`.
std::vector<float> counting(int64_t first, int64_t count) {
    std::vector<float> interleaved;
    for (int64_t i = 0; i < count; i++) {
        interleaved.push_back(static_cast<float>(first + i));
        interleaved.push_back(0.5f);
    }
    return interleaved;
}

void placeCounting(SoundFeed *feed, int64_t at, int64_t count) {
    const std::vector<float> block = counting(at, count);
    const int64_t over = feed->placeAt(at);
    if (over < count) feed->append(block.data() + 2 * over, count - over);
}

// Each sample held is the one its place says, or silence in a gap.
void expectInPlace(const SoundFeed &feed, int64_t silentFrom = -1, int64_t silentTo = -1) {
    const AudioTrack &track = feed.track();
    for (int64_t i = 0; i < track.sampleCount(); i++) {
        const int64_t at = track.firstSample + i;
        const bool silent = at >= silentFrom && at < silentTo;
        ASSERT_EQ(track.left[static_cast<size_t>(i)], silent ? 0.0f : static_cast<float>(at))
            << "sample " << at;
    }
}

TEST(SoundFeed, BlocksGoWhereTheirTimestampsSay) {
    const int64_t slack = SoundFeed::timestampSlack;
    SoundFeed feed;
    placeCounting(&feed, 0, 1000);
    // Within the slack of where the last ended: following on.
    placeCounting(&feed, 1000, 1000);
    EXPECT_EQ(feed.end(), 2000);
    // Over what is held: only what is new.
    placeCounting(&feed, 1500 - slack - 1, 1000 + slack + 1);
    EXPECT_EQ(feed.end(), 2500);
    expectInPlace(feed);
    // Beyond a gap: silence up to it.
    placeCounting(&feed, 4000, 500);
    EXPECT_EQ(feed.end(), 4500);
    expectInPlace(feed, 2500, 4000);
}

TEST(SoundFeed, DeliveredAgainAndSought) {
    SoundFeed feed;
    placeCounting(&feed, 0, 3000);
    feed.dropFrom(2000);
    EXPECT_EQ(feed.end(), 2000);
    feed.dropFrom(5000);  // beyond the end: nothing to drop
    EXPECT_EQ(feed.end(), 2000);
    feed.restart(48000);
    EXPECT_EQ(feed.track().sampleCount(), 0);
    placeCounting(&feed, 48000, 100);
    EXPECT_EQ(feed.track().firstSample, 48000);
    expectInPlace(feed);
}

TEST(SoundFeed, KeepsExactlyTheAnalysisHistory) {
    const int64_t history = BandAnalyzer::historySamples;
    SoundFeed feed;
    for (int64_t at = 0; at < 3 * history; at += 4800)
        placeCounting(&feed, at, 4800);
    feed.forgetBehind(2 * history);
    EXPECT_EQ(feed.track().firstSample, history);
    expectInPlace(feed);
    feed.forgetBehind(history / 2);  // before what is held: nothing goes
    EXPECT_EQ(feed.track().firstSample, history);
}

}  // namespace
