// quivelle render: turns a song (or the built-in demo) into a video of the
// visualization with the song as its soundtrack, or into PNG pictures.
#include <unistd.h>

#include <algorithm>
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
#include "cli/media/picture_file.h"
#include "cli/media/picture_overlay.h"
#include "cli/media/song_title.h"
#include "cli/media/video_writer.h"
#include "cli/options.h"
#include "cli/picture_drawer.h"
#include "cli/progress.h"
#include "cli/render_batch.h"
#include "cli/render_options.h"
#include "cli/render_plan.h"
#include "cli/render_timeline.h"
#include "cli/site_presets.h"
#include "cli/terminal_text.h"
#include "cli/track_window.h"
#include "cli/usage_failure.h"
#include "cli/utf8.h"
#include "engine/demo_track.h"
#include "engine/failure.h"
#include "engine/module_loader.h"
#include "engine/visualizer.h"

namespace {

// The file (or the folder of pictures) that appears only once complete;
// nothing for the null muxer.
std::unique_ptr<OutputFile> openOutput(const RenderOptions &options, OutputKind kind,
                                       std::vector<ReadFile> inputs) {
    if (kind == OutputKind::discard) return nullptr;
    return std::make_unique<OutputFile>(options.outputPath, kind == OutputKind::sequence,
                                        options.force, std::move(inputs));
}

// The song as the render reaches it: from its file, decoded on the way, or
// without one the built-in demo. `songSamples` gets the length the file's
// header gives (0 when it does not say).
TrackWindow openSong(const std::optional<std::string> &audioPath,
                     std::unique_ptr<AudioDecoder> *decoder, int64_t *songSamples) {
    if (!audioPath) {
        auto demo = std::make_shared<AudioTrack>(synthesizeDemoTrack());
        *songSamples = demo->sampleCount();
        return TrackWindow(demo->name, [demo](AudioTrack *track) mutable {
            if (!demo) return false;
            track->left = std::move(demo->left);
            track->right = std::move(demo->right);
            demo.reset();
            return true;
        });
    }
    *decoder = std::make_unique<AudioDecoder>(*audioPath, interrupted);
    *songSamples = (*decoder)->declaredSamples();
    return TrackWindow(*audioPath, [source = decoder->get()](AudioTrack *track) {
        return source->decodeMore(track);
    });
}

std::vector<ReadFile> filesRead(const RenderOptions &options,
                                const std::optional<std::string> &audioPath) {
    std::vector<ReadFile> files = options.filesBesideSong();
    if (audioPath) files.push_back({*audioPath, "the song being rendered"});
    return files;
}

// The encoders' settings for this song: the options', with the song's tags
// and rate, and what --audio-codec copy copies.
EncoderSettings encoderSettings(const RenderOptions &options, const RenderPlan &plan,
                                const AudioDecoder *decoder) {
    const FrameRate fps = plan.times.fps;
    EncoderSettings settings;
    settings.frameRate = AVRational{static_cast<int>(fps.num), static_cast<int>(fps.den)};
    settings.videoCodec = options.videoCodec;
    settings.audioCodec = options.audioCodec;
    settings.crf = options.crf;
    settings.preset = options.preset;
    settings.videoBitrate = plan.videoBitrate;
    settings.pixelScale = plan.pixelScale;
    settings.audioBitrate = plan.audioBitrate;
    if (decoder) {
        settings.tags = decoder->tags();
        settings.audioSampleRate = decoder->sampleRate();
        settings.copiedAudio = decoder->codecParameters();
        settings.copiedTimeBase = decoder->timeBase();
    }
    if (!options.site.empty()) {
        // A closed GOP of half the frame rate, and 48 kHz, as the sites ask.
        settings.profile = sitePresetProfile;
        settings.keyframeEvery =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(fps.num) / fps.den / 2)));
        settings.audioSampleRate = sitePresetSampleRate;
    }
    return settings;
}

// With --audio-codec copy, the song's packets that begin within the render's
// stretch, shifted to start at --start, as they are read. Reading begins
// before the writer exists: until then they wait here.
class SoundtrackCopy {
  public:
    SoundtrackCopy(AudioDecoder *decoder, const RenderTimeline &timeline) {
        const AVRational timeBase = decoder->timeBase();
        const AVRational samples{1, AudioTrack::sampleRate};
        start_ = av_rescale_q(timeline.startSample, samples, timeBase);
        if (timeline.limitSample != INT64_MAX)
            end_ = av_rescale_q(timeline.limitSample, samples, timeBase);
        decoder->copyPacketsTo([this](ffmpeg::Packet packet) { take(std::move(packet)); });
    }

    void writeTo(VideoWriter *writer) {
        writer_ = writer;
        for (ffmpeg::Packet &packet : waiting_)
            writer_->copyAudio(std::move(packet));
        waiting_.clear();
    }

  private:
    void take(ffmpeg::Packet packet) {
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time < start_ || time >= end_) return;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= start_;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= start_;
        if (writer_) return writer_->copyAudio(std::move(packet));
        waiting_.push_back(std::move(packet));
    }

    int64_t start_ = 0, end_ = INT64_MAX;
    VideoWriter *writer_ = nullptr;
    std::vector<ffmpeg::Packet> waiting_;
};

// What was written into a stream (standard output, a FIFO, a device) as
// the render went cannot be taken back; a file was not written at all.
void stopIfInterrupted(bool inPlace, const std::string &outputName) {
    if (!interrupted()) return;
    if (!inPlace) throw Failure("interrupted; nothing was written");
    throw Failure("interrupted; what went into " +
                  (outputName == "-" ? std::string("standard output") : outputName) +
                  " as the render went stays there");
}

// A signal that came during the last flush still stops the render: the
// output is moved into place only when nothing asked to stop.
void commit(OutputFile *output, bool inPlace, const std::string &outputName) {
    stopIfInterrupted(inPlace, outputName);
    if (output) output->commit();
}

// "Artist — Title" from the song's tags, or with `text` that text with
// {artist}, {title} and {album} standing for them; without tags, the file's
// name.
std::string titleFor(const std::optional<std::string> &text, const std::string &songName,
                     const SongTags &tags) {
    if (text && !text->empty()) {
        std::string title;
        for (size_t at = 0; at < text->size();) {
            bool replaced = false;
            for (const char *key : {"artist", "title", "album"}) {
                const std::string field = std::string("{") + key + "}";
                if (text->compare(at, field.size(), field) == 0) {
                    title += tagValue(tags, key);
                    at += field.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) title += (*text)[at++];
        }
        return title;
    }
    const std::string tagged = titleFromTags(tags);
    return tagged.empty() ? std::filesystem::path(songName).stem().string() : tagged;
}

// What --title, --cover, --progress-bar and --logo ask to be drawn.
OverlaySettings overlaysFor(const RenderOptions &options, const RenderPlan &plan,
                            const AudioDecoder *decoder, const std::string &songName,
                            double renderSeconds) {
    OverlaySettings overlays;
    // A file's name, or a text given, in another encoding than UTF-8 shows
    // what cannot be read as U+FFFD.
    if (options.title)
        overlays.title =
            repairedUtf8(titleFor(options.title, songName, decoder ? decoder->tags() : SongTags{}));
    overlays.titlePlace = plan.titlePlace;
    if (options.cover) {
        if (!options.cover->empty())
            overlays.cover = readPictureFile(*options.cover);
        else if (decoder)
            overlays.cover = decoder->cover();
        if (!overlays.cover)
            throw Failure(songName + " has no cover picture: give one with --cover FILE");
    }
    overlays.coverPlace = plan.coverPlace;
    overlays.coverShare = options.coverSize;
    if (options.progressBar) {
        if (renderSeconds <= 0)
            throw Failure("--progress-bar: " + songName +
                          " does not say how long it is; give --duration");
        overlays.progressSeconds = renderSeconds;
    }
    if (!options.logo.empty()) overlays.logo = readPictureFile(options.logo);
    overlays.logoPlace = plan.logoPlace;
    return overlays;
}

std::string songSeconds(int64_t samples) {
    return secondsText(static_cast<double>(samples) / AudioTrack::sampleRate);
}

constexpr int64_t second = AudioTrack::sampleRate;

// A site's limit is told whenever the video passes it, and the video cut
// only where asked.
void warnOfSiteLimit(const RenderOptions &options, const RenderPlan &plan,
                     const std::string &songName, int64_t lastMoment) {
    if (options.site.empty() || lastMoment == INT64_MAX || plan.timeline.still) return;
    const SitePreset &preset = sitePreset(options.site);
    const int64_t length = lastMoment - plan.timeline.startSample;
    const int minutes = preset.longestSeconds / 60;
    if (preset.longestSeconds > 0 && length > preset.longestSeconds * second)
        warn(
            songName + ": the video is " + songSeconds(length) + " s long, and " + preset.name +
            " takes up to " + std::to_string(minutes) + " minutes" +
            (plan.times.duration ? "" : "; --duration " + std::to_string(minutes) + ":00 cuts it"));
}

// What a render holds once its output is open: the parts that write it.
struct RenderRun {
    const RenderOptions &options;
    const RenderPlan &plan;
    TrackWindow &song;
    Visualizer &visualizer;
    VideoWriter &writer;
    OutputFile *output;  // none for a stream or the null muxer
    bool inPlace;        // the output is a stream, written as the render goes
    Progress &progress;

    // The module draws straight into the frames the encoder takes.
    HostSurface nextSurface() const {
        return HostSurface{writer.pictureToDraw(), writer.drawnWidth(), writer.drawnHeight(),
                           writer.drawnWidth()};
    }

    void stopIfInterrupted() const { ::stopIfInterrupted(inPlace, options.outputPath); }

    // The output completed and moved into place, and the last progress.
    void finish(int64_t lastMoment) {
        writer.finish();
        commit(output, inPlace, options.outputPath);
        progress.finish(lastMoment / second);
    }
};

// Decodes up to --start (an hour of song, perhaps), telling how far it is.
void decodeToStart(const RenderOptions &options, const RenderTimeline &timeline, TrackWindow *song,
                   Progress *progress) {
    for (int64_t at = second; at <= timeline.startSample && song->reach(at); at += second)
        progress->update(at / second);
    if (!song->reach(timeline.startSample + 1))
        throw Failure("--start " + options.start + " is beyond the end of " + song->name() + " (" +
                      songSeconds(song->songSamples()) + " s)");
}

// --at: the one picture of its moment, with the spin gathered since
// --start a second of the song at a time, so that only a few seconds of it
// are ever held.
void writeStill(RenderRun &run) {
    const RenderTimeline &timeline = run.plan.timeline;
    const HostSurface none{nullptr, 0, 0, 0};
    for (int64_t at = timeline.startSample + second; at + second <= timeline.firstMoment;
         at += second) {
        run.stopIfInterrupted();
        if (!run.song.reach(at)) break;
        run.visualizer.show(run.song.track(), at, none);
        run.song.readFrom(run.visualizer.nextMoment());
        run.progress.update(at / second);
    }
    if (!run.song.reach(timeline.firstMoment))
        throw Failure("--at " + run.options.at + " is outside " + run.song.name() + " (0 to " +
                      songSeconds(run.song.songSamples()) + " s, from --start)");
    run.visualizer.show(run.song.track(), timeline.firstMoment, run.nextSurface(),
                        run.writer.keepsBlackRows());
    run.writer.writePicture(false);
    run.finish(timeline.firstMoment);
}

// Every frame until the song, or --duration, ends, with its stretch of the
// soundtrack. A frame between two of the module's calls shows the last
// picture again. Each frame's sound is analysed while the module draws the
// frame before.
void writeFrames(RenderRun &run) {
    const RenderTimeline &timeline = run.plan.timeline;
    TrackWindow &song = run.song;
    VideoWriter &writer = run.writer;
    PictureDrawer drawer(&run.visualizer);
    bool drawing = false;  // the last frame's picture is being drawn
    // `mayRepeat`: the next frame may show the same picture again.
    const auto writeLastFrame = [&](bool mayRepeat) {
        // A module that says it drew nothing leaves the last picture.
        if (!drawing || (!drawer.wait() && writer.hasPicture())) return writer.repeatPicture();
        writer.writePicture(mayRepeat);
    };
    bool more = true;
    for (int64_t frame = 0; more; frame++) {
        run.stopIfInterrupted();
        const int64_t from = timeline.frameSample(frame);
        const bool due = run.visualizer.analyze(song.track(), from, &drawer.nextCalls());
        song.readFrom(run.visualizer.nextMoment());
        if (frame > 0) writeLastFrame(!due);
        if (due) drawer.start(run.nextSurface(), writer.keepsBlackRows());
        drawing = due;
        // A picture's name is checked as it is written, not all of them
        // first: a header may claim days of sound.
        if (run.output && run.plan.output.kind == OutputKind::sequence)
            run.output->refuseReplacingPicture(frame + 1);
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
        if (song.ended()) run.progress.setTotal(timeline.endSample(song.songSamples()) / second);
        run.progress.update(to / second);
    }
    writeLastFrame(false);
    run.finish(timeline.endSample(song.songSamples()));
}

void renderSong(const RenderOptions &options, const RenderPlan &plan,
                const std::optional<std::string> &audioPath) {
    catchInterrupts();
    const RenderTimeline &timeline = plan.timeline;
    const std::vector<ReadFile> inputs = filesRead(options, audioPath);
    refuseOverwritingInputs(options.outputPath, inputs);
    const LoadedModule module(options.modulePath);
    std::unique_ptr<AudioDecoder> decoder;
    int64_t declaredSamples = 0;
    TrackWindow song = openSong(audioPath, &decoder, &declaredSamples);
    // The analysis reads first from --start.
    song.readFrom(timeline.startSample);
    // Only a container with a soundtrack takes the copy; nothing is held for
    // a picture.
    std::optional<SoundtrackCopy> copy;
    if (options.audioCodec == "copy" && decoder &&
        plan.output.format->audio_codec != AV_CODEC_ID_NONE)
        copy.emplace(decoder.get(), timeline);
    // Progress counts seconds of the song, from its start, so that the
    // decoding up to --start shows too.
    const int64_t knownEnd = declaredSamples > 0 ? declaredSamples : INT64_MAX;
    const int64_t videoEnd = timeline.endSample(knownEnd);
    const int64_t lastMoment = timeline.still ? timeline.firstMoment : videoEnd;
    Progress progress(lastMoment == INT64_MAX ? 0 : lastMoment / second, options.quiet);
    warnOfSiteLimit(options, plan, song.name(), lastMoment);
    decodeToStart(options, timeline, &song, &progress);

    // Standard output, a FIFO or a device is written as it goes: what went
    // into it cannot be taken back, and it is never replaced.
    const bool inPlace = options.outputPath == "-" || (plan.output.kind != OutputKind::sequence &&
                                                       writtenInPlace(options.outputPath));
    const std::unique_ptr<OutputFile> output =
        inPlace ? nullptr : openOutput(options, plan.output.kind, inputs);
    const EncoderSettings settings = encoderSettings(options, plan, decoder.get());
    VideoWriter writer(plan.output, output ? output->writePath() : options.outputPath,
                       options.outputPath, plan.size.width, plan.size.height, settings);
    // A still's overlays are those of the video's frame at its moment: the
    // progress bar is as long as the video's.
    OverlaySettings overlays = overlaysFor(
        options, plan, decoder.get(), song.name(),
        videoEnd == INT64_MAX
            ? 0
            : static_cast<double>(videoEnd - timeline.startSample) / AudioTrack::sampleRate);
    if (timeline.still) writer.numberFrom(timeline.stillFrame());
    if (overlays.any())
        writer.drawOver(std::make_unique<PictureOverlay>(plan.size.width, plan.size.height,
                                                         settings.frameRate, std::move(overlays)));
    Visualizer visualizer(module.descriptor, options.doubleRows);
    visualizer.restart(timeline.startSample);
    if (copy) copy->writeTo(&writer);
    RenderRun run{options, plan, song, visualizer, writer, output.get(), inPlace, progress};
    if (timeline.still)
        writeStill(run);
    else
        writeFrames(run);
}

// Running out of memory names the song and the output, like any failure.
void render(const RenderOptions &options, const std::optional<std::string> &audioPath) {
    const RenderPlan plan = planRender(options, options.outputPath);
    try {
        renderSong(options, plan, audioPath);
    } catch (const std::bad_alloc &) {
        throw Failure((audioPath ? *audioPath : std::string("the built-in demo")) +
                      ": out of memory while rendering it to " + options.outputPath);
    }
}

// One song into a file, several into a folder, or the demo.
void renderAsAsked(const RenderOptions &options, bool intoFolder) {
    if (options.audioPaths.empty() && intoFolder) {
        // The demo into a folder: demo.mp4 (or the extension of --format).
        RenderOptions demo = options;
        demo.outputPath = options.outputInFolder("demo");
        render(demo, std::nullopt);
    } else if (options.audioPaths.size() > 1 || intoFolder) {
        // Each song renders in a process of its own, which reads the same
        // options: a mistake in them is told here, once, not for each.
        planRender(options, options.outputInFolder("song"));
        renderBatch(options);
    } else {
        render(options, options.audioPaths.empty()
                            ? std::nullopt
                            : std::optional<std::string>(options.audioPaths.front()));
    }
}

// Whether the output is pictures: one with --at, a sequence, or with
// several songs, each a still.
bool writesPictures(const RenderOptions &options, bool intoFolder) {
    if (intoFolder) return !options.at.empty();
    const OutputKind kind = chooseOutputType(options.outputPath, options.formatName).kind;
    return kind == OutputKind::still || kind == OutputKind::sequence;
}

// "--cover song.mp3 -o x.mkv" and "--title song.mp3 -o x.mkv" give no song:
// the word after the option was taken as its value, and would be the song
// in a command that names one. Without a song, such a value must be joined
// to its option by "=".
void refuseAmbiguousValues(const std::vector<std::string> &arguments,
                           const RenderOptions &options) {
    if (!options.audioPaths.empty()) return;
    const auto render = std::find(arguments.begin(), arguments.end(), "render");
    for (auto word = render; word != arguments.end() && *word != "--"; ++word) {
        const bool optional = *word == "--cover" || *word == "--title";
        if (!optional || word + 1 == arguments.end() || word[1].starts_with('-')) continue;
        throw UsageFailure(*word + " " + word[1] + ": no song is given, so " + word[1] +
                           " would be taken as the " + word->substr(2) +
                           "; for a song, name it before " + *word +
                           ", and for the built-in demo write " + *word + "=" + word[1]);
    }
}

// The options that take a word or a number as the render's options keep
// it, in the order --help lists them; `showsDefault` adds the default to
// the help.
struct TextOption {
    const char *name;
    std::string RenderOptions::*field;
    std::string help;
    bool showsDefault;
};

const std::string timeForm = "; seconds or [[HH:]MM:]SS[.frac]";
const std::string placeForm =
    " goes: top-left, top, top-right, centre, bottom-left, bottom or bottom-right";

const TextOption textOptions[] = {
    {"--size", &RenderOptions::size, "Picture size WxH, 2x2 to 7680x4320", true},
    {"--fps", &RenderOptions::fps,
     "Frames a second, 1 to 240: a whole number, a decimal such as 29.97 or a fraction such as "
     "30000/1001",
     true},
    {"--start", &RenderOptions::start, "Start this far into the song" + timeForm, true},
    {"--duration", &RenderOptions::duration, "Render this long (default: to the end)" + timeForm,
     false},
    {"--to", &RenderOptions::to, "Render up to this time of the song" + timeForm, false},
    {"--at", &RenderOptions::at, "Write the one picture the video shows at this time" + timeForm,
     false},
    {"--format", &RenderOptions::formatName,
     "Force an FFmpeg muxer by name (null: render, write nothing)", false},
    {"--video-codec", &RenderOptions::videoCodec,
     "Any FFmpeg video encoder (default: the container's usual one)", false},
    {"--audio-codec", &RenderOptions::audioCodec,
     "Any FFmpeg audio encoder, or copy for the song's own audio where the container takes its "
     "codec (default: the container's usual encoder)",
     false},
    {"--crf", &RenderOptions::crf,
     "Constant quality of the video encoder (default: 20 for H.264, 32 for VP9)", false},
    {"--preset", &RenderOptions::preset,
     "The video encoder's preset, such as slow (default: fast for H.264)", false},
    {"--video-bitrate", &RenderOptions::videoBitrate,
     "Video bits a second, such as 4M, in place of the constant quality", false},
    {"--audio-bitrate", &RenderOptions::audioBitrate,
     "Audio bits a second, such as 128k (default: 192k)", false},
    {"--pixel-scale", &RenderOptions::pixelScale,
     "Draw at 1/N of the size and write each pixel as an N x N square; auto is 2, so that the "
     "black rows, two rows tall, stay black in 4:2:0 video (1 with --double-rows, which has "
     "none); 1 draws every pixel",
     true},
};

// What is drawn over the pictures, after --title and --cover.
const TextOption overlayOptions[] = {
    {"--title-position", &RenderOptions::titlePosition, "Where the title" + placeForm, true},
    {"--cover-position", &RenderOptions::coverPosition, "Where the cover" + placeForm, true},
    {"--logo", &RenderOptions::logo, "Draw this picture (PNG with alpha, say) as a watermark",
     false},
    {"--logo-position", &RenderOptions::logoPosition, "Where the logo" + placeForm, true},
};

struct FlagOption {
    const char *name;
    bool RenderOptions::*field;
    const char *help;
};

const FlagOption flagOptions[] = {
    {"--progress-bar", &RenderOptions::progressBar,
     "Draw a thin bar along the bottom that grows as the song goes"},
    {"--double-rows", &RenderOptions::doubleRows,
     "Copy each drawn row into the row below, not black"},
    {"-y,--force", &RenderOptions::force, "Replace an existing output"},
    {"--quiet", &RenderOptions::quiet, "No progress on standard error"},
};

// --for: the site's size, rate and encoding, for what was not given
// outright. A site shapes videos: pictures take its size, in their own
// format, and nothing else of it.
void applySitePreset(const CLI::App &command, RenderOptions *options, bool intoFolder) {
    const SitePreset &preset = sitePreset(options->site);
    const auto unless = [&](const char *option, std::string *field, const char *value) {
        if (command.count(option) == 0) *field = value;
    };
    unless("--size", &options->size, preset.size);
    if (writesPictures(*options, intoFolder)) {
        options->site.clear();
        return;
    }
    unless("--fps", &options->fps, preset.fps);
    unless("--video-codec", &options->videoCodec, "libx264");
    if (command.count("--video-bitrate") == 0) unless("--crf", &options->crf, sitePresetCrf);
    unless("--audio-codec", &options->audioCodec, "aac");
    unless("--audio-bitrate", &options->audioBitrate, preset.audioBitrate);
}

}  // namespace

void addRenderCommand(CLI::App &app, const std::vector<std::string> &arguments) {
    auto *command = app.add_subcommand(
        "render",
        "Render a video of the visualization with the song as its soundtrack (or PNG pictures). "
        "Without AUDIO, renders the built-in 30-second demo track.");
    auto options = std::make_shared<RenderOptions>();
    command
        ->add_option("AUDIO", options->audioPaths,
                     "Audio files in any format FFmpeg reads, or - for standard input; with "
                     "several, -o names a folder and each song gets a file there, named after "
                     "it")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        ->add_option("-o,--output", options->outputPath,
                     "Output: .mp4, .mov, .mkv, .webm, a pattern such as frames/%05d.png, one "
                     ".png or .jpg with --at, an existing folder (each song becomes a file "
                     "there, named after it), or - for standard output with --format (such as "
                     "matroska, nut or mpegts); a file appears only once complete, while "
                     "standard output is written as the render goes, so on an error what was "
                     "written stays and the exit status is 1")
        ->required()
        ->type_name("FILE");
    const auto addText = [&](const TextOption &option) {
        CLI::Option *added =
            command->add_option(option.name, (*options).*option.field, option.help);
        if (option.showsDefault) added->capture_default_str();
    };
    for (const TextOption &option : textOptions)
        addText(option);
    command->get_option("--to")->excludes("--duration");
    command
        ->add_option("--title", options->title,
                     "Draw a title: without TEXT \"Artist \u2014 Title\" from the song's tags (the "
                     "file's name without them); TEXT may hold {artist}, {title} and {album}")
        ->expected(0, 1)
        ->type_name("[TEXT]");
    command
        ->add_option("--cover", options->cover,
                     "Draw a cover: without FILE the song's own picture (an error where it has "
                     "none), with FILE that picture")
        ->expected(0, 1)
        ->type_name("[FILE]");
    command
        ->add_option("--cover-size", options->coverSize,
                     "The cover's height, a share of the picture's")
        ->check(CLI::Range(0.01, 1.0))
        ->capture_default_str();
    for (const TextOption &option : overlayOptions)
        addText(option);
    command->get_option("--logo")->type_name("FILE");
    command
        ->add_option("--for", options->site,
                     "Size, frame rate and encoding as a video site asks for its uploads "
                     "(H.264 High at CRF 18, a keyframe every half second, BT.709, AAC at 48 "
                     "kHz, the index first); options given outright override it; a site's "
                     "length limit is told, and the video cut only with --duration:" +
                         sitePresetsHelp())
        ->type_name("SITE");
    for (const FlagOption &flag : flagOptions)
        command->add_flag(flag.name, (*options).*flag.field, flag.help);
    command
        ->add_option("--jobs", options->jobs,
                     "With several songs, render this many at once; each failure is told at "
                     "the end and makes the exit status 1")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    addModuleOption(command, &options->modulePath);
    command->callback([options, command, &arguments] {
        refuseAmbiguousValues(arguments, *options);
        // Video is bytes no terminal can show, and they would garble it.
        if (options->outputPath == "-" && isatty(STDOUT_FILENO))
            throw UsageFailure(
                "-o -: standard output is a terminal; pipe it into a program (| ffplay -) or "
                "give a file name");
        std::error_code error;
        const bool intoFolder = std::filesystem::is_directory(options->outputPath, error);
        if (!options->site.empty()) applySitePreset(*command, options.get(), intoFolder);
        renderAsAsked(*options, intoFolder);
    });
}
