/*
 * Tries the sources in order of preference, falling through to the next when one is unset, empty
 * or unusable. The choice is kept apart from reading the environment, so it can be run with
 * made-up values.
 */
#include "cli/window/pictures_folder.h"

#include <stdlib.h>

#include <fstream>
#include <string>

namespace {

bool given(const char *value) {
    return value && *value;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, as xdg-user-dirs
// writes it: a quoted path, absolute or under "$HOME/".
std::filesystem::path fromUserDirs(const std::filesystem::path &file, const std::string &home) {
    // A file that cannot be opened yields no lines, and so an empty path.
    std::ifstream dirs(file);
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(dirs, line);) {
        // The key is compared first, so back() is not called on an empty line.
        if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // An empty or relative entry is passed over, and the lines after it still get their
        // chance.
        if (!value.empty() && value[0] == '/') return value;
    }
    return {};
}

}  // namespace

std::filesystem::path picturesFolderFrom(const char *picturesDir, const char *configHome,
                                         const char *home) {
    if (given(picturesDir)) return picturesDir;
    if (!given(home)) return ".";
    const std::filesystem::path config = given(configHome)
                                             ? std::filesystem::path(configHome)
                                             : std::filesystem::path(home) / ".config";
    const std::filesystem::path listed = fromUserDirs(config / "user-dirs.dirs", home);
    return listed.empty() ? std::filesystem::path(home) / "Pictures" : listed;
}

std::filesystem::path picturesFolder() {
    return picturesFolderFrom(getenv("XDG_PICTURES_DIR"), getenv("XDG_CONFIG_HOME"),
                              getenv("HOME"));
}
