/*
 * Stores the picture by encoding it as a video of a single frame. The writer works on the path
 * OutputFile gives it, and commit() comes last, after finish() has completed the file.
 */
#include "cli/window/screenshot.h"

#include <cstdio>
#include <cstring>

#include "cli/media/output_file.h"
#include "cli/media/video_writer.h"
#include "cli/window/pictures_folder.h"
#include "engine/failure.h"

std::filesystem::path saveScreenshot(const uint32_t *pixels, int width, int height) {
    const std::filesystem::path folder = picturesFolder();
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw Failure(folder.string() + ": cannot make the folder for screenshots (" +
                      error.message() + ")");
    for (int number = 1; number < 10000; number++) {
        char file[32];
        std::snprintf(file, sizeof file, "quivelle-%04d.png", number);
        const std::string name = (folder / file).string();
        // The lowest free number wins, so a gap is filled: with 0001 and 0003 taken, the next is
        // 0002.
        if (std::filesystem::exists(name, error)) continue;
        OutputFile output(name, false, false, {});
        EncoderSettings settings;
        settings.frameRate = AVRational{1, 1};
        VideoWriter writer(chooseOutputType(name, ""), output.writePath(), name, width, height,
                           settings);
        // The rows must lie without padding, width * height pixels of four bytes; the cast comes
        // first so that the product is not computed in int.
        std::memcpy(writer.pictureToDraw(), pixels, static_cast<size_t>(width) * height * 4);
        writer.writePicture(false);
        writer.finish();
        output.commit();
        return name;
    }
    throw Failure(folder.string() +
                  ": no free screenshot name quivelle-0001.png to quivelle-9999.png left");
}
