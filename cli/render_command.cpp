// quivelle render: turns a song (or the built-in demo) into a video of the
// visualization with the song as its soundtrack, or into PNG pictures.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/media/audio_decoder.h"
#include "cli/media/output_file.h"
#include "cli/media/output_type.h"
#include "cli/media/video_writer.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/render_timeline.h"
#include "cli/track_window.h"
#include "engine/demo_track.h"
#include "engine/failure.h"
#include "engine/module_loader.h"
#include "engine/visualizer.h"

namespace {

struct RenderOptions {
    std::string audioPath;
    std::string outputPath;
    std::string size = "1280x720";
    RenderTimes times;
    std::string formatName;
    bool doubleRows = false;
    bool force = false;
    bool quiet = false;
    std::filesystem::path modulePath;
};

// The file (or the folder of pictures) that appears only once complete;
// nothing for the null muxer.
std::unique_ptr<OutputFile> openOutput(const RenderOptions &options, OutputKind kind,
                                       int64_t expectedPictures) {
    switch (kind) {
        case OutputKind::file:
        case OutputKind::still:
            return std::make_unique<OutputFile>(options.outputPath, options.force);
        case OutputKind::sequence:
            return std::make_unique<OutputFile>(options.outputPath, expectedPictures,
                                                options.force);
        case OutputKind::discard:
            break;
    }
    return nullptr;
}

// The song as the render reaches it: from its file, decoded on the way, or
// the built-in demo. `songSamples` gets the length the file's header gives
// (0 when it does not say).
// What the analysis needs of the song behind the moment it is at: the 3 s
// its loudness is measured over, and a window.
constexpr int64_t keptBehind = 4 * AudioTrack::sampleRate;

TrackWindow openSong(const std::string &audioPath, std::unique_ptr<AudioDecoder> *decoder,
                     int64_t *songSamples) {
    if (audioPath.empty()) {
        auto demo = std::make_shared<AudioTrack>(synthesizeDemoTrack());
        *songSamples = demo->sampleCount();
        return TrackWindow(demo->name, keptBehind, [demo](AudioTrack *track) mutable {
            if (!demo) return false;
            track->left = std::move(demo->left);
            track->right = std::move(demo->right);
            demo.reset();
            return true;
        });
    }
    *decoder = std::make_unique<AudioDecoder>(audioPath);
    *songSamples = (*decoder)->declaredSamples();
    return TrackWindow(audioPath, keptBehind, [source = decoder->get()](AudioTrack *track) {
        return source->decodeMore(track);
    });
}

std::string secondsText(int64_t samples) {
    return std::to_string(static_cast<double>(samples) / AudioTrack::sampleRate);
}

void render(const RenderOptions &options) {
    catchInterrupts();
    const PictureSize size = parseSize(options.size, 2, 2, 7680, 4320);
    const RenderTimes &times = options.times;
    const RenderTimeline timeline = planTimeline(times);

    const OutputType type = chooseOutputType(options.outputPath, options.formatName);
    if (type.kind == OutputKind::still && !timeline.still)
        throw Failure(
            options.outputPath +
            ": one picture needs --at T; for every frame use a pattern such as frames/%05d.png");
    if (type.kind != OutputKind::still && timeline.still)
        throw Failure("--at writes one picture: give an image name such as still.png");

    const LoadedModule module(options.modulePath);
    std::unique_ptr<AudioDecoder> decoder;
    int64_t declaredSamples = 0;
    TrackWindow song = openSong(options.audioPath, &decoder, &declaredSamples);
    const std::string &songName = song.track().name;
    if (!song.reach(timeline.startSample + 1))
        throw Failure("--start " + std::to_string(times.start) + " is beyond the end of " +
                      songName);

    const int64_t expected = declaredSamples > 0 ? timeline.framesFor(declaredSamples) : 0;
    // Standard output is written as it goes: a pipe cannot be taken back.
    const std::unique_ptr<OutputFile> output =
        options.outputPath == "-" ? nullptr : openOutput(options, type.kind, expected);
    VideoWriter writer(type, output ? output->writePath() : options.outputPath, options.outputPath,
                       size.width, size.height, times.fps);
    Visualizer visualizer(module.descriptor, options.doubleRows);
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0);
    const HostSurface surface{pixels.data(), size.width, size.height, size.width};
    visualizer.restart(timeline.startSample);

    if (timeline.still) {
        // The spin gathered since --start, a second of the song at a time,
        // so that only a few seconds of it are ever held.
        const HostSurface none{nullptr, 0, 0, 0};
        const int64_t step = AudioTrack::sampleRate;
        Progress progress((timeline.firstSample - timeline.startSample) / step + 1,
                          "seconds of the song", options.quiet);
        int64_t done = 0;
        for (int64_t at = timeline.startSample + step; at + step <= timeline.firstSample;
             at += step) {
            if (interrupted()) throw Failure("interrupted; nothing was written");
            if (!song.reach(at)) break;
            visualizer.show(song.track(), at, none);
            progress.update(++done);
        }
        if (!song.reach(timeline.firstSample))
            throw Failure("--at " + std::to_string(*times.at) + " is outside " + songName +
                          " (0 to " + secondsText(song.songSamples()) + " s, from --start)");
        visualizer.show(song.track(), timeline.firstSample, surface);
        writer.writePicture(pixels.data());
        writer.finish();
        if (output) output->commit();
        progress.finish(done + 1);
        return;
    }

    // A frame between two of the module's calls shows the last picture
    // again. The frames run until the song, or --duration, ends.
    Progress progress(expected, "frames", options.quiet);
    int64_t frame = 0;
    for (bool more = true; more; frame++) {
        if (interrupted()) throw Failure("interrupted; nothing was written");
        const int64_t from = timeline.frameSample(frame);
        visualizer.show(song.track(), from, surface);
        writer.writePicture(pixels.data());
        // Its stretch of the soundtrack runs to the next frame, the last
        // frame's to the end of the song or of --duration, never further.
        const int64_t needed = timeline.sampleNeededFor(frame + 1);
        more = needed != INT64_MAX && song.reach(needed);
        if (!more) song.reach(timeline.limitSample);
        const int64_t to =
            more ? timeline.frameSample(frame + 1) : timeline.endSample(song.songSamples());
        if (writer.hasAudio() && to > from) {
            const AudioTrack &track = song.track();
            const size_t at = static_cast<size_t>(from - track.firstSample);
            writer.writeAudio(track.left.data() + at, track.right.data() + at, to - from);
        }
        if (song.ended()) progress.setTotal(timeline.framesFor(song.songSamples()));
        progress.update(frame + 1);
    }
    writer.finish();
    if (output) output->commit();
    progress.finish(frame);
}

}  // namespace

void addRenderCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "render",
        "Render a video of the visualization with the song as its soundtrack (or PNG pictures). "
        "Without AUDIO, renders the built-in 30-second demo track.");
    auto options = std::make_shared<RenderOptions>();
    command->add_option("AUDIO", options->audioPath,
                        "Audio file in any format FFmpeg reads, or - for standard input");
    command
        ->add_option("-o,--output", options->outputPath,
                     "Output: .mp4, .mov, .mkv, .webm, a pattern such as frames/%05d.png, one "
                     ".png with --at, or - for standard output with --format (such as matroska, "
                     "nut or mpegts); a file appears only once complete, while standard output "
                     "is written as the render goes, so on an error what was written stays and "
                     "the exit status is 1")
        ->required();
    command->add_option("--size", options->size, "Picture size WxH, 2x2 to 7680x4320")
        ->capture_default_str();
    command->add_option("--fps", options->times.fps, "Frames a second, 1 to 240")
        ->capture_default_str();
    command->add_option("--start", options->times.start, "Start this many seconds into the song")
        ->capture_default_str();
    command->add_option("--duration", options->times.duration,
                        "Render this many seconds (default: to the end)");
    command->add_option("--at", options->times.at,
                        "Write the one picture the video shows at this many seconds");
    command->add_option("--format", options->formatName,
                        "Force an FFmpeg muxer by name (null: render, write nothing)");
    command->add_flag("--double-rows", options->doubleRows,
                      "Copy each drawn row into the row below, not black");
    command->add_flag("--force", options->force, "Replace an existing output");
    command->add_flag("--quiet", options->quiet, "No progress on standard error");
    addModuleOption(command, &options->modulePath);
    command->callback([options] { render(*options); });
}
