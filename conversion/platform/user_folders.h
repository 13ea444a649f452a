#pragma once

#include <string>

namespace helmert {

// The folders of the user and of the program.

// The folder where the user's programs keep their settings
// ($XDG_CONFIG_HOME, else ~/.config on POSIX; %APPDATA% on Windows); empty
// when the system does not tell.
std::string ConfigurationFolder();

// The path of the running executable, or `argv0` made absolute when the
// system does not tell.
std::string ExecutablePath(const char* argv0);

// True when the user may create files in `folder`.
bool CanWriteIn(const std::string& folder);

}  // namespace helmert
