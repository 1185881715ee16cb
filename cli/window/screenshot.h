// Saves a picture as a PNG in the current folder under a name not yet
// taken (quivelle-0001.png, quivelle-0002.png, ...), never replacing a file.
#pragma once

#include <cstdint>
#include <filesystem>

std::filesystem::path saveScreenshot(const uint32_t *pixels, int width, int height);
