/*
 * Builds the one-line progress report for a terminal from a Progress: the share of input bytes
 * done, the speed, the time left and the maps finished, each worded through the message catalogue.
 * DisplayWidth measures UTF-8 text in terminal columns, with IsWide counting its listed code point
 * ranges as two columns. ProgressText tries ever shorter selections of its parts until one fits,
 * then cuts the shortest with CutToWidth if none does.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "messages.h"

namespace helmert {
namespace {

std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// "0:42", "12:05", "1:02:03".
std::string Duration(double seconds) {
    // The value is rounded to whole seconds first, so 59.6 s shows as 1:00; hours appear from 3600
    // s on, so 3723 s gives 1:02:03 and 42 s gives 0:42.
    const long total = std::lround(seconds);
    char buffer[32];
    if (total >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
    }
    return buffer;
}

bool IsWide(uint32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// `text` cut to at most `columns` display columns, on a character boundary.
std::string CutToWidth(const std::string& text, size_t columns) {
    size_t width = 0;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = text[at];
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (at + length > text.size()) length = text.size() - at;
        const size_t charWidth = DisplayWidth(text.substr(at, length));
        // The loop stops before the first character that would overflow, so a wide character is
        // never split: with 3 columns, "ab" followed by a wide character gives "ab", which is 2
        // columns.
        if (width + charWidth > columns) break;
        width += charWidth;
        at += length;
    }
    return text.substr(0, at);
}

}  // namespace

size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint32_t code = *p;
        size_t length = 1;
        if (code >= 0xF0) {
            code &= 0x07, length = 4;
        } else if (code >= 0xE0) {
            code &= 0x0F, length = 3;
        } else if (code >= 0xC0) {
            code &= 0x1F, length = 2;
        }
        for (size_t i = 1; i < length && p + i < end; ++i) code = (code << 6) | (p[i] & 0x3F);
        width += IsWide(code) ? 2 : 1;
        p += length;
    }
    return width;
}

std::string ProgressText(const Progress& progress, int columns) {
    const double megabytes = static_cast<double>(progress.bytesDone) / 1e6;
    const double rate = progress.seconds > 0 ? megabytes / progress.seconds : 0;

    // The parts in the order shown; when the line is too narrow the least
    // needed ones go first: the maps, then the time left, then the speed.
    std::string share, left;
    if (progress.bytesTotal > 0) {
        // The fraction is capped at 1, and the percentage below is floored, so 99.9 % shows as 99
        // and 100 appears only when every byte is done.
        const double fraction =
            std::min(1.0, static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal));
        share = Fill(_("%1% of %2 MB"), {Printf("%.0f", std::floor(fraction * 100)),
                                         Printf("%.1f", static_cast<double>(progress.bytesTotal) / 1e6)});
        if (rate > 0 && fraction < 1) {
            // bytesDone is capped so the unsigned difference cannot wrap; for example, 50 MB left
            // at an average of 10 MB/s gives 0:05.
            const double remaining = static_cast<double>(progress.bytesTotal - std::min(progress.bytesTotal,
                                                                                       progress.bytesDone)) / 1e6;
            left = Fill(_("%1 left"), {Duration(remaining / rate)});
        }
    } else {
        share = Fill(_("%1 MB read"), {Printf("%.1f", megabytes)});
    }
    const std::string speed = Printf("%.1f MB/s", rate);
    const std::string maps = Fill(ngettext("%1/%2 map", "%1/%2 maps", progress.maps),
                                  {std::to_string(progress.mapsEnded), std::to_string(progress.maps)});

    // A width of 0 or 1 leaves no room, so no choice fits and the final cut returns an empty
    // string.
    const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    const std::string prefix = "mifrotate: ";
    const std::string separator = ", ";
    // Each choice drops one more part, in the order maps, time left, speed; the share is always
    // kept.
    const std::vector<std::vector<const std::string*>> choices = {
        {&share, &speed, &left, &maps}, {&share, &speed, &left}, {&share, &speed}, {&share}};
    std::string line;
    for (const auto& parts : choices) {
        line = prefix;
        bool first = true;
        for (const std::string* part : parts) {
            if (part->empty()) continue;
            if (!first) line += separator;
            line += *part;
            first = false;
        }
        if (DisplayWidth(line) <= room) return line;
    }
    return CutToWidth(line, room);
}

}  // namespace helmert
