// Measures the preview's reading of a map: how soon the first picture's
// sample is at hand, how long the whole map takes, how long its sketch
// before and after the turn takes, and the peak memory, which must not grow
// with the size of the map.
//
// usage: preview MAP_BASE

#include <chrono>
#include <cstdio>
#include <stop_token>
#include <string>
#include <sys/resource.h>

#include "base/error.h"
#include "platform/file_io.h"
#include "preview/map_sample.h"
#include "preview/map_sketch.h"
#include "transforms/rotation.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview MAP_BASE\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    helmert::RotationParameters parameters;
    helmert::ReadParameters(parameters, "1000.5", "-2000.25", "20", "0", "0", '.');
    const helmert::CoordinateTransform transform = helmert::TransformFromRotation(parameters);
    try {
        // The window's sample: 100,000 pairs, 20,000 objects, 1,000 pairs a part.
        helmert::InputFile mif(std::string(argv[1]) + ".MIF");
        helmert::MapSample sample({100000, 20000, 1000});
        const Clock::time_point start = Clock::now();
        double firstPicture = -1;
        uint64_t bytes = 0;
        helmert::SampleMap(
            [&](char* buffer, size_t size) {
                const size_t count = mif.Read(buffer, size);
                bytes += count;
                return count;
            },
            sample, std::stop_token{}, std::chrono::milliseconds(400),
            [&](const helmert::MapSample& soFar, uint64_t) {
                if (firstPicture >= 0) return;
                // The window's first picture: the sketch of what was read so far.
                helmert::Extent extent;
                helmert::SketchSample(soFar, helmert::CoordinateTransform{}, extent);
                helmert::SketchSample(soFar, transform, extent);
                firstPicture = seconds(start);
            });
        const double whole = seconds(start);
        const Clock::time_point sketchStart = Clock::now();
        helmert::Extent extent;
        helmert::SketchSample(sample, helmert::CoordinateTransform{}, extent);
        helmert::SketchSample(sample, transform, extent);
        const double sketch = seconds(sketchStart);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.0f MB read in %.2f s (%.0f MB/s); first picture's sample after %.2f s\n", bytes / 1e6, whole,
                    bytes / 1e6 / whole, firstPicture);
        std::printf("%llu objects, %zu kept with %zu pairs; sketch before and after %.3f s; peak memory %.1f MB\n",
                    static_cast<unsigned long long>(sample.ObjectsSeen()), sample.Objects().size(),
                    sample.Pairs().size(), sketch, usage.ru_maxrss / 1024.0);
    } catch (const helmert::Error& error) {
        std::fprintf(stderr, "preview: %s\n", error.what());
        return 1;
    }
    return 0;
}
