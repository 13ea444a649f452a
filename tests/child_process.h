#pragma once

#include <string>
#include <utility>
#include <vector>

// Runs the one test `testName` ("Suite.Name") of the running test program in
// a new process of it, with the environment variables `environment` added,
// and waits for it: its exit status, or 128 plus the signal that ended it.
// One implementation per system (child_process_<system>.cpp).
int RunTestInChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment);
