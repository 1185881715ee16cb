// quivelle render: turns a song (or the built-in demo) into a video of the
// visualization with the song as its soundtrack, or into PNG pictures.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "player/audio_decoder.h"
#include "player/commands.h"
#include "player/demo_track.h"
#include "player/failure.h"
#include "player/interrupt.h"
#include "player/module_loader.h"
#include "player/output_file.h"
#include "player/progress.h"
#include "player/video_writer.h"
#include "player/visualizer.h"

namespace {

struct RenderOptions {
    std::string audioPath;
    std::string outputPath;
    std::string size = "1280x720";
    int fps = 60;
    double start = 0;
    std::optional<double> duration;
    std::optional<double> at;
    std::string formatName;
    bool doubleRows = false;
    bool force = false;
    bool quiet = false;
    std::filesystem::path modulePath;
};

enum class OutputKind { file, sequence, still, discard };

OutputKind outputKind(const AVOutputFormat *format, const std::string &outputPath) {
    const std::string name = format->name;
    if (name == "null") return OutputKind::discard;
    if (name == "image2")
        return outputPath.find('%') != std::string::npos ? OutputKind::sequence : OutputKind::still;
    if (format->flags & AVFMT_NOFILE) throw Failure("--format " + name + " is not supported");
    return OutputKind::file;
}

// Frame i shows the sound up to start + i / fps; its stretch of soundtrack
// runs from there to the next frame.
int64_t frameSample(int64_t startSample, int64_t frame, int fps) {
    return startSample + frame * AudioTrack::sampleRate / fps;
}

void render(const RenderOptions &options) {
    catchInterrupts();
    const Size size = parseSize(options.size, 2, 2, 7680, 4320);
    if (options.fps < 1 || options.fps > 240)
        throw Failure("--fps " + std::to_string(options.fps) + ": must be 1 to 240");
    if (options.start < 0) throw Failure("--start must not be negative");
    if (options.duration && *options.duration <= 0) throw Failure("--duration must be positive");

    const AVOutputFormat *format = chooseOutputFormat(options.outputPath, options.formatName);
    const OutputKind kind = outputKind(format, options.outputPath);
    if (kind == OutputKind::still && !options.at)
        throw Failure(
            options.outputPath +
            ": one picture needs --at T; for every frame use a pattern such as frames/%05d.png");
    if (kind != OutputKind::still && options.at)
        throw Failure("--at writes one picture: give an image name such as still.png");

    const LoadedModule module(options.modulePath);
    const AudioTrack track =
        options.audioPath.empty() ? synthesizeDemoTrack() : decodeAudioFile(options.audioPath);
    const std::string trackName = options.audioPath.empty() ? track.name : options.audioPath;

    if (options.start >= track.duration())
        throw Failure("--start " + std::to_string(options.start) + " is beyond the end of " +
                      trackName);
    const int64_t startSample = std::llround(options.start * AudioTrack::sampleRate);
    int64_t endSample = track.sampleCount();
    if (options.duration)
        endSample = std::min<int64_t>(
            endSample, startSample + std::llround(*options.duration * AudioTrack::sampleRate));
    int64_t frames =
        std::max<int64_t>(1, std::llround(static_cast<double>(endSample - startSample) *
                                          options.fps / AudioTrack::sampleRate));
    int64_t firstDrawn = 0;
    if (options.at) {
        if (*options.at < options.start || *options.at > track.duration())
            throw Failure("--at " + std::to_string(*options.at) + " is outside " + trackName +
                          " (0 to " + std::to_string(track.duration()) + " s, from --start)");
        // The picture shown at T; at the very end, the video's last one.
        firstDrawn = std::min<int64_t>(
            frames - 1,
            static_cast<int64_t>(std::floor((*options.at - options.start) * options.fps + 1e-9)));
        frames = firstDrawn + 1;
    }

    std::unique_ptr<OutputFile> output;
    std::string writePath = options.outputPath;
    if (kind == OutputKind::file || kind == OutputKind::still)
        output = std::make_unique<OutputFile>(options.outputPath, options.force);
    else if (kind == OutputKind::sequence)
        output = std::make_unique<OutputFile>(options.outputPath, frames, options.force);
    if (output) writePath = output->writePath();

    VideoWriter writer(format, writePath, options.outputPath, size.width, size.height, options.fps);
    Visualizer visualizer(module.descriptor, options.doubleRows);
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0);
    const Surface surface{pixels.data(), size.width, size.height, size.width};
    Progress progress(frames, options.quiet);

    visualizer.restart();
    for (int64_t frame = 0; frame < frames; frame++) {
        if (interrupted()) throw Failure("interrupted; nothing was written");
        const int64_t from = frameSample(startSample, frame, options.fps);
        if (frame < firstDrawn) {
            visualizer.skip(track, from);
        } else {
            visualizer.draw(track, from, surface);
            writer.writePicture(pixels.data());
            const int64_t to =
                frame + 1 == frames ? endSample : frameSample(startSample, frame + 1, options.fps);
            if (writer.hasAudio() && to > from)
                writer.writeAudio(track.left.data() + from, track.right.data() + from,
                                  std::min(to, endSample) - from);
        }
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
    command->add_option("--fps", options->fps, "Frames a second, 1 to 240")->capture_default_str();
    command->add_option("--start", options->start, "Start this many seconds into the song")
        ->capture_default_str();
    command->add_option("--duration", options->duration,
                        "Render this many seconds (default: to the end)");
    command->add_option("--at", options->at,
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
