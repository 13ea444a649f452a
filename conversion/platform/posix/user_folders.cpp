/*
 * Finds the user's settings folder, the running executable and write access from environment
 * variables, the password database, /proc and access(2).
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace helmert {

std::string ConfigurationFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME decides.
    if (configHome != nullptr && configHome[0] == '/') return configHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // With HOME unset or empty, the home folder comes from the password entry of the real user
        // ID.
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + "/.config";
}

std::string ExecutablePath(const char* argv0) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read, argv0 is made absolute against the current folder;
    // should that fail too, the path is empty and so is the result.
    if (error) path = std::filesystem::absolute(argv0, error);
    return path.string();
}

bool CanWriteIn(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }

}  // namespace helmert
