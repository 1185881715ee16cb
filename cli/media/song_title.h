// What a song is called where its tags say: "Artist — Title", or the one of
// the two the file names, or nothing. Callers choose what stands in for a
// song without tags (a video's title its file's stem, a window its file's
// name).
#pragma once

#include <string>
#include <utility>
#include <vector>

using SongTags = std::vector<std::pair<std::string, std::string>>;

// The value of the tag `key` ("artist", "title", "album"), or "".
std::string tagValue(const SongTags &tags, const char *key);

// "Artist — Title", "Title" or "Artist" from the tags, or "" when they name
// neither.
std::string titleFromTags(const SongTags &tags);
