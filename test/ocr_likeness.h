// How alike a text OCR read is to the one expected, for tests that read
// pictures back with tesseract.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The share of `expected`'s characters that `read` has in the same order
// (its longest common subsequence), spaces aside: OCR may miss a stroke.
inline double likeness(const std::string &read, const std::string &expected) {
    const auto characters = [](const std::string &text) {
        std::u32string out;
        for (size_t at = 0; at < text.size();) {
            const auto byte = static_cast<unsigned char>(text[at]);
            const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
            for (int i = 1; i < length && at + i < text.size(); i++)
                c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
            if (c != ' ' && c != '\n') out += c;
            at += length;
        }
        return out;
    };
    const std::u32string a = characters(read), b = characters(expected);
    std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++)
            common[i][j] = a[i - 1] == b[j - 1] ? common[i - 1][j - 1] + 1
                                                : std::max(common[i - 1][j], common[i][j - 1]);
    return b.empty() ? 0 : static_cast<double>(common[a.size()][b.size()]) / b.size();
}
