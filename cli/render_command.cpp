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
                                       int64_t pictures) {
    switch (kind) {
        case OutputKind::file:
        case OutputKind::still:
            return std::make_unique<OutputFile>(options.outputPath, options.force);
        case OutputKind::sequence:
            return std::make_unique<OutputFile>(options.outputPath, pictures, options.force);
        case OutputKind::discard:
            break;
    }
    return nullptr;
}

void render(const RenderOptions &options) {
    catchInterrupts();
    const PictureSize size = parseSize(options.size, 2, 2, 7680, 4320);
    const RenderTimes &times = options.times;
    if (times.fps < 1 || times.fps > 240)
        throw Failure("--fps " + std::to_string(times.fps) + ": must be 1 to 240");
    if (times.start < 0) throw Failure("--start must not be negative");
    if (times.duration && *times.duration <= 0) throw Failure("--duration must be positive");

    const OutputType type = chooseOutputType(options.outputPath, options.formatName);
    if (type.kind == OutputKind::still && !times.at)
        throw Failure(
            options.outputPath +
            ": one picture needs --at T; for every frame use a pattern such as frames/%05d.png");
    if (type.kind != OutputKind::still && times.at)
        throw Failure("--at writes one picture: give an image name such as still.png");

    const LoadedModule module(options.modulePath);
    const AudioTrack track =
        options.audioPath.empty() ? synthesizeDemoTrack() : decodeAudioFile(options.audioPath);
    const RenderTimeline timeline = planTimeline(
        times, track.sampleCount(), options.audioPath.empty() ? track.name : options.audioPath);

    const std::unique_ptr<OutputFile> output = openOutput(options, type.kind, timeline.frames);
    VideoWriter writer(type, output ? output->writePath() : options.outputPath, options.outputPath,
                       size.width, size.height, times.fps);
    Visualizer visualizer(module.descriptor, options.doubleRows);
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0);
    const HostSurface surface{pixels.data(), size.width, size.height, size.width};
    Progress progress(timeline.frames, options.quiet);

    // A frame between two of the module's calls shows the last picture again.
    visualizer.restart(timeline.startSample);
    for (int64_t frame = 0; frame < timeline.frames; frame++) {
        if (interrupted()) throw Failure("interrupted; nothing was written");
        const int64_t from = timeline.frameSample(frame);
        visualizer.show(track, from, surface);
        writer.writePicture(pixels.data());
        const int64_t to =
            frame + 1 == timeline.frames ? timeline.endSample : timeline.frameSample(frame + 1);
        if (writer.hasAudio() && to > from)
            writer.writeAudio(track.left.data() + from, track.right.data() + from,
                              std::min(to, timeline.endSample) - from);
        progress.update(frame + 1);
    }
    writer.finish();
    if (output) output->commit();
    progress.finish();
}

}  // namespace

void addRenderCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "render",
        "Render a video of the visualization with the song as its soundtrack (or PNG pictures). "
        "Without AUDIO, renders the built-in 30-second demo track.");
    auto options = std::make_shared<RenderOptions>();
    command->add_option("AUDIO", options->audioPath, "Audio file in any format FFmpeg reads");
    command
        ->add_option("-o,--output", options->outputPath,
                     "Output: .mp4, .mov, .mkv, .webm, a pattern such as frames/%05d.png, or one "
                     ".png with --at")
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
