// Measures mifrotate on one large map against `cp` of the same files: a map
// in metres (3 decimals) and a map in degrees (9 decimals), each converted
// with --jobs 1 and --jobs 2, and `cp` copying its .MIF and .MID, runs
// interleaved in rounds so that the drift of a shared machine touches all
// alike. Every figure is the median over the rounds of the figure of each
// round: the time of a run over that round's `cp` (the median of three), the degree map's time per
// byte over the metre map's, the peak memory of the child. Each run writes a
// new output pair after a `sync`; the first round only warms the cache.
// Then the metre map once more with a cold cache (its input dropped from the
// page cache before each run). The output of mifrotate (its warnings) is
// thrown away.
//
// usage: throughput MIFROTATE METRE_BASE DEGREE_BASE OUTPUT_DIR [ROUNDS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/mif_conversion.h"
#include "timed_run.h"

namespace {

namespace fs = std::filesystem;

struct Map {
    const char* title;
    std::string base;
    std::string output;  // the output pair's base name
    double bytes = 0;    // of the .MIF
};

// The figures of one kind of run over the rounds.
struct Runs {
    std::vector<double> seconds, ratios, perByte;
    long peakKb = 0;
};

std::string g_program;
std::string g_outputDir;

void RemoveOutputs(const Map& map) {
    for (const char* extension : {".MIF", ".MID"}) {
        fs::remove(map.output + extension);
        fs::remove(g_outputDir + "/" + fs::path(map.base).filename().string() + extension);
    }
    sync();
}

// Drops the map's input from the page cache, so that the next run reads it
// from the disk.
void DropFromCache(const Map& map) {
    for (const char* extension : {".MIF", ".MID"}) {
        const int fd = open((map.base + extension).c_str(), O_RDONLY);
        if (fd < 0) continue;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

double CopySeconds(const Map& map) {
    return TimedRun({"/bin/cp", map.base + ".MIF", map.base + ".MID", g_outputDir});
}

double RotateSeconds(const Map& map, int jobs, long& peakKb) {
    return TimedRun({g_program, "--quiet", "--jobs", std::to_string(jobs), "--centre-x", "1000.5", "--centre-y",
                     "-2000.25", "--azimuth", "1:30:12.5", map.base, map.output},
                    &peakKb, nullptr, true);
}

// One round of `map`: cp, then mifrotate with each of `jobs` (in the reverse
// order when `reverse`, so that neither always runs first), each after the
// outputs of the run before are gone. False when a run failed.
bool Round(const Map& map, bool cold, bool reverse, double& copySeconds, const std::vector<int>& jobs,
           std::vector<double>& seconds, std::vector<long>& peaks) {
    RemoveOutputs(map);
    // cp is short and swayed by the moment: the median of three runs.
    std::vector<double> copies;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) RemoveOutputs(map);
        if (cold) DropFromCache(map);
        copies.push_back(CopySeconds(map));
        if (copies.back() < 0) {
            std::fprintf(stderr, "cp failed\n");
            return false;
        }
    }
    copySeconds = Median(copies);
    seconds.assign(jobs.size(), 0);
    peaks.assign(jobs.size(), 0);
    for (size_t k = 0; k < jobs.size(); ++k) {
        const size_t i = reverse ? jobs.size() - 1 - k : k;
        RemoveOutputs(map);
        if (cold) DropFromCache(map);
        seconds[i] = RotateSeconds(map, jobs[i], peaks[i]);
        if (seconds[i] < 0) {
            std::fprintf(stderr, "mifrotate failed on %s\n", map.base.c_str());
            return false;
        }
    }
    RemoveOutputs(map);
    return true;
}

void Print(const char* title, const Runs& runs) {
    std::printf("  %-10s %.2f x cp (median %.3f s), peak memory %.1f MB", title, Median(runs.ratios),
                Median(runs.seconds), runs.peakKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: throughput MIFROTATE METRE_BASE DEGREE_BASE OUTPUT_DIR [ROUNDS]\n");
        return 2;
    }
    g_program = argv[1];
    g_outputDir = argv[4];
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 7;
    fs::create_directories(g_outputDir);
    Map maps[] = {{"metre map (3 decimals)", argv[2], g_outputDir + "/metre_rot"},
                  {"degree map (9 decimals)", argv[3], g_outputDir + "/degree_rot"}};
    for (Map& map : maps) {
        struct stat status {};
        if (stat((map.base + ".MIF").c_str(), &status) != 0) {
            std::perror((map.base + ".MIF").c_str());
            return 1;
        }
        map.bytes = static_cast<double>(status.st_size);
    }
    // Count the pairs once, in process.
    helmert::RotationParameters parameters;
    helmert::ReadParameters(parameters, "1000.5", "-2000.25", "1", "30", "12.5", '.');
    const helmert::ConversionStats stats = helmert::ConvertMifMid(parameters, maps[0].base, maps[0].output);
    RemoveOutputs(maps[0]);

    const std::vector<int> jobs = {1, 2};
    Runs warm[2][2];  // [map][jobs]
    std::vector<double> copies[2];
    for (int round = 0; round <= rounds; ++round) {
        double copySeconds[2] = {};
        std::vector<double> seconds[2];
        std::vector<long> peaks[2];
        for (int m = 0; m < 2; ++m) {
            if (!Round(maps[m], false, round % 2 == 1, copySeconds[m], jobs, seconds[m], peaks[m])) return 1;
        }
        if (round == 0) continue;
        for (int m = 0; m < 2; ++m) {
            copies[m].push_back(copySeconds[m]);
            for (size_t j = 0; j < jobs.size(); ++j) {
                Runs& runs = warm[m][j];
                runs.seconds.push_back(seconds[m][j]);
                runs.ratios.push_back(seconds[m][j] / copySeconds[m]);
                runs.perByte.push_back((seconds[m][j] / maps[m].bytes) / (seconds[0][j] / maps[0].bytes));
                runs.peakKb = std::max(runs.peakKb, peaks[m][j]);
            }
        }
    }

    const int coldRounds = std::max(1, (rounds + 1) / 2);
    Runs cold[2];
    std::vector<double> coldCopies, coldTwoOverOne;
    for (int round = 0; round < coldRounds; ++round) {
        double copySeconds = 0;
        std::vector<double> seconds;
        std::vector<long> peaks;
        if (!Round(maps[0], true, round % 2 == 1, copySeconds, jobs, seconds, peaks)) return 1;
        coldCopies.push_back(copySeconds);
        for (size_t j = 0; j < jobs.size(); ++j) {
            cold[j].seconds.push_back(seconds[j]);
            cold[j].ratios.push_back(seconds[j] / copySeconds);
            cold[j].peakKb = std::max(cold[j].peakKb, peaks[j]);
        }
        coldTwoOverOne.push_back(seconds[1] / seconds[0]);
    }

    std::printf("%d rounds, warm cache, medians; cp copies the same .MIF and .MID in each round\n", rounds);
    for (int m = 0; m < 2; ++m) {
        std::printf("%s: %.1f MB", maps[m].title, maps[m].bytes / 1e6);
        if (m == 0) std::printf(", %llu pairs", static_cast<unsigned long long>(stats.pairs));
        std::printf(", cp %.3f s\n", Median(copies[m]));
        for (size_t j = 0; j < jobs.size(); ++j) {
            Print(j == 0 ? "--jobs 1" : "--jobs 2", warm[m][j]);
            if (m == 1) std::printf(", %.2f x the metre map's time per byte", Median(warm[m][j].perByte));
            std::printf("\n");
        }
    }
    std::printf("metre map, cold cache, %d rounds: cp %.3f s\n", coldRounds, Median(coldCopies));
    for (size_t j = 0; j < jobs.size(); ++j) {
        Print(j == 0 ? "--jobs 1" : "--jobs 2", cold[j]);
        std::printf("\n");
    }
    std::printf("  --jobs 2 / --jobs 1: %.2f\n", Median(coldTwoOverOne));
    return 0;
}
