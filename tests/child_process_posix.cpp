/*
 * Uses posix_spawn to start the test program again with a gtest filter for one test, passing the
 * current environment plus the given variables. It then waits for the child and turns its wait
 * status into an exit code.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int RunTestInChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment) {
    // On Linux, /proc/self/exe names the running test binary.
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + testName, "--gtest_brief=1"};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // argv and envp point into the strings, so those vectors must stay alive until the spawn.
    for (std::string& variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // Retries waitpid until it succeeds, for example after a signal interrupts it.
    while (waitpid(child, &status, 0) < 0) {
    }
    // A child killed by a signal gives 128 plus the signal, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
