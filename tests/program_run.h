#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Runs `program` with `arguments` (each passed as one word, UTF-8) in the
// folder `folder`, its stdout and stderr written into the files given and
// `environment` added to the test's own (on a POSIX system without its
// display and locale variables), and waits for it: its exit status, or -1
// when it did not start or was ended by a signal. One implementation per
// system (program_run_<system>.cpp).
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const std::filesystem::path& stdoutFile,
               const std::filesystem::path& stderrFile,
               const std::vector<std::pair<std::string, std::string>>& environment);

// The id of the running process, for names of test folders.
unsigned long ProcessId();
