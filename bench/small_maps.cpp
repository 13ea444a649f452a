// Measures what each map costs when mifrotate converts many small maps in
// one call: 2,000 copies of a map of about 20 KB, named with upper-case
// extensions, with lower-case ones, with lower-case ones in folders that
// also hold 20,000 other files (the outputs too), and as a tree of 50
// folders of 40 maps each (the same base names in every folder) converted
// with --recursive into a tree of output folders made by the run. Each run
// writes all the outputs anew; `cp` (`cp -r` for the tree) copies the same
// files in the same round, runs interleaved, and every figure is the median
// over the rounds: wall time of the whole call per map, and the ratio to
// `cp` of the same files, and the processor time per map. For the tree it
// also gives the time per map beyond that of the same maps named in one
// folder (the first case): what the walk, the output folders and the longer
// names cost.
//
// Each output is put on the disk before it replaces the earlier one, and on
// a virtual disk that wait is most of a small map's wall time. The first
// case and the tree run once more under eatmydata (when it is installed),
// which turns those flushes into nothing: what is left is the program's own
// cost of a map, which the tree mode must keep within kTreeBudgetMs.
//
// usage: small_maps MIFROTATE SEED_BASE WORK_DIR [ROUNDS] [MAPS] [tree]
// SEED_BASE.MIF/.MID is the map copied; WORK_DIR is made and filled once.
// With "tree" only the cases the tree mode is compared with run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "timed_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOtherFiles = 20000;
constexpr int kTreeFolders = 50;
// The most one small map may cost in tree mode (wall time of the whole call
// over the maps), so that an archive of 100,000 sheets takes under half a
// minute beyond reading and writing it.
constexpr double kTreeBudgetMs = 0.25;

struct Case {
    const char* title;
    std::string folder;   // the inputs
    std::string outputs;  // --output-dir
    bool upper;
    bool crowded;         // both folders hold kOtherFiles other files
    bool tree = false;    // kTreeFolders folders of maps, converted with --recursive
    bool noFlush = false;  // under eatmydata: the outputs are not flushed to the disk
    std::vector<std::string> inputs = {};  // the names given to mifrotate
    std::vector<std::string> inputFiles = {};   // every .MIF and .MID, for cp
    std::vector<std::string> outputFiles = {};  // what a run leaves in `outputs`
    std::vector<double> seconds = {}, cpSeconds = {}, ratios = {}, processorSeconds = {};
    long peakKb = 0;
};

std::string Numbered(const char* stem, int number, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%s", stem, number, extension);
    return name;
}

// Fills `folder` with the others: empty files of other maps and of other
// kinds, in both cases of their extensions.
void AddOtherFiles(const std::string& folder) {
    static const char* const kExtensions[] = {".MIF", ".MID", ".mif", ".mid", ".TAB", ".txt", ".dbf", ".prj"};
    for (int i = 0; i < kOtherFiles; ++i) {
        const std::string path = folder + "/" + Numbered("other", i, kExtensions[i % 8]);
        if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
}

// The tree: kTreeFolders folders "ward00"... of maps M0001... each, made
// once; its outputs are the whole output folder, made anew by each run.
void PrepareTree(Case& c, const std::string& seed, int maps) {
    const bool made = fs::exists(c.folder + ".done");
    const int perFolder = std::max(1, maps / kTreeFolders);
    for (int i = 0; i < maps; ++i) {
        char ward[16];
        std::snprintf(ward, sizeof ward, "/ward%02d", i / perFolder);
        const std::string folder = c.folder + ward;
        const std::string base = folder + "/" + Numbered("M", i % perFolder + 1, "");
        if (!made) {
            fs::create_directories(folder);
            fs::copy_file(seed + ".MIF", base + ".MIF", fs::copy_options::overwrite_existing);
            fs::copy_file(seed + ".MID", base + ".MID", fs::copy_options::overwrite_existing);
        }
    }
    c.inputs = {"--recursive", c.folder};
    if (!made) {
        if (FILE* done = std::fopen((c.folder + ".done").c_str(), "wb")) std::fclose(done);
    }
}

void Prepare(Case& c, const std::string& seed, int maps) {
    if (c.tree) return PrepareTree(c, seed, maps);
    const bool made = fs::exists(c.folder + "/done");
    fs::create_directories(c.folder);
    fs::create_directories(c.outputs);
    const char* mif = c.upper ? ".MIF" : ".mif";
    const char* mid = c.upper ? ".MID" : ".mid";
    const char* stem = c.upper ? "M" : "m";
    for (int i = 1; i <= maps; ++i) {
        const std::string base = c.folder + "/" + Numbered(stem, i, "");
        if (!made) {
            fs::copy_file(seed + ".MIF", base + mif, fs::copy_options::overwrite_existing);
            fs::copy_file(seed + ".MID", base + mid, fs::copy_options::overwrite_existing);
        }
        c.inputs.push_back(base + mif);
        c.inputFiles.push_back(base + mif);
        c.inputFiles.push_back(base + mid);
        c.outputFiles.push_back(c.outputs + "/" + Numbered(stem, i, mif));
        c.outputFiles.push_back(c.outputs + "/" + Numbered(stem, i, mid));
    }
    if (!made) {
        if (c.crowded) {
            AddOtherFiles(c.folder);
            AddOtherFiles(c.outputs);
        }
        if (FILE* done = std::fopen((c.folder + "/done").c_str(), "wb")) std::fclose(done);
    }
}

void RemoveOutputs(const Case& c) {
    if (c.tree) {
        std::error_code error;
        fs::remove_all(c.outputs, error);
    }
    for (const std::string& file : c.outputFiles) ::unlink(file.c_str());
    sync();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: small_maps MIFROTATE SEED_BASE WORK_DIR [ROUNDS] [MAPS]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string seed = argv[2];
    const std::string work = argv[3];
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
    const int maps = argc > 5 ? std::atoi(argv[5]) : 2000;
    const bool treeOnly = argc > 6 && std::string(argv[6]) == "tree";
    const char* const kEatMyData = "/usr/bin/eatmydata";
    const bool canSkipFlushes = ::access(kEatMyData, X_OK) == 0;
    std::error_code error;
    const auto seedSize = fs::file_size(seed + ".MIF", error);
    if (error) {
        std::fprintf(stderr, "%s.MIF: %s\n", seed.c_str(), error.message().c_str());
        return 1;
    }

    std::vector<Case> cases = {
        {"upper-case extensions", work + "/upper", work + "/upper_out", true, false},
        {"lower-case extensions", work + "/lower", work + "/lower_out", false, false},
        {"lower case, 20,000 other files beside", work + "/crowded", work + "/crowded_out", false, true},
        {"a tree of 50 folders, --recursive", work + "/tree", work + "/tree_out", true, false, true},
        {"upper case, no flush (eatmydata)", work + "/upper", work + "/upper_out_nf", true, false, false, true},
        {"tree, no flush (eatmydata)", work + "/tree", work + "/tree_out_nf", true, false, true, true},
    };
    if (!canSkipFlushes) cases.resize(4);
    if (treeOnly) {
        std::erase_if(cases, [](const Case& c) { return !c.upper; });
    }
    for (Case& c : cases) Prepare(c, seed, maps);

    double startLoad[3] = {};
    getloadavg(startLoad, 3);
    // One round unmeasured to warm the caches, then `rounds` measured ones.
    for (int round = 0; round <= rounds; ++round) {
        for (Case& c : cases) {
            RemoveOutputs(c);
            std::vector<std::string> copy = {"/bin/cp"};
            if (c.tree) {
                copy.insert(copy.end(), {"-r", c.folder});
            } else {
                copy.insert(copy.end(), c.inputFiles.begin(), c.inputFiles.end());
            }
            copy.push_back(c.outputs);
            const double cpSeconds = TimedRun(copy);
            RemoveOutputs(c);
            // As a user runs it, with its summary and warnings (each map
            // has a rectangle that stays upright), here thrown away; a
            // failure shows in the exit status.
            std::vector<std::string> run = {program, "--centre-x", "1000.5", "--centre-y", "-2000.25", "--azimuth",
                                            "1:30:12.5", "--output-dir", c.outputs};
            if (c.noFlush) run.insert(run.begin(), kEatMyData);
            run.insert(run.end(), c.inputs.begin(), c.inputs.end());
            long peakKb = 0;
            double processorSeconds = 0;
            const double seconds = TimedRun(run, &peakKb, nullptr, true, &processorSeconds);
            if (cpSeconds < 0 || seconds < 0) {
                std::fprintf(stderr, "%s failed\n", cpSeconds < 0 ? "cp" : "mifrotate");
                return 1;
            }
            if (round == 0) continue;
            c.seconds.push_back(seconds);
            c.cpSeconds.push_back(cpSeconds);
            c.ratios.push_back(seconds / cpSeconds);
            c.processorSeconds.push_back(processorSeconds);
            c.peakKb = std::max(c.peakKb, peakKb);
        }
    }

    std::printf("%d maps of %.1f KB (.MIF) in one call, median of %d rounds, cp of the same files interleaved\n", maps,
                static_cast<double>(seedSize) / 1e3, rounds);
    for (const Case& c : cases) {
        std::printf("  %-40s %.3f ms per map (cp %.3f ms), %.1f x cp, processor %.3f ms per map, peak memory %.1f MB\n",
                    c.title, Median(c.seconds) * 1e3 / maps, Median(c.cpSeconds) * 1e3 / maps, Median(c.ratios),
                    Median(c.processorSeconds) * 1e3 / maps, c.peakKb / 1024.0);
    }
    // The tree against the same maps in one folder, with the flushes and
    // (when eatmydata is there) without them.
    auto find = [&](bool tree, bool noFlush) -> const Case* {
        for (const Case& c : cases) {
            if (c.upper && c.tree == tree && c.noFlush == noFlush) return &c;
        }
        return nullptr;
    };
    auto perMap = [&](const std::vector<double>& seconds) { return Median(seconds) * 1e3 / maps; };
    for (const bool noFlush : {false, true}) {
        const Case* flat = find(false, noFlush);
        const Case* tree = find(true, noFlush);
        if (flat == nullptr || tree == nullptr) continue;
        std::printf("  tree mode beyond the same maps in one folder%s: %.3f ms per map, processor %.3f ms\n",
                    noFlush ? ", no flush" : "", perMap(tree->seconds) - perMap(flat->seconds),
                    perMap(tree->processorSeconds) - perMap(flat->processorSeconds));
    }
    // What one small map costs in tree mode, the walk and the output folders
    // included, against the budget; the disk's wait for the flushes, which
    // depends on the disk alone, is left out when eatmydata can leave it out.
    // The spread of the rounds and the load say how far to trust it.
    const Case* tree = find(true, canSkipFlushes);
    const auto [fastest, slowest] = std::minmax_element(tree->seconds.begin(), tree->seconds.end());
    const double treePerMap = perMap(tree->seconds);
    std::printf("  tree mode per small map%s: %.3f ms (rounds %.3f to %.3f ms), %s the budget of %.2f ms\n",
                canSkipFlushes ? ", no flush" : "", treePerMap, *fastest * 1e3 / maps, *slowest * 1e3 / maps,
                treePerMap <= kTreeBudgetMs ? "within" : "OVER", kTreeBudgetMs);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("  load average (1 minute): %.2f at the start, %.2f at the end\n", startLoad[0], load[0]);
    return 0;
}
