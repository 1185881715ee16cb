// Drives a loaded module from audio: the host side shared by every front
// end that shows the picture.
//
// The module is called on one steady clock of song time, 60 times a
// second (callsPerSecond), whatever rate the output is written or the
// display refreshes at: call k shows the sound up to startSample + k *
// samplesPerCall. show() brings the module up to the moment asked for:
// the calls due before it advance the spin without a picture, and the
// newest is drawn. So a video at any frame rate, a still, and a window on
// a display of any refresh rate all show the same pictures at the same
// moments of the song; a frame that falls between two calls shows the
// last one again.
//
// Each call analyses the sound into a FrameData record (engine/
// band_analyzer.h), has the module draw into the surface, and fills the odd
// rows, which the module leaves to the host: black (its scanline look) or,
// with doubleRows, a copy of the drawn row above.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio_track.h"
#include "engine/band_analyzer.h"
#include "engine/host_surface.h"
#include "module/core/types.h"

class Visualizer {
  public:
    static constexpr int callsPerSecond = 60;
    static constexpr int samplesPerCall = AudioTrack::sampleRate / callsPerSecond;

    Visualizer(const ModuleDescriptor *module, bool doubleRows);

    // Calls initialize, so the spin starts again from zero, and starts the
    // clock at `startSample`: call 0 shows the sound up to there.
    void restart(int64_t startSample = 0);

    // Brings the module to `sample` (of the song, as `track` counts them):
    // runs every call due up to it and draws the newest into `surface`.
    // Returns false when no call was due since the last one drawn, or the
    // module's renderFrame returned 0 (it drew nothing): the host then
    // shows the last picture again. Moving backwards (a seek) goes on from
    // the call at `sample` with the spin gathered so far.
    // `oddRowsAreBlack` says the surface's odd rows are black already (a
    // zeroed buffer that only show() draws into): without doubleRows they
    // are then left as they are, which spares clearing half the picture
    // on every frame.
    bool show(const AudioTrack &track, int64_t sample, const HostSurface &surface,
              bool oddRowsAreBlack = false);

    // show() in its two halves, for a host that analyses the next moment
    // while the module draws the last. analyze() runs the band analysis of
    // every call due up to `sample` into `calls` (the newest last) and
    // returns false, leaving `calls` empty, when none is due; draw() makes
    // those calls, drawing the newest into `surface`. The two touch
    // separate state: each may run on a thread of its own, as long as each
    // is called in order, every analyze() is followed by its draw(), and
    // restart() and setDoubleRows() wait until both are idle.
    bool analyze(const AudioTrack &track, int64_t sample, std::vector<FrameData> *calls);
    // draw() returns false when renderFrame returned 0, as show() does.
    bool draw(const std::vector<FrameData> &calls, const HostSurface &surface,
              bool oddRowsAreBlack = false);

    // Moves the clock on to the call at `sample`, when that lies ahead,
    // leaving out the spin of the calls between: for a player whose track
    // begins afresh far ahead (a seek), where they would see no sound and
    // only cost time, an hour's worth in a long song.
    void skipTo(int64_t sample);

    // True when show() at `sample` would draw: a host that must first
    // fetch its surface (lock a texture, say) asks before it does.
    bool due(int64_t sample) const;

    // The moment of the next call to be made, from which the analysis will
    // read back BandAnalyzer::historySamples (engine/sound_feed.h).
    int64_t nextMoment() const { return startSample_ + nextCall_ * samplesPerCall; }

    // Changes what the odd rows show from the next picture on, without
    // restarting the module.
    void setDoubleRows(bool doubleRows) { doubleRows_ = doubleRows; }

  private:
    // Fills the odd rows of a surface the module has drawn.
    void fillOddRows(const HostSurface &surface) const;

    const ModuleDescriptor *module_;
    bool doubleRows_;
    BandAnalyzer analyzer_;
    std::vector<FrameData> calls_;  // show()'s, kept for their room
    int64_t startSample_ = 0;
    int64_t nextCall_ = 0;
};
