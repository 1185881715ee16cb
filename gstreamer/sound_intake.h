// The element's sound, from the buffers and events its sink pad receives
// to the engine's SoundFeed: 48 kHz stereo F32LE on the one clock of the
// stream's running time.
//
// setInput() takes the sound's format from its caps (any sample format,
// mono or stereo, 8 to 192 kHz, interleaved or planar); GStreamer's audio
// converter makes it 48 kHz stereo F32LE, and sound that is that already
// reaches the feed untouched. take() places a buffer where its timestamp
// says in running time (the segment's, set by setSegment()): after a gap
// the feed has silence first, over what was heard already only what is
// new; buffers without a timestamp follow on. Buffers may be cut anywhere,
// even between a sample's two channels: what is no whole sample yet waits
// for the next one. fillTo() is a gap event's silence, restart() a flush.
#pragma once

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>

#include <cstdint>
#include <memory>

#include "engine/sound_feed.h"

class SoundIntake {
  public:
    SoundIntake();
    ~SoundIntake();
    SoundIntake(const SoundIntake &) = delete;
    SoundIntake &operator=(const SoundIntake &) = delete;

    // False when the format cannot be made 48 kHz stereo F32LE.
    bool setInput(const GstAudioInfo &input);
    void setSegment(const GstSegment &segment) { segment_ = segment; }
    const GstSegment &segment() const { return segment_; }

    // False when the buffer could not be read or converted.
    bool take(GstBuffer *buffer);
    // Silence up to the running time `time`.
    void fillTo(GstClockTime time);
    void restart();

    SoundFeed &feed() { return feed_; }
    // The running time of sample 0: the first buffer's, or 0 for sound
    // without timestamps.
    GstClockTime origin() const { return origin_; }
    // The running time of a buffer's or an event's time in the segment,
    // or NONE outside it.
    GstClockTime runningTime(GstClockTime time) const {
        return gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, time);
    }
    // A picture's time in the segment, for its running time.
    GstClockTime positionOf(GstClockTime running) const;

  private:
    GstBuffer *converted(GstBuffer *buffer);
    int64_t sampleAt(GstClockTime running);
    void takeWholeSamples();

    SoundFeed feed_;
    std::unique_ptr<GstAudioConverter, decltype(&gst_audio_converter_free)> converter_{
        nullptr, gst_audio_converter_free};
    GstAudioInfo input_;
    std::unique_ptr<GstAdapter, decltype(&g_object_unref)> pending_;
    GstSegment segment_;
    GstClockTime origin_ = GST_CLOCK_TIME_NONE;
};
