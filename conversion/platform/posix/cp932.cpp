// CP932 through glibc's iconv: the text_encoding.h functions that need a
// code page.
#include <cerrno>
#include <iconv.h>

#include "platform/text_encoding.h"

namespace helmert {
namespace {

// RAII owner of one iconv conversion descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; on an invalid or incomplete sequence
    // returns false with `in` pointing at the offending bytes.
    bool Convert(std::string_view& in, std::string& out) {
        char buffer[1024];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        bool ok = true;
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, dst - buffer);
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in = std::string_view(src, srcLeft);
        return ok;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    Converter converter("UTF-8", "CP932");
    if (!converter.Valid()) {
        for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    while (!bytes.empty()) {
        if (converter.Convert(bytes, out)) break;
        // Skip one undecodable byte (a lone lead byte takes its trail along
        // only when the pair is invalid as a whole).
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(1);
    }
    return out;
}

bool Utf8ToCp932(std::string_view text, std::string& out) {
    out.clear();
    if (!IsValidUtf8(text)) return false;
    Converter converter("CP932", "UTF-8");
    if (!converter.Valid()) return false;
    std::string_view rest = text;
    if (!converter.Convert(rest, out) || !rest.empty()) return false;
    // glibc also maps a few characters that CP932 lacks onto look-alikes
    // (U+301C WAVE DASH, U+00A5 YEN SIGN, ...), which would read back as
    // other characters; such a text is not representable either.
    return Cp932ToUtf8(out) == text;
}

}  // namespace helmert
