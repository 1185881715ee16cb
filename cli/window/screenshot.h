// Saves a picture as a PNG in the user's Pictures folder (made if missing;
// see pictures_folder.h) under a name not yet taken (quivelle-0001.png,
// quivelle-0002.png, ...), never replacing a file; gives its path.
#pragma once

#include <cstdint>
#include <filesystem>

std::filesystem::path saveScreenshot(const uint32_t *pixels, int width, int height);
