/*
 * Asks libFLAC for the front cover, then for a picture of any type, and returns the bytes of the
 * one found.
 */
#include "cli/media/flac_picture.h"

#include <FLAC/metadata.h>

#include <memory>

namespace {

struct MetadataFreer {
    void operator()(FLAC__StreamMetadata *block) const { FLAC__metadata_object_delete(block); }
};

std::unique_ptr<FLAC__StreamMetadata, MetadataFreer> picture(const std::filesystem::path &path,
                                                             int type) {
    FLAC__StreamMetadata *found = nullptr;
    // The largest uint32_t, as the limit on width, height, depth and colours, rules no picture
    // out.
    constexpr auto any = static_cast<uint32_t>(-1);
    if (!FLAC__metadata_get_picture(path.c_str(), &found,
                                    static_cast<FLAC__StreamMetadata_Picture_Type>(type), nullptr,
                                    nullptr, any, any, any, any))
        return nullptr;
    return std::unique_ptr<FLAC__StreamMetadata, MetadataFreer>(found);
}

}  // namespace

std::optional<std::string> flacPicture(const std::filesystem::path &path) {
    auto found = picture(path, FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
    if (!found) found = picture(path, -1);
    if (!found) return std::nullopt;
    const FLAC__StreamMetadata_Picture &block = found->data.picture;
    // Copied by length, since picture data can hold zero bytes; `found` frees the block on return.
    return std::string(reinterpret_cast<const char *>(block.data), block.data_length);
}
