// mifrotate: rotates a MIF/MID map from the command line, without a display.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error.h"
#include "mif_conversion.h"
#include "number_syntax.h"
#include "rotation.h"

namespace {

constexpr const char* kUsage =
    "usage: mifrotate [--centre-x TEXT] [--centre-y TEXT] [--degrees TEXT] [--minutes TEXT] "
    "[--seconds TEXT] INPUT OUTPUT\n";

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "mifrotate: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    struct Option {
        const char* name;
        std::string value;
    };
    Option options[] = {{"--centre-x", "0"}, {"--centre-y", "0"}, {"--degrees", "0"},
                        {"--minutes", "0"},  {"--seconds", "0"}};
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            bool known = false;
            for (Option& option : options) {
                const size_t length = std::strlen(option.name);
                if (argument == option.name) {
                    if (i + 1 >= argc) return UsageError("option " + argument + " needs a value");
                    option.value = argv[++i];
                    known = true;
                } else if (argument.compare(0, length, option.name) == 0 && argument.size() > length &&
                           argument[length] == '=') {
                    option.value = argument.substr(length + 1);
                    known = true;
                }
                if (known) break;
            }
            if (!known) return UsageError("unknown option " + argument);
            continue;
        }
        names.push_back(argument);
    }
    if (names.size() != 2) return UsageError(names.size() < 2 ? "INPUT and OUTPUT are needed" : "too many names");

    try {
        helmert::RotationParameters parameters;
        helmert::ReadParameters(parameters, options[0].value, options[1].value, options[2].value, options[3].value,
                                options[4].value, helmert::LocaleDecimalSeparator());
        helmert::ConvertMifMid(parameters, names[0], names[1]);
    } catch (const helmert::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
