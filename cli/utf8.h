// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the UTF-8 sequence at `at` of `text`, or 0 where the bytes
// there are not one.
inline size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; i++)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    const auto second = static_cast<unsigned char>(length > 1 ? text[at + 1] : 0);
    if ((length == 2 && lead < 0xC2) || (length == 3 && lead == 0xE0 && second < 0xA0) ||
        (length == 3 && lead == 0xED && second >= 0xA0) ||
        (length == 4 && lead == 0xF0 && second < 0x90) || (length == 4 && lead > 0xF4) ||
        (length == 4 && lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

inline bool isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// `text` with each byte that is not part of a UTF-8 sequence shown as
// U+FFFD, the replacement character (a file name in another encoding).
inline std::string repairedUtf8(std::string_view text) {
    std::string repaired;
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceLength(text, at);
        repaired += length ? text.substr(at, length) : "\uFFFD";
        at += length ? length : 1;
    }
    return repaired;
}

// Latin-1 (ISO 8859-1) text as UTF-8: every byte is the code point of
// its value.
inline std::string latin1ToUtf8(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted += c;
        } else {
            converted += static_cast<char>(0xC0 | byte >> 6);
            converted += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return converted;
}
