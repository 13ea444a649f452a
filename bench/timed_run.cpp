/*
 * Runs a program as a child with posix_spawn, waits for it with wait4, and reports its wall time
 * together with the child's resource usage: peak resident memory and user plus system time. The
 * clock runs on the steady clock from just before the spawn to just after the wait, so it includes
 * starting the process. Median sorts its own copy of the values and takes the middle one.
 */
#include "timed_run.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

double TimedRun(const std::vector<std::string>& args, long* peakKb, int* exitStatus, bool discardOutput,
                double* processorSeconds) {
    // posix_spawn needs mutable char* arguments, so the strings are copied. The copy must live
    // until the spawn, because argv points into it.
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (discardOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    struct rusage usage {};
    // wait4 fills `usage` with this child's own resources only. On Linux ru_maxrss is in
    // kilobytes.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
    if (processorSeconds != nullptr) {
        *processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A death by signal or a nonzero exit gives -1, the same as a spawn that failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Example: {3, 1, 2} sorts to {1, 2, 3} and gives 2. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
