#include "map_set_run.h"

#include <QMetaObject>

namespace helmert {

MapSetRun::MapSetRun(MapConverter converter, const ConversionOptions& parameters, TreeJobs plan, unsigned threads,
                     QObject* parent)
    : QObject(parent),
      m_converter(std::move(converter)),
      m_parameters(parameters),
      m_jobs(std::move(plan.jobs)),
      m_problems(std::move(plan.problems)),
      m_threads(threads) {
    // Every byte to read, known before the start, so that the time left is real.
    for (const MapJob& job : m_jobs) {
        const InputSizes sizes = MapInputSizes(job, m_listings);
        m_totalBytes += sizes.mif + sizes.mid;
        m_midBytes.push_back(sizes.mid);
    }
}

MapSetRun::~MapSetRun() {
    if (m_thread.joinable()) {
        Cancel();
        Release();
        m_thread.join();
    }
}

void MapSetRun::Hold() {
    const std::lock_guard lock(m_holdMutex);
    m_held = true;
}

void MapSetRun::Release() {
    {
        const std::lock_guard lock(m_holdMutex);
        m_held = false;
    }
    m_released.notify_all();
}

bool MapSetRun::StopRequested() {
    std::unique_lock lock(m_holdMutex);
    m_released.wait(lock, [this] { return !m_held; });
    return m_cancel.load();
}

void MapSetRun::Start() {
    m_clock.start();
    m_thread = std::thread([this] { Work(); });
}

void MapSetRun::Work() {
    // The .MIF bytes come from the maps as they read; a .MID counts once its
    // map has ended.
    std::atomic<uint64_t> midBytesEnded{0};
    RunObserver observer;
    observer.stopRequested = [this] { return StopRequested(); };
    observer.convert = [this](const ConversionOptions& options, const MapJob& job, const ProgressCallback& progress,
                              FolderListings&) { return m_converter(options, job.input, job.output, progress); };
    observer.mapEnded = [&](size_t index, const MapResult&) {
        midBytesEnded += m_midBytes[index];
        ++m_mapsEnded;
    };
    observer.tick = [&](size_t, uint64_t bytesRead, double) { m_bytesRead.store(bytesRead + midBytesEnded.load()); };
    m_results = RunMaps(m_parameters, m_jobs, m_threads, observer, m_listings);
    // Back on the thread of this object; dropped when it is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_thread.join();
            emit finished();
        },
        Qt::QueuedConnection);
}

}  // namespace helmert
