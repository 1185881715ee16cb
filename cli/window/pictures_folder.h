// Where screenshots go: the user's Pictures folder, as the XDG user
// directories name it. XDG_PICTURES_DIR from the environment if set, else
// the one ~/.config/user-dirs.dirs (under XDG_CONFIG_HOME) gives, "$HOME"
// in it replaced, else HOME/Pictures; the current folder when there is no
// HOME. picturesFolder() reads the process's environment;
// picturesFolderFrom() takes the three variables (null when unset).
#pragma once

#include <filesystem>

std::filesystem::path picturesFolderFrom(const char *picturesDir, const char *configHome,
                                         const char *home);
std::filesystem::path picturesFolder();
