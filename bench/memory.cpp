// Checks that mifrotate's memory stays flat on inputs that would make a
// line-at-a-time reader hold gigabytes: one line of SIZE_MB without a line
// break, SIZE_MB of NUL bytes from /dev/zero, a text label of SIZE_MB, a
// keyword line of SIZE_MB that must be parsed (and so fails), and many short
// lines. Each input reaches mifrotate through a named pipe, so that it takes
// no disk; the outputs are written and removed. Reports each run's peak
// resident memory and fails when one reaches 16 MB.
//
// usage: memory MIFROTATE FOLDER [SIZE_MB]

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "timed_run.h"

namespace {

constexpr long kLimitKb = 16 * 1024;

// Writes `head`, then `size` bytes of `fill` repeated, then `tail` to `fd`;
// stops quietly when the reader has gone.
void WriteInput(int fd, const std::string& head, const std::string& fill, uint64_t size, const std::string& tail) {
    std::string block;
    while (block.size() < (1u << 20)) block += fill;
    block.resize((1u << 20) / fill.size() * fill.size());
    auto put = [&](const char* data, size_t count) {
        while (count > 0) {
            const ssize_t written = write(fd, data, count);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += written;
            count -= static_cast<size_t>(written);
        }
        return true;
    };
    if (!put(head.data(), head.size())) return;
    for (uint64_t left = size; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        if (!put(block.data(), count)) return;
        left -= count;
    }
    put(tail.data(), tail.size());
}

struct Case {
    const char* name;
    std::string head;
    std::string fill;  // empty: NUL bytes from /dev/zero through head -c
    double sizeShare;  // of SIZE_MB
    std::string tail;
    int exitStatus;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: memory MIFROTATE FOLDER [SIZE_MB]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string folder = argv[2];
    const uint64_t sizeMb = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2048;
    std::filesystem::create_directories(folder);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string header = "Version 300\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
    const Case cases[] = {
        {"one line without a line break", "", "0123456789 abcdefghij \x8d\xc0\x95\x57\t", 1, "", 0},
        {"NUL bytes from /dev/zero", "", "", 1, "", 0},
        {"a text label", header + "Text\r\n\"", "label ", 1, "\"\r\n1 2 3 4\r\nPoint 1 2\r\n", 0},
        {"a keyword line that must be parsed", header + "Point 1 ", "1", 1, "\r\n", 1},
        {"many short lines", header, "\r\n", 0.125, "Point 1 2\r\n", 0},
    };
    bool allFlat = true;
    for (const Case& c : cases) {
        const uint64_t size = static_cast<uint64_t>(c.sizeShare * sizeMb) << 20;
        const std::string input = folder + "/input.MIF";
        const std::string output = folder + "/input_rot.MIF";
        std::filesystem::remove(input);
        if (mkfifo(input.c_str(), 0600) != 0) {
            std::perror(input.c_str());
            return 1;
        }
        const pid_t writer = fork();
        if (writer == 0) {
            const int fd = open(input.c_str(), O_WRONLY);
            if (fd < 0) _exit(1);
            if (c.fill.empty()) {
                dup2(fd, STDOUT_FILENO);
                const std::string count = std::to_string(size);
                execlp("head", "head", "-c", count.c_str(), "/dev/zero", static_cast<char*>(nullptr));
                _exit(1);
            }
            WriteInput(fd, c.head, c.fill, size, c.tail);
            _exit(0);
        }
        long peakKb = 0;
        int status = 0;
        TimedRun({program, "--quiet", "-x", "0", "-y", "0", "--azimuth", "30", input, output}, &peakKb, &status);
        waitpid(writer, nullptr, 0);
        std::filesystem::remove(input);
        std::filesystem::remove(output);
        const bool flat = peakKb < kLimitKb;
        allFlat = allFlat && flat && status == c.exitStatus;
        std::printf("%-36s %6.0f MB: exit %d%s, peak memory %.1f MB%s\n", c.name, size / 1048576.0, status,
                    status == c.exitStatus ? "" : " (unexpected)", peakKb / 1024.0, flat ? "" : " (too much)");
        std::fflush(stdout);
    }
    return allFlat ? 0 : 1;
}
