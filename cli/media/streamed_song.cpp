/*
 * Decodes a song on a thread of its own, some way ahead of the position heard, and holds a stretch
 * of it for readers. The loop sleeps until wanted() is true; follow and seek move the position and
 * wake it. One mutex guards the shared state, but the loop calls the decoder with it released,
 * because the decoder's stop callback locks it too.
 */
#include "cli/media/streamed_song.h"

#include <algorithm>
#include <filesystem>

#include "cli/media/song_title.h"
#include "cli/utf8.h"

StreamedSong::StreamedSong(const std::string &path) {
    decoder_ = std::make_unique<AudioDecoder>(path, [this] {
        const std::lock_guard lock(mutex_);
        return stopping_;
    });
    name_ = std::filesystem::path(decoder_->name()).filename().string();
    title_ = repairedUtf8(titleFromTags(decoder_->tags()));
    if (title_.empty()) title_ = repairedUtf8(name_);
    declared_ = decoder_->declaredSamples();
    seekable_ = decoder_->seekable();
    // Started last, so that the decoder is asked for its name, tags and length before a second
    // thread uses it.
    decoding_ = std::thread(&StreamedSong::decodeLoop, this);
}

StreamedSong::~StreamedSong() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    decoding_.join();
    decoder_.reset();  // while the mutex its stop request takes still stands
}

// Call with the mutex held. Were `ahead` 1000 and heard_ 5000, decoding would pause once
// held_.end() reached 6000. A seek counts even after the end was found.
bool StreamedSong::wanted() const {
    return stopping_ || seekTo_ >= 0 || (!ended_ && held_.end() < heard_ + ahead);
}

void StreamedSong::decodeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return wanted(); });
        if (stopping_) return;
        if (seekTo_ >= 0) {
            const int64_t target = seekTo_;
            // Cleared before unlocking, so that a seek made during the move sets it again and is
            // taken up next round.
            seekTo_ = -1;
            lock.unlock();
            const bool moved = decoder_->seek(target);
            lock.lock();
            if (moved) {
                held_.restart(target);
                ended_ = false;
                generation_++;
            }
            continue;
        }
        const int64_t generation = generation_;
        lock.unlock();
        AudioTrack stretch;
        bool more = false;
        std::exception_ptr failed;
        try {
            more = decoder_->decodeMore(&stretch);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        if (stopping_) return;
        if (generation != generation_) continue;  // a seek came meanwhile
        held_.append(stretch.left.data(), stretch.right.data(), stretch.sampleCount());
        held_.forgetBehind(heard_ - rewind);
        // A throw leaves `more` false, so it ends the song where decoding stopped, and failure()
        // tells why.
        if (!more) ended_ = true;
        if (failed) failure_ = failed;
    }
}

void StreamedSong::read(int64_t from, float *interleaved, int count) {
    const std::lock_guard lock(mutex_);
    copyInterleaved(held_.track(), from, interleaved, count);
}

void StreamedSong::follow(int64_t heard) {
    {
        const std::lock_guard lock(mutex_);
        // An unmoved position cannot change what is wanted, so the loop is not woken.
        if (heard == heard_) return;
        heard_ = heard;
    }
    changed_.notify_all();
}

int64_t StreamedSong::end() const {
    const std::lock_guard lock(mutex_);
    return ended_ ? held_.end() : INT64_MAX;
}

int64_t StreamedSong::length() const {
    const std::lock_guard lock(mutex_);
    return ended_ ? held_.end() : declared_;
}

// Within what is held, nothing need be decoded again; beyond it, a file
// seeks, and a stream stays within what it holds. The end of a file is
// where its header says, while decoding has not found it.
int64_t StreamedSong::seek(int64_t target) {
    std::unique_lock lock(mutex_);
    const int64_t first = held_.track().firstSample, last = held_.end();
    const int64_t songEnd = ended_ ? last : declared_ > 0 ? declared_ : INT64_MAX;
    // With 1000 to 5000 held of a longer song, 3000 returns at once; 9000 is sought in a file but
    // becomes 5000 in a stream.
    target = std::clamp<int64_t>(target, 0, songEnd);
    if (target >= first && target <= last) return target;
    if (!seekable_) return std::clamp(target, first, last);
    seekTo_ = target;
    // Moved along with the target, so that the loop measures what to decode and what to forget
    // from there.
    heard_ = target;
    lock.unlock();
    changed_.notify_all();
    return target;
}

// `use` runs with the mutex held: it must not call this object's locking methods, and the loop
// cannot add samples until it returns.
void StreamedSong::withSamples(const std::function<void(const AudioTrack &)> &use) {
    const std::lock_guard lock(mutex_);
    use(held_.track());
}

std::exception_ptr StreamedSong::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}
