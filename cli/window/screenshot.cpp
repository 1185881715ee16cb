#include "cli/window/screenshot.h"

#include <cstdio>
#include <cstring>

#include "cli/media/output_file.h"
#include "cli/media/video_writer.h"
#include "engine/failure.h"

std::filesystem::path saveScreenshot(const uint32_t *pixels, int width, int height) {
    for (int number = 1; number < 10000; number++) {
        char name[32];
        std::snprintf(name, sizeof name, "quivelle-%04d.png", number);
        std::error_code error;
        if (std::filesystem::exists(name, error)) continue;
        OutputFile output(name, false, false, {});
        EncoderSettings settings;
        settings.frameRate = AVRational{1, 1};
        VideoWriter writer(chooseOutputType(name, ""), output.writePath(), name, width, height,
                           settings);
        std::memcpy(writer.pictureToDraw(), pixels, static_cast<size_t>(width) * height * 4);
        writer.writePicture(false);
        writer.finish();
        output.commit();
        return name;
    }
    throw Failure(
        "no free screenshot name quivelle-0001.png to quivelle-9999.png left in this folder");
}
