#include "files/map_runner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "platform/file_io.h"
#include "platform/folder_walk.h"

namespace helmert {
namespace {

// Thrown from the progress callback to end a run early; not an Error, so it
// never reaches the user as a conversion message.
struct Interrupted {};

using Clock = std::chrono::steady_clock;

// Makes the folder of the output of `job` when the job asks for it; false,
// with the result filled in, when it cannot be made.
bool MakeOutputFolder(const MapJob& job, MapResult& result) {
    if (!job.makeFolder) return true;
    const std::string folder = ParentFolder(job.output);
    try {
        MakeFolders(folder);
    } catch (const Error& error) {
        result.outcome = MapResult::Outcome::kFailed;
        result.message = error.what();
        result.unmadeFolder = folder;
        return false;
    }
    return true;
}

ConversionStats ConvertJob(const ConversionOptions& options, const MapJob& job, const ProgressCallback& progress,
                           FolderListings& listings) {
    return ConvertMifMid(options, job.input, job.output, progress, &listings);
}

}  // namespace

std::vector<MapResult> RunMaps(const ConversionOptions& options, const std::vector<MapJob>& jobs,
                               unsigned threads, const RunObserver& observer, FolderListings& listings) {
    std::vector<MapResult> results(jobs.size());
    const MapConversion convert = observer.convert ? observer.convert : MapConversion(ConvertJob);
    auto stopRequested = [&observer] { return observer.stopRequested && observer.stopRequested(); };
    std::atomic<size_t> nextJob{0};
    std::atomic<uint64_t> bytesRead{0};

    // Ended maps travel to the calling thread, which alone reports.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<size_t> ended;
    size_t runningWorkers = 0;
    // Threads no map uses: those of workers that found no map, given to the
    // maps that start when no other waits. A map's threads return when it
    // ends, so that all maps together never use more than `threads`.
    const size_t workerCount = std::max<size_t>(1, std::min<size_t>(threads, jobs.size()));
    unsigned spareThreads = threads > workerCount ? threads - static_cast<unsigned>(workerCount) : 0;

    auto work = [&] {
        for (;;) {
            if (stopRequested()) break;
            const size_t index = nextJob.fetch_add(1);
            if (index >= jobs.size()) break;
            MapResult& result = results[index];
            uint64_t counted = 0;
            const ProgressCallback progress = [&](uint64_t bytes) {
                bytesRead.fetch_add(bytes - counted, std::memory_order_relaxed);
                counted = bytes;
                if (stopRequested()) throw Interrupted{};
            };
            ConversionOptions mapOptions = options;
            mapOptions.threads = 1;
            if (index + 1 >= jobs.size()) {
                std::lock_guard lock(mutex);
                mapOptions.threads += spareThreads;
                spareThreads = 0;
            }
            const Clock::time_point start = Clock::now();
            try {
                if (MakeOutputFolder(jobs[index], result)) {
                    const MapFileNames names = DeriveMapFileNames(jobs[index].input, jobs[index].output, listings);
                    result.inMif = names.inMif;
                    result.outMif = names.outMif;
                    result.stats = convert(mapOptions, jobs[index], progress, listings);
                    result.outcome = MapResult::Outcome::kConverted;
                }
            } catch (const Interrupted&) {
                result.outcome = MapResult::Outcome::kInterrupted;
            } catch (const MapFileError& error) {
                result.outcome = MapResult::Outcome::kFailed;
                result.message = error.what();
                result.failedFile = error.file();
                result.failedLine = error.line();
            } catch (const FileError& error) {
                // An output that could not be written: named, without a line.
                result.outcome = MapResult::Outcome::kFailed;
                result.message = error.what();
                result.failedFile = error.file();
            } catch (const std::bad_alloc&) {
                result.outcome = MapResult::Outcome::kFailed;
                result.message = "メモリが不足しています";
            } catch (const std::exception& error) {
                result.outcome = MapResult::Outcome::kFailed;
                result.message = error.what();
            }
            result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            {
                std::lock_guard lock(mutex);
                ended.push_back(index);
                spareThreads += mapOptions.threads - 1;
            }
            changed.notify_one();
        }
        {
            std::lock_guard lock(mutex);
            --runningWorkers;
            ++spareThreads;
        }
        changed.notify_one();
    };

    runningWorkers = workerCount;
    std::vector<std::jthread> workers;
    workers.reserve(workerCount);
    for (size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

    const Clock::time_point start = Clock::now();
    size_t endedCount = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return !ended.empty() || runningWorkers == 0; });
        while (!ended.empty()) {
            const size_t index = ended.front();
            ended.pop_front();
            ++endedCount;
            lock.unlock();
            if (observer.mapEnded) observer.mapEnded(index, results[index]);
            lock.lock();
        }
        if (runningWorkers == 0) break;
        lock.unlock();
        if (observer.tick) {
            observer.tick(endedCount, bytesRead.load(std::memory_order_relaxed),
                          std::chrono::duration<double>(Clock::now() - start).count());
        }
        lock.lock();
    }
    lock.unlock();
    workers.clear();
    return results;
}

}  // namespace helmert
