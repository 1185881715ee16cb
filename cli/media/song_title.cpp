/*
 * Looks tags up by exact name, the first match winning, and joins artist and title into one line.
 */
#include "cli/media/song_title.h"

std::string tagValue(const SongTags &tags, const char *key) {
    for (const auto &[name, value] : tags)
        if (name == key) return value;
    return "";
}

std::string titleFromTags(const SongTags &tags) {
    const std::string artist = tagValue(tags, "artist"), title = tagValue(tags, "title");
    if (!artist.empty() && !title.empty()) return artist + " \u2014 " + title;
    // At least one is empty here, so no separator is needed.
    return artist + title;
}
