/*
 * Checks UTF-8 strictly and uses that check to pick an encoding: text that is not valid UTF-8 is
 * read as CP932. Valid UTF-8 guides message display and cut points; elsewhere CP932 lead bytes
 * mark two-byte characters. Upper-casing reads the text only as CP932.
 */
#include "platform/text_encoding.h"

namespace helmert {
namespace {

// The CP932 lead-byte ranges: the byte after one of these belongs to the same character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned int cp;
        // C0 and C1 are refused here, as they could only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Every trail byte must lie inside the text; a sequence cut off at the end is invalid.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char t = bytes[i + k];
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Example: E3 81 82 gives 3, then (3 << 6) | 1 = 0xC1, then (0xC1 << 6) | 2 = 0x3042,
        // which is at least 0x800 and no surrogate, so it passes; E0 80 80 gives 0 and is refused
        // as overlong.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string DisplayText(std::string_view bytes) {
    std::string text = IsValidUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
    // Control characters other than the tab would cut a message short (NUL)
    // or break its line: show them as the replacement character.
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Checked byte by byte: bytes of multi-byte UTF-8 characters are 0x80 or above and pass
        // unchanged.
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            shown += "\xEF\xBF\xBD";
        } else {
            shown += c;
        }
    }
    return shown;
}

size_t CharacterBoundary(std::string_view bytes, size_t limit) {
    if (bytes.size() <= limit) return bytes.size();
    // A UTF-8 character takes at most four bytes.
    for (size_t cut = limit; cut + 4 > limit && cut > 0; --cut) {
        if (IsValidUtf8(bytes.substr(0, cut))) return cut;
    }
    size_t cut = 0;
    while (cut < limit) {
        // No UTF-8 cut fits, so CP932 is walked from the start; a pair that would cross the limit
        // is left out.
        const size_t width = IsLeadByte(static_cast<unsigned char>(bytes[cut])) ? 2 : 1;
        if (cut + width > limit) break;
        cut += width;
    }
    return cut;
}

void UpperCaseAscii(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        // The trail byte of a two-byte character is skipped, even when it falls in a-z.
        if (IsLeadByte(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            text[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

std::string UpperCopy(std::string_view text) {
    std::string copy(text);
    UpperCaseAscii(copy);
    return copy;
}

}  // namespace helmert
