// Where screenshots go, as the XDG user directories say, with the user's
// own user-dirs.dirs written into a folder of the test's.
#include "cli/window/pictures_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test/temp_folder.h"

// The cases run from the strongest source to the weakest: environment, listed folder under
// "$HOME", listed absolute folder, a file without the key, no file, no home.
TEST(PicturesFolder, FollowsTheUsersDirectories) {
    TempFolder temp{"pictures"};
    const std::string home = temp.path().string();
    const std::string config = home + "/config";
    std::filesystem::create_directories(config);
    const struct {
        const char *environment, *listed, *home;
        std::string expected;
    } cases[] = {
        {"/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home.c_str(), "/srv/shots"},
        {nullptr, "# written by xdg-user-dirs\nXDG_PICTURES_DIR=\"$HOME/Bilder\"", home.c_str(),
         home + "/Bilder"},
        {nullptr, "XDG_PICTURES_DIR=\"/data/photos\"", home.c_str(), "/data/photos"},
        {nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"", home.c_str(), home + "/Pictures"},
        {"", nullptr, home.c_str(), home + "/Pictures"},
        {nullptr, nullptr, nullptr, "."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // Without this, a case with no listing would read the file of the case before it.
        std::filesystem::remove(config + "/user-dirs.dirs");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read.
        if (c.listed) std::ofstream(config + "/user-dirs.dirs") << c.listed << "\n";
        EXPECT_EQ(picturesFolderFrom(c.environment, config.c_str(), c.home).string(), c.expected);
    }
}
