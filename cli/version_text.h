// What `quivelle --version` prints: the program's version, the licence the
// binary is under, the FFmpeg libraries it runs with (their versions as
// loaded, not as built), and the module it loads by default, by its path
// and the name its descriptor gives (or why it cannot be loaded).
#pragma once

#include <string>

std::string versionText();
