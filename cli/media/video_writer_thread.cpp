// The writer's encoding thread: jobs taken in batches, and every call into
// the encoders and the muxer once the header is written.
#include "cli/media/video_writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/media/encoder_choice.h"
#include "cli/media/ffmpeg_failure.h"
#include "cli/media/ffmpeg_log.h"
#include "cli/media/output_file.h"
#include "engine/audio_track.h"
#include "engine/failure.h"

using ffmpeg::fail;
using ffmpeg::failExplained;

void VideoWriter::submit(ffmpeg::Frame frame, bool video, ffmpeg::Packet copied) {
    if (!encoding_.joinable()) {
        encode(Job{std::move(frame), video, std::move(copied)});
        return;
    }
    std::unique_lock lock(mutex_);
    roomMade_.wait(lock, [&] { return jobs_.size() < queuedJobs || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    jobs_.push_back(Job{std::move(frame), video, std::move(copied)});
    // The encoding thread is woken for a batch, or for the end: it takes
    // every job waiting at once.
    const bool wake = encoderIdle_ && (jobs_.size() >= batchedJobs || !jobs_.back().frame);
    lock.unlock();
    if (wake) jobsWaiting_.notify_one();
}

void VideoWriter::encodeLoop() {
    std::deque<Job> batch;
    for (bool more = true; more;) {
        {
            std::unique_lock lock(mutex_);
            encoderIdle_ = true;
            jobsWaiting_.wait(lock, [&] {
                return jobs_.size() >= batchedJobs || (!jobs_.empty() && !jobs_.back().frame) ||
                       abandoned_;
            });
            encoderIdle_ = false;
            if (abandoned_) return;
            std::swap(batch, jobs_);
        }
        roomMade_.notify_one();
        try {
            for (Job &job : batch)
                more = more && encode(std::move(job));
        } catch (...) {
            const std::lock_guard failed(mutex_);
            failure_ = std::current_exception();
            roomMade_.notify_one();
            return;
        }
        batch.clear();
    }
}

bool VideoWriter::encode(Job job) {
    if (job.copied) {
        writePacket(job.copied.get(), copiedTimeBase_, audioStream_);
    } else if (!job.frame) {
        if (audioEncoder_) encodeAndWrite(audioEncoder_.get(), audioStream_, nullptr);
        encodeAndWrite(videoEncoder_.get(), videoStream_, nullptr);
        return false;
    } else {
        encodeAndWrite(job.video ? videoEncoder_.get() : audioEncoder_.get(),
                       job.video ? videoStream_ : audioStream_, job.frame.get());
    }
    return true;
}

// Waits for the encoding thread to flush the encoders and stop.
void VideoWriter::stopEncoding() {
    submit(nullptr, true);
    if (!encoding_.joinable()) return;
    encoding_.join();
    if (failure_) std::rethrow_exception(failure_);
}
