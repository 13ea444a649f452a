#pragma once

#include <windows.h>

#include "program_run.h"

// Starts `program` as RunProgram does, without waiting for it, with
// `creationFlags` for CreateProcessW (CREATE_NEW_PROCESS_GROUP, ...): the
// process, whose handles the caller closes, or hProcess null when it did not
// start.
PROCESS_INFORMATION StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& folder, const std::filesystem::path& stdoutFile,
                                 const std::filesystem::path& stderrFile,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 DWORD creationFlags);
