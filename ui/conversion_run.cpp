/*
 * Runs one map conversion on a std::thread and hands its end back to the owning object's thread.
 * Start launches Work, which calls the converter with a progress callback. That callback publishes
 * the bytes read, blocks while Hold is in force, and throws Cancelled once Cancel was asked, so
 * holding and cancelling take effect only at progress reports. Work records the outcome and queues
 * Ended, which joins the thread and emits finished.
 */
#include "conversion_run.h"

#include <QMetaObject>
#include <new>

#include "base/error.h"
#include "files/folder_listing.h"
#include "platform/file_io.h"
#include "program.h"

namespace helmert {

ConversionStats ConvertMap(const ConversionOptions& parameters, const std::string& inName,
                           const std::string& outName, const ProgressCallback& progress) {
    return ConvertMifMid(parameters, inName, outName, progress);
}

ConversionRun::ConversionRun(MapConverter converter, const ConversionOptions& parameters, std::string inName,
                             std::string outName, QObject* parent)
    : QObject(parent),
      m_converter(std::move(converter)),
      m_parameters(parameters),
      m_inName(std::move(inName)),
      m_outName(std::move(outName)) {
    // The file the conversion will read, found as it finds it.
    FolderListings listings;
    m_inputMif = DeriveMapFileNames(m_inName, m_outName, listings).inMif;
    m_totalBytes = StatusOf(m_inputMif).size;
}

ConversionRun::~ConversionRun() {
    if (m_thread.joinable()) {
        // Cancelling before releasing means a held worker wakes, sees the flag, and throws at once
        // instead of running on.
        Cancel();
        Release();
        m_thread.join();
    }
}

void ConversionRun::Hold() {
    const std::lock_guard lock(m_holdMutex);
    m_held = true;
}

void ConversionRun::Release() {
    {
        const std::lock_guard lock(m_holdMutex);
        m_held = false;
    }
    m_released.notify_all();
}

void ConversionRun::Start() {
    m_clock.start();
    m_thread = std::thread([this] { Work(); });
}

void ConversionRun::Work() {
    const ProgressCallback progress = [this](uint64_t bytesRead) {
        m_bytesRead.store(bytesRead);
        {
            std::unique_lock lock(m_holdMutex);
            // The predicate covers spurious wakeups and a Release that happened before the wait
            // began.
            m_released.wait(lock, [this] { return !m_held; });
        }
        if (m_cancel.load()) throw Cancelled();
    };
    try {
        m_stats = m_converter(m_parameters, m_inName, m_outName, progress);
        m_outcome = Outcome::kConverted;
    } catch (const Cancelled&) {
        m_outcome = Outcome::kCancelled;
    } catch (const std::bad_alloc&) {
        m_outcome = Outcome::kFailed;
        // bad_alloc is caught before std::exception, which it derives from, so memory exhaustion
        // gets its own message.
        m_message = MessageWithFullStop(QStringLiteral("メモリが不足しています"));
    } catch (const std::exception& failure) {
        m_outcome = Outcome::kFailed;
        m_message = FailureText(failure);
    }
    // Back on the thread of this object; dropped when it is destroyed first.
    QMetaObject::invokeMethod(this, &ConversionRun::Ended, Qt::QueuedConnection);
}

void ConversionRun::Ended() {
    // This join returns quickly: Work queued this call as its last step.
    m_thread.join();
    emit finished();
}

}  // namespace helmert
