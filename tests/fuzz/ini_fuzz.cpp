// Fuzzes the INI reader and writer with arbitrary bytes as the file. Besides
// the sanitizers it checks: writing a value makes it read back as written
// and leaves every other key of the file reading as before; loading the settings from such a file ends
// with the fields or the overflow message.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/error.h"
#include "ini_file.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "settings_file.h"

namespace {

[[noreturn]] void Fail(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// Names to look up: the settings' own Shift-JIS names, names in other cases
// and with blanks, and names the file itself may hold.
const std::vector<std::pair<std::string, std::string>> kNames = {
    {"\x95\xCF\x8A\xB7\x91\x4F", "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC"},
    {"\x92\x86\x90\x53\x8D\xC0\x95\x57\x92\x6C", "\x82\x77"},
    {"\x95\xFB\x88\xCA\x8A\x70", "\x95\x62"},
    {"Section", "key"},
    {"SECTION", "Key"},
    {" a ", "b"},
    {"a", "\x82\x61"},
};

std::string Normalised(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    std::string upper(name);
    helmert::UpperCaseAscii(upper);
    return upper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t which = data[0] % kNames.size();
    const size_t valueLength = data[1] % 24;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view valueBytes = rest.substr(0, std::min(valueLength, rest.size()));
    std::string value;
    for (char c : valueBytes)
        if (c != '\r' && c != '\n' && c != '\0') value += c;
    const std::string file(rest.substr(valueBytes.size()));

    helmert::IniFile ini(file);
    std::vector<std::optional<std::string>> before;
    for (const auto& [section, key] : kNames) before.push_back(ini.Read(section, key));

    const auto& [section, key] = kNames[which];
    ini.Write(section, key, value);
    const std::optional<std::string> written = ini.Read(section, key);
    if (!written || (value.size() <= helmert::IniFile::kMaxValueBytes && *written != value)) Fail("value reads back");
    for (size_t i = 0; i < kNames.size(); ++i) {
        // Names equal without regard to case and blanks are the same key.
        if (Normalised(kNames[i].first) == Normalised(section) && Normalised(kNames[i].second) == Normalised(key))
            continue;
        if (ini.Read(kNames[i].first, kNames[i].second) != before[i]) Fail("other keys unchanged");
    }

    // The settings loaded from such a file.
    char path[] = "/tmp/ini_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    helmert::FieldTexts fields;
    try {
        helmert::LoadSettings(path, fields, '.');
    } catch (const helmert::Error& error) {
        if (std::string_view(error.what()) != helmert::kFloatOverflowMessage) Fail("load message");
    }
    unlink(path);
    return 0;
}
