#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

// The number of words in `map` that may name a curved object (ARC, ELLIPSE,
// ROUNDRECT), in any case. In exact-shape mode each such object may take up
// to 2^20 vertices, a few seconds under the sanitizers, so the fuzz targets
// leave exact shapes out of maps with many of them: one input would
// otherwise outlast the fuzzer's timeout without any fault.
inline size_t CurveWordCount(std::string_view map) {
    size_t count = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(map[i])));
        if (c != 'a' && c != 'e' && c != 'r') continue;
        for (std::string_view word : {std::string_view("arc"), std::string_view("ellipse"), std::string_view("roundrect")}) {
            if (map.size() - i < word.size()) continue;
            size_t j = 0;
            while (j < word.size() && std::tolower(static_cast<unsigned char>(map[i + j])) == word[j]) ++j;
            if (j == word.size()) ++count;
        }
    }
    return count;
}

// Exact shapes are checked on maps with at most this many curve words.
constexpr size_t kMostCurvesForExactShapes = 1;
