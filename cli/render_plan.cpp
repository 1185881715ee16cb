/*
 * Turns the text of the render options into typed values and refuses combinations that give no
 * output. The picture size is read first because the pixel scale must divide it, and the times
 * come before the timeline planned from them. The output type is then held against the timeline,
 * since a single picture and a run of frames need different kinds of file. A refusal is thrown, so
 * a caller gets a complete plan or none.
 */
#include "cli/render_plan.h"

#include "cli/usage_failure.h"
#include "engine/failure.h"

namespace {

RenderTimes renderTimes(const RenderOptions &options) {
    RenderTimes times;
    times.fps = parseFrameRate(options.fps);
    times.start = parseTime(options.start, "--start");
    if (!options.duration.empty()) times.duration = parseTime(options.duration, "--duration");
    // --to is a moment in the song, kept as a length from --start: --start 10 with --to 25 gives a
    // duration of 15.
    if (!options.to.empty()) {
        times.duration = parseTime(options.to, "--to") - times.start;
        // Checked here so that the message names --to; planTimeline would refuse the same value as
        // a --duration.
        if (*times.duration <= 0)
            throw UsageFailure("--to " + options.to + " is not after --start");
    }
    if (!options.at.empty()) times.at = parseTime(options.at, "--at");
    return times;
}

// --pixel-scale: auto is 2, where the picture has black rows to keep
// black through 4:2:0 chroma, and 1 with --double-rows or an odd size.
int pixelScale(const RenderOptions &options, const PictureSize &size) {
    if (options.pixelScale == "auto")
        return options.doubleRows || size.width % 2 || size.height % 2 ? 1 : 2;
    const std::string &text = options.pixelScale;
    // At most two digits, so std::stoi can neither fail nor overflow. Other text becomes 0 and
    // falls to the range check below.
    const bool whole = !text.empty() && text.size() <= 2 &&
                       text.find_first_not_of("0123456789") == std::string::npos;
    const int scale = whole ? std::stoi(text) : 0;
    if (scale < 1 || scale > 8)
        throw UsageFailure("--pixel-scale " + text + ": expected auto or a whole number, 1 to 8");
    // 1920x1080 passes with 8 (240 by 135 squares) but not with 7, which leaves 2 columns over.
    if (size.width % scale || size.height % scale)
        throw UsageFailure("--pixel-scale " + text + ": " + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + " is not a whole number of " + text + "x" +
                           text + " squares");
    return scale;
}

}  // namespace

RenderPlan planRender(const RenderOptions &options, const std::string &outputName) {
    const PictureSize size = parseSize(options.size, 2, 2, 7680, 4320);
    const RenderTimes times = renderTimes(options);
    const RenderTimeline timeline = planTimeline(times);
    const OutputType output = chooseOutputType(outputName, options.formatName);
    if (output.kind == OutputKind::still && !timeline.still)
        throw UsageFailure(
            outputName +
            ": one picture needs --at T; for every frame use a pattern such as frames/%05d.png");
    if (output.kind != OutputKind::still && timeline.still)
        throw UsageFailure("--at writes one picture: give an image name such as still.png");
    // Filled by position, so the order must match the fields of RenderPlan. The two zeros are the
    // bit rates, replaced below only when given.
    RenderPlan plan{size,
                    times,
                    timeline,
                    output,
                    0,
                    0,
                    parsePlacement(options.titlePosition, "--title-position"),
                    parsePlacement(options.coverPosition, "--cover-position"),
                    parsePlacement(options.logoPosition, "--logo-position")};
    plan.pixelScale = pixelScale(options, size);
    if (!options.videoBitrate.empty())
        plan.videoBitrate = parseBitrate(options.videoBitrate, "--video-bitrate");
    if (!options.audioBitrate.empty())
        plan.audioBitrate = parseBitrate(options.audioBitrate, "--audio-bitrate");
    return plan;
}
