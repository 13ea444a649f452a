/*
 * Parses JSON text into a tree of Json nodes, where each node carries a type tag and only the
 * field for that type is filled. JsonReader walks the text with a single offset, m_at, by
 * recursive descent. Document calls Value, which picks objects, arrays, strings, literals or
 * numbers by the first character. Document then insists that only whitespace remains. Take and
 * Expect skip whitespace before matching punctuation, and every failure throws std::runtime_error
 * naming the offset where reading stopped. Lookups on a parsed object go through operator[].
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A small strict JSON reader for the documents mifrotate writes (--json).
struct Json {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // Throws for an absent key instead of inserting one, so a read of a missing field fails with
    // the key's name.
    const Json& operator[](const std::string& key) const {
        const auto found = members.find(key);
        if (found == members.end()) throw std::runtime_error("no member " + key);
        return found->second;
    }
};

class JsonReader {
public:
    // Only a reference to the text is kept, so the string must outlive the reader and every call
    // to Document.
    explicit JsonReader(const std::string& text) : m_text(text) {}

    Json Document() {
        Json value = Value();
        Blanks();
        // Trailing whitespace is allowed but nothing else; for example "1 2" reads 1, skips to
        // offset 2 and fails there.
        if (m_at != m_text.size()) Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + " at offset " + std::to_string(m_at));
    }
    void Blanks() {
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) && m_text[m_at] != '\0') ++m_at;
    }
    bool Take(char c) {
        Blanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("expected ") + c);
    }
    // Matches literally at m_at without skipping whitespace; Value has already called Blanks
    // before any word is tried.
    bool Word(const char* word) {
        if (m_text.compare(m_at, std::strlen(word), word) != 0) return false;
        m_at += std::strlen(word);
        return true;
    }
    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) Fail("unterminated string");
            const unsigned char c = m_text[m_at++];
            if (c == '"') return out;
            if (c < 0x20) Fail("control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            const char e = m_text.at(m_at++);
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                const unsigned code = std::stoul(m_text.substr(m_at, 4), nullptr, 16);
                m_at += 4;
                if (code >= 0xD800 && code <= 0xDFFF) Fail("surrogate escapes are not expected here");
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: Fail("bad escape");
            }
        }
    }
    Json Value() {
        Blanks();
        Json value;
        if (m_at >= m_text.size()) Fail("missing value");
        const char c = m_text[m_at];
        if (c == '{') {
            value.type = Json::Type::kObject;
            ++m_at;
            if (Take('}')) return value;
            do {
                Blanks();
                const std::string key = String();
                Expect(':');
                // emplace refuses a key already present, so a repeated key fails instead of
                // replacing the first value.
                if (!value.members.emplace(key, Value()).second) Fail("duplicate key " + key);
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            value.type = Json::Type::kArray;
            ++m_at;
            if (Take(']')) return value;
            do value.items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.type = Json::Type::kString;
            value.text = String();
        } else if (Word("null")) {
        } else if (Word("true") || Word("false")) {
            value.type = Json::Type::kBool;
            // Tells the two words apart by their last two characters: "true" ends in u then e,
            // while "false" ends in s then e.
            value.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
        } else {
            const char* begin = m_text.c_str() + m_at;
            char* end = nullptr;
            value.type = Json::Type::kNumber;
            value.number = std::strtod(begin, &end);
            // strtod takes a leading plus or a bare leading point, which JSON does not allow, so
            // those are refused here along with text that holds no number at all.
            if (end == begin || *begin == '+' || *begin == '.') Fail("bad number");
            m_at += end - begin;
        }
        return value;
    }

    const std::string& m_text;
    size_t m_at = 0;
};
