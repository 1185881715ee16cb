// quivelle trace: drives the module frame by frame from a level file and
// prints one line per frame, "INDEX CRC RESULT", where CRC is the CRC-32 of
// the whole surface buffer. Nothing else goes to standard output, so the
// output of two builds can be compared line for line.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/level_file.h"
#include "cli/options.h"
#include "cli/usage_failure.h"
#include "engine/failure.h"
#include "engine/module_loader.h"
#include "engine/trace_surface.h"

namespace {

struct TraceOptions {
    std::string levelsPath;
    int32_t width = 256;
    int32_t height = 256;
    int32_t pitch = 0;
    // Needed beside `pitch` because 0 can be typed too: "--pitch 0" must be checked as given, not
    // replaced by the width.
    bool pitchGiven = false;
    std::string fill = "DEADBEEF";
    bool noInit = false;
    bool spare = false;
    std::filesystem::path modulePath;
};

uint32_t parseFill(const std::string &text) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that is no hex digit, so "12G" is caught by `end`.
    // "0x" alone leaves no digits, and "000000001" is refused for its nine digits although its
    // value would fit.
    if (digits.empty() || digits.size() > 8 || error != std::errc() ||
        end != digits.data() + digits.size())
        throw UsageFailure("--fill " + text + ": expected a 32-bit hex value such as DEADBEEF");
    return value;
}

// Both a missing callback and a result other than 1 end the trace; the frame named is the one
// about to be drawn.
void checkSpareCallback(SpareCallback callback, const char *slot, long frame) {
    if (!callback) throw Failure(std::string("--spare: the module has no ") + slot);
    if (callback(1, 2, 3) != 1)
        throw Failure(std::string(slot) + " did not return 1 before frame " +
                      std::to_string(frame));
}

void runTrace(const TraceOptions &options) {
    // The options are checked before the module is loaded or the level file opened, so a bad one
    // is reported as a usage error whatever state those are in.
    const int32_t pitch = options.pitchGiven ? options.pitch : options.width;
    // A negative pitch counts by its size: width 10 refuses -9 and accepts -10. llabs works in a
    // wider type, where even the lowest int32_t has a positive counterpart. A width of 0 or less
    // has no row to fit and is not checked.
    if (options.width > 0 && std::llabs(pitch) < options.width)
        throw UsageFailure("--pitch " + std::to_string(pitch) + " is narrower than --width " +
                           std::to_string(options.width));
    const uint32_t fill = parseFill(options.fill);

    const LoadedModule module(options.modulePath);
    const ModuleDescriptor *descriptor = module.descriptor;

    // Owns only a file opened here: for standard input it stays null and nothing is closed. It is
    // declared before `levels`, which reads from the stream, so that the file is closed after
    // `levels` is gone.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> opened(nullptr, std::fclose);
    std::FILE *stream = stdin;
    if (options.levelsPath != "-") {
        opened.reset(std::fopen(options.levelsPath.c_str(), "rb"));
        if (!opened)
            throw Failure(options.levelsPath + ": cannot open the level file (" +
                          std::strerror(errno) + ")");
        stream = opened.get();
    }
    LevelFile levels(stream, options.levelsPath == "-" ? "standard input" : options.levelsPath);

    // Made once for the whole run: the fill is there before the first frame, and pixels a frame
    // does not draw keep what they had, which the CRC then covers.
    TraceSurface surface(options.height, pitch, fill);
    auto frame = std::make_unique<FrameData>();
    if (!options.noInit) descriptor->initialize();
    // Frames are numbered from 0, and a level file without any frame prints nothing.
    for (long index = 0; levels.next(frame.get()); index++) {
        // Comes before renderFrame, so when a callback fails no line is printed for that frame.
        if (options.spare) {
            checkSpareCallback(descriptor->extraCallbackA, "extraCallbackA", index);
            checkSpareCallback(descriptor->extraCallbackB, "extraCallbackB", index);
        }
        const int32_t result = descriptor->renderFrame(surface.pixels, options.width,
                                                       options.height, pitch, frame.get());
        // The CRC is padded to eight digits, so equal checksums are equal text when two outputs
        // are compared.
        std::printf("%ld %08X %d\n", index, static_cast<unsigned>(surface.crc()),
                    static_cast<int>(result));
    }
    std::fflush(stdout);
}

}  // namespace

void addTraceCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "trace",
        "Drive the module from a level file and print, per frame, its index, the CRC-32 of the "
        "whole surface buffer and renderFrame's result");
    // CLI11 keeps references to these fields and fills them during parsing, after this function
    // has returned. The callbacks' copies of the pointer keep them alive until then.
    auto options = std::make_shared<TraceOptions>();
    // The FILE type name does more than label the help: flagsOf in the completion scripts reads it
    // to offer file names after --levels.
    command
        ->add_option("--levels", options->levelsPath,
                     "512 bytes a frame: channel 0's 256 band levels, then channel 1's; - reads "
                     "standard input")
        ->required()
        ->type_name("FILE");
    command->add_option("--width", options->width, "Surface width in pixels")
        ->capture_default_str();
    command->add_option("--height", options->height, "Surface height in rows")
        ->capture_default_str();
    // The each callback runs when a value is given, which is how runTrace learns that the pitch is
    // not to follow the width.
    command
        ->add_option("--pitch", options->pitch,
                     "Pixels from one row to the next, may be negative (default: width)")
        ->each([options](const std::string &) { options->pitchGiven = true; });
    command->add_option("--fill", options->fill, "Hex pixel value the buffer starts with")
        ->capture_default_str();
    command->add_flag("--no-init", options->noInit,
                      "Do not call initialize before the first frame");
    command->add_flag("--spare", options->spare,
                      "Call both spare callbacks before every frame; fail unless they return 1");
    addModuleOption(command, &options->modulePath);
    command->callback([options] { runTrace(*options); });
}
