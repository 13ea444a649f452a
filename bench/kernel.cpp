// Times the rewrite of plain pair lines alone, without files: the pair lines
// of each map are read into memory, then rewritten in windows of 64 KiB (as
// the line reader hands them over) into an output buffer that stays in the
// cache. Prints the time per line (the best of the rounds) and the time per
// byte against memcpy of the same windows, so that a change to the parser or
// the field writer can be judged on its own, apart from the disk and the
// kernel's copies. DECIMALS with a "g" after them takes the map's pairs as
// most writers of degrees give them instead: "%.15g", LF.
//
// usage: kernel MAP_BASE DECIMALS[g] [MAP_BASE DECIMALS[g] ...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/mif_rewrite.h"
#include "rewrite/pair_lines.h"
#include "transforms/coordinate_transform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kWindow = 64 * 1024;
constexpr int kRounds = 7;

// The lines of the .MIF that are plain pairs, each with its line end, or
// with `printfG` their numbers a third of 10^-9 on, as "%.15g" and LF.
std::string PairLines(const std::string& base, bool printfG, size_t& lines) {
    std::ifstream mif(base + ".MIF", std::ios::binary);
    std::string text, line;
    lines = 0;
    while (std::getline(mif, line)) {
        double p = 0, q = 0;
        const std::string_view body = !line.empty() && line.back() == '\r' ? std::string_view(line).substr(0, line.size() - 1)
                                                                            : std::string_view(line);
        if (body.empty() || !helmert::ReadPlainPair(body, p, q)) continue;
        if (printfG) {
            char printed[80];
            text.append(printed, static_cast<size_t>(std::snprintf(printed, sizeof printed, "%.15g %.15g\n",
                                                                   p + 1e-9 / 3, q - 1e-9 / 3)));
        } else {
            text += line;
            text += '\n';
        }
        ++lines;
    }
    return text;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: kernel MAP_BASE DECIMALS[g] [MAP_BASE DECIMALS[g] ...]\n");
        return 2;
    }
    helmert::CoordinateTransform transform;
    transform.centreP = transform.originP = -2000.25;
    transform.centreQ = transform.originQ = 1000.5;
    transform.a = 0.9996554;
    transform.b = 0.0262446;
    std::vector<char> out(4 * kWindow + helmert::kPairBatch * helmert::kPairLineRoom);
    for (int arg = 1; arg + 1 < argc; arg += 2) {
        const int decimals = std::atoi(argv[arg + 1]);
        const bool printfG = std::string_view(argv[arg + 1]).ends_with('g');
        size_t lines = 0;
        const std::string text = PairLines(argv[arg], printfG, lines);
        if (lines == 0) {
            std::fprintf(stderr, "kernel: %s.MIF holds no plain pair lines\n", argv[arg]);
            return 1;
        }
        double best = 1e9, bestCopy = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const Clock::time_point start = Clock::now();
            helmert::ConversionStats stats;
            helmert::PairLineShapes shapes;
            size_t done = 0;
            for (size_t window = 0; window < text.size();) {
                // A window of whole lines.
                size_t size = std::min(kWindow, text.size() - window);
                if (window + size < text.size()) size = text.rfind('\n', window + size - 1) + 1 - window;
                const std::string_view input(text.data() + window, size);
                size_t at = 0;
                char* o = out.data();
                while (at < input.size()) {
                    size_t taken = 0;
                    const size_t bytes = helmert::RewritePlainPairLines(transform, decimals, input.substr(at), true,
                                                                        helmert::kPairBatch, o, stats, taken, shapes);
                    done += taken;
                    at = bytes != 0 ? at + bytes : input.find('\n', at) + 1;  // a line it left: skipped
                    if (o - out.data() > static_cast<ptrdiff_t>(3 * kWindow)) o = out.data();
                }
                window += size;
            }
            if (done != lines) {
                std::fprintf(stderr, "kernel: %zu of %zu lines were rewritten\n", done, lines);
                return 1;
            }
            best = std::min(best, Seconds(start));
            const Clock::time_point copyStart = Clock::now();
            for (size_t window = 0; window < text.size(); window += kWindow) {
                const size_t size = std::min(kWindow, text.size() - window);
                std::memcpy(out.data(), text.data() + window, size);
                asm volatile("" : : "r"(out.data()) : "memory");
            }
            bestCopy = std::min(bestCopy, Seconds(copyStart));
        }
        std::printf("%s (%d decimals%s): %zu pair lines, %.1f ns per line, %.0f MB/s, %.1f x memcpy\n", argv[arg],
                    decimals, printfG ? ", read as \"%.15g\" gives them" : "", lines, best * 1e9 / static_cast<double>(lines),
                    static_cast<double>(text.size()) / best / 1e6, best / bestCopy);
    }
    return 0;
}
