#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "files/map_runner.h"

namespace helmert {

// The maps of a set converted side by side on worker threads (the core's
// RunMaps), so that the window keeps answering. Start begins it; `finished`
// tells its end on the thread that created it. Destroying a running set
// cancels it and waits for it.
class MapSetRun : public QObject {
    Q_OBJECT

public:
    // Converts the jobs of `plan` with `parameters` on up to `threads`
    // threads, each map by `converter`; keeps the plan's problems for the
    // report.
    MapSetRun(MapConverter converter, const ConversionOptions& parameters, TreeJobs plan, unsigned threads,
              QObject* parent = nullptr);
    ~MapSetRun() override;

    void Start();
    // No further map starts, and running maps stop at their next progress
    // report, leaving their outputs as they were.
    void Cancel() { m_cancel.store(true); }
    bool CancelRequested() const { return m_cancel.load(); }
    // While held, every map waits at its next progress report, so that none
    // puts its outputs in place; Release lets them go on.
    void Hold();
    void Release();

    const std::vector<MapJob>& Jobs() const { return m_jobs; }
    const std::vector<TreeProblem>& Problems() const { return m_problems; }
    size_t MapsEnded() const { return m_mapsEnded.load(); }
    // Both input files of every map, counted before the start, and the part
    // of them read so far.
    uint64_t TotalBytes() const { return m_totalBytes; }
    uint64_t BytesRead() const { return m_bytesRead.load(); }
    double Seconds() const { return m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : 0; }

    // Valid once `finished` was sent: one result for each job.
    const std::vector<MapResult>& Results() const { return m_results; }

signals:
    void finished();

private:
    void Work();
    bool StopRequested();

    MapConverter m_converter;
    ConversionOptions m_parameters;
    std::vector<MapJob> m_jobs;
    std::vector<TreeProblem> m_problems;
    unsigned m_threads;
    FolderListings m_listings;
    std::vector<uint64_t> m_midBytes;
    uint64_t m_totalBytes = 0;
    QElapsedTimer m_clock;
    std::atomic<size_t> m_mapsEnded{0};
    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<bool> m_cancel{false};
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::vector<MapResult> m_results;  // written by the worker, read after it has ended
    std::thread m_thread;
};

}  // namespace helmert
