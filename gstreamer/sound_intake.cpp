/*
 * Turns incoming sound buffers into 48 kHz stereo float samples and lays them on a sample timeline
 * that starts at the first running time asked about. Each buffer is converted if need be, placed
 * by its timestamp, and queued as bytes in pending_, from which whole samples go on to feed_. The
 * input format has to be set before the first buffer is taken, since conversion reads it. A
 * restart drops the queued bytes, the converter's history and the origin together, so the next
 * sound counts from sample 0 again.
 */
#include "gstreamer/sound_intake.h"

#include "engine/audio_track.h"

namespace {

constexpr int64_t rate = AudioTrack::sampleRate;
// Bytes of one stereo float sample.
constexpr gsize sampleBytes = 2 * sizeof(float);

}  // namespace

SoundIntake::SoundIntake() : pending_(gst_adapter_new(), g_object_unref) {
    gst_audio_info_init(&input_);
    gst_segment_init(&segment_, GST_FORMAT_TIME);
}

SoundIntake::~SoundIntake() = default;

bool SoundIntake::setInput(const GstAudioInfo &input) {
    GstAudioInfo output;
    gst_audio_info_init(&output);
    gst_audio_info_set_format(&output, GST_AUDIO_FORMAT_F32LE, rate, 2, nullptr);
    converter_.reset(gst_audio_converter_new(GST_AUDIO_CONVERTER_FLAG_NONE,
                                             const_cast<GstAudioInfo *>(&input), &output, nullptr));
    if (converter_ && gst_audio_converter_is_passthrough(converter_.get())) converter_.reset();
    input_ = input;
    // No converter means either that none could be made or that none is needed; only the format
    // check tells the two apart.
    return converter_ ||
           (GST_AUDIO_INFO_FORMAT(&input) == GST_AUDIO_FORMAT_F32LE &&
            GST_AUDIO_INFO_RATE(&input) == rate && GST_AUDIO_INFO_CHANNELS(&input) == 2 &&
            GST_AUDIO_INFO_LAYOUT(&input) == GST_AUDIO_LAYOUT_INTERLEAVED);
}

// A buffer of the sound as 48 kHz stereo F32LE, its timestamps kept;
// planar sound comes in planes, which the converter takes as such.
GstBuffer *SoundIntake::converted(GstBuffer *buffer) {
    if (!converter_) return gst_buffer_ref(buffer);
    GstAudioBuffer in;
    if (!gst_audio_buffer_map(&in, &input_, buffer, GST_MAP_READ)) return nullptr;
    const gsize inFrames = in.n_samples;
    const gsize outFrames = gst_audio_converter_get_out_frames(converter_.get(), inFrames);
    GstBuffer *out = gst_buffer_new_allocate(nullptr, outFrames * sampleBytes, nullptr);
    GstMapInfo mapped;
    if (!out || !gst_buffer_map(out, &mapped, GST_MAP_WRITE)) {
        if (out) gst_buffer_unref(out);
        gst_audio_buffer_unmap(&in);
        return nullptr;
    }
    gpointer to = mapped.data;
    const gboolean done = gst_audio_converter_samples(
        converter_.get(), GST_AUDIO_CONVERTER_FLAG_NONE, in.planes, inFrames, &to, outFrames);
    gst_buffer_unmap(out, &mapped);
    gst_audio_buffer_unmap(&in);
    gst_buffer_copy_into(
        out, buffer,
        static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, 0);
    // A failed conversion gives an empty buffer rather than null, so take() still places it by its
    // timestamp but queues no bytes.
    if (!done) gst_buffer_set_size(out, 0);
    return out;
}

void SoundIntake::restart() {
    feed_.restart();
    if (converter_) gst_audio_converter_reset(converter_.get());
    gst_adapter_clear(pending_.get());
    origin_ = GST_CLOCK_TIME_NONE;
}

// Bytes short of a full sample stay queued for the next buffer: of 4097 bytes, 512 samples go on
// and 1 byte waits.
void SoundIntake::takeWholeSamples() {
    const gsize whole = gst_adapter_available(pending_.get()) / sampleBytes;
    if (whole == 0) return;
    feed_.append(static_cast<const float *>(gst_adapter_map(pending_.get(), whole * sampleBytes)),
                 static_cast<int64_t>(whole));
    gst_adapter_unmap(pending_.get());
    gst_adapter_flush(pending_.get(), whole * sampleBytes);
}

int64_t SoundIntake::sampleAt(GstClockTime running) {
    if (origin_ == GST_CLOCK_TIME_NONE) origin_ = running;
    if (running <= origin_) return 0;
    // Rounding to nearest matters because timestamps are cut to whole nanoseconds: sample 1 lies
    // at 20833.3 ns, and a stamp of 20833 would otherwise come out as sample 0.
    return static_cast<int64_t>(gst_util_uint64_scale_round(running - origin_, rate, GST_SECOND));
}

// Falls back to the running time itself where the segment has no position for it.
GstClockTime SoundIntake::positionOf(GstClockTime running) const {
    const GstClockTime position =
        gst_segment_position_from_running_time(&segment_, GST_FORMAT_TIME, running);
    return GST_CLOCK_TIME_IS_VALID(position) ? position : running;
}

// What was pending of a sample before a gap is let go.
void SoundIntake::fillTo(GstClockTime time) {
    const int64_t sample = sampleAt(time);
    if (sample <= feed_.end()) return;
    gst_adapter_clear(pending_.get());
    feed_.fillTo(sample);
}

bool SoundIntake::take(GstBuffer *buffer) {
    const GstClockTime time =
        GST_BUFFER_PTS_IS_VALID(buffer) ? runningTime(GST_BUFFER_PTS(buffer)) : GST_CLOCK_TIME_NONE;
    // Sound that begins without a timestamp counts from running time 0, so a later stamp of 1 s
    // means sample 48000.
    if (origin_ == GST_CLOCK_TIME_NONE && !GST_CLOCK_TIME_IS_VALID(time)) origin_ = 0;
    GstBuffer *sound = converted(buffer);
    if (!sound) return false;
    gsize skip = 0;
    if (GST_CLOCK_TIME_IS_VALID(time)) {
        // Placed elsewhere than after what came before (a gap, or over
        // it): what was pending of a sample is let go.
        const int64_t heard = feed_.end();
        // The end is read before placing, as placing may move it. The result counts samples to
        // skip at the buffer's front: 10 become 80 bytes.
        const int64_t over = feed_.placeAt(sampleAt(time));
        if (over > 0 || feed_.end() != heard) gst_adapter_clear(pending_.get());
        skip = static_cast<gsize>(over) * sampleBytes;
    }
    const gsize size = gst_buffer_get_size(sound);
    if (skip < size) {
        // The adapter takes over the buffer pushed, so it gets a reference or a copy of its own
        // and the unref below stays balanced.
        gst_adapter_push(
            pending_.get(),
            skip ? gst_buffer_copy_region(sound, GST_BUFFER_COPY_MEMORY, skip, size - skip)
                 : gst_buffer_ref(sound));
        takeWholeSamples();
    }
    gst_buffer_unref(sound);
    return true;
}
