// Measures how much converting many maps at once gains: runs mifrotate on
// the same maps with --jobs 1 and with --jobs N, alternately, and reports the
// best wall time of each and their ratio, once writing into an empty output
// folder and once replacing the outputs of the run before. (On ext4, moving
// a new file over an existing one starts writing the new file to disk at
// once, which costs processor time outside mifrotate.)
//
// usage: parallel MIFROTATE OUTPUT_DIR JOBS RUNS MAP...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "timed_run.h"

namespace {

// Seconds of one mifrotate run with `jobs`, or -1 when it failed.
double RunSeconds(const std::string& program, const std::string& outputDir, int jobs,
                  const std::vector<std::string>& maps) {
    std::vector<std::string> args = {program, "--quiet", "--jobs", std::to_string(jobs),
                                     "--centre-x", "1000.5", "--centre-y", "-2000.25", "--azimuth", "1:30:12.5",
                                     "--output-dir", outputDir};
    args.insert(args.end(), maps.begin(), maps.end());
    return TimedRun(args);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: parallel MIFROTATE OUTPUT_DIR JOBS RUNS MAP...\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string outputDir = argv[2];
    const int jobs = std::atoi(argv[3]);
    const int runs = std::atoi(argv[4]);
    const std::vector<std::string> maps(argv + 5, argv + argc);
    std::filesystem::create_directories(outputDir);

    double megabytes = 0;
    for (const std::string& map : maps) {
        struct stat status {};
        if (stat((map + ".MIF").c_str(), &status) != 0) {
            std::perror((map + ".MIF").c_str());
            return 1;
        }
        megabytes += static_cast<double>(status.st_size) / 1e6;
    }

    for (const bool fresh : {true, false}) {
        double serial = 1e300;
        double parallel = 1e300;
        for (int i = 0; i < runs + 1; ++i) {
            for (const int runJobs : {1, jobs}) {
                if (fresh) {
                    std::filesystem::remove_all(outputDir);
                    std::filesystem::create_directories(outputDir);
                }
                // Start each run with nothing left to write back from the last.
                sync();
                const double seconds = RunSeconds(program, outputDir, runJobs, maps);
                if (seconds < 0) {
                    std::fprintf(stderr, "mifrotate failed\n");
                    return 1;
                }
                // The first round warms the page cache and is not counted.
                if (i == 0) continue;
                double& best = runJobs == 1 ? serial : parallel;
                best = std::min(best, seconds);
            }
        }
        std::printf("%s: %zu maps, %.1f MB of .MIF, best of %d runs each\n",
                    fresh ? "into an empty folder" : "replacing earlier outputs", maps.size(), megabytes, runs);
        std::printf("  --jobs 1: %.3f s, %.1f MB/s\n", serial, megabytes / serial);
        std::printf("  --jobs %d: %.3f s, %.1f MB/s\n", jobs, parallel, megabytes / parallel);
        std::printf("  ratio --jobs %d / --jobs 1: %.2f\n", jobs, parallel / serial);
    }
    return 0;
}
