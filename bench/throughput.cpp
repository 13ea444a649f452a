// Measures the throughput of mifrotate on a generated map: runs the
// executable several times on the same map, alternately into a new output
// pair and over the pair of the run before, and reports the best run of each
// in MB/s of .MIF read and in coordinate pairs per second.
//
// usage: throughput MIFROTATE MAP_BASE [RUNS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "mif_conversion.h"
#include "timed_run.h"

namespace {

double RunSeconds(const std::string& program, const std::string& input, const std::string& output, long& peakKb) {
    return TimedRun({program, "--quiet", "--centre-x", "1000.5", "--centre-y", "-2000.25", "--degrees", "1",
                     "--minutes", "30", "--seconds", "12.5", input, output},
                    &peakKb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: throughput MIFROTATE MAP_BASE [RUNS]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string base = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    struct stat status {};
    if (stat((base + ".MIF").c_str(), &status) != 0) {
        std::perror((base + ".MIF").c_str());
        return 1;
    }
    // Count the pairs once, in process.
    helmert::RotationParameters parameters;
    helmert::ReadParameters(parameters, "1000.5", "-2000.25", "1", "30", "12.5", '.');
    const helmert::ConversionStats stats = helmert::ConvertMifMid(parameters, base, base + "_rot");

    double best = 1e300, bestOver = 1e300;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        for (const bool over : {false, true}) {
            // A new pair, or the pair of the run before, with no dirty pages
            // left from it.
            if (!over) {
                std::remove((base + "_rot.MIF").c_str());
                std::remove((base + "_rot.MID").c_str());
            }
            sync();
            long runPeak = 0;
            const double seconds = RunSeconds(program, base, base + "_rot", runPeak);
            if (seconds < 0) {
                std::fprintf(stderr, "mifrotate failed\n");
                return 1;
            }
            (over ? bestOver : best) = std::min(over ? bestOver : best, seconds);
            peakKb = std::max(peakKb, runPeak);
        }
    }
    const double megabytes = static_cast<double>(status.st_size) / 1e6;
    std::printf("map: %.1f MB, %llu pairs, %llu lines\n", megabytes, static_cast<unsigned long long>(stats.pairs),
                static_cast<unsigned long long>(stats.lines));
    std::printf("best of %d: %.3f s, %.1f MB/s, %.2f M pairs/s, peak memory %.1f MB\n", runs, best, megabytes / best,
                static_cast<double>(stats.pairs) / best / 1e6, peakKb / 1024.0);
    std::printf("over the previous output, best of %d: %.3f s (%+.1f ms)\n", runs, bestOver,
                (bestOver - best) * 1000);
    return 0;
}
