#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <string>
#include <thread>

#include "files/mif_conversion.h"
#include "transforms/rotation.h"

namespace helmert {

// Converts the map `inName` to `outName`, reporting the .MIF bytes read to
// `progress` (which may throw Cancelled to stop it). ConvertMifMid by default;
// tests put a slower one in its place.
using MapConverter = std::function<ConversionStats(const ConversionOptions& parameters, const std::string& inName,
                                                   const std::string& outName, const ProgressCallback& progress)>;

// The program's converter: ConvertMifMid.
ConversionStats ConvertMap(const ConversionOptions& parameters, const std::string& inName,
                           const std::string& outName, const ProgressCallback& progress);

// One conversion on a worker thread, so that the window keeps answering. It
// is started by Start and reports its end with `finished`, on the thread that
// created it. Destroying a running conversion cancels it and waits for it.
class ConversionRun : public QObject {
    Q_OBJECT

public:
    enum class Outcome { kRunning, kConverted, kFailed, kCancelled };

    ConversionRun(MapConverter converter, const ConversionOptions& parameters, std::string inName,
                  std::string outName, QObject* parent = nullptr);
    ~ConversionRun() override;

    void Start();
    // Asks the run to stop at its next progress report; a run that has
    // already written its outputs ends as converted all the same.
    void Cancel() { m_cancel.store(true); }
    bool CancelRequested() const { return m_cancel.load(); }
    // While held, the run waits at its next progress report, so that it
    // puts no output in place (the last report comes just before that);
    // Release lets it go on. A destroyed run is released.
    void Hold();
    void Release();

    // The input .MIF as the conversion finds it, and its size in bytes (0
    // when it is not known).
    const std::string& InputMif() const { return m_inputMif; }
    uint64_t TotalBytes() const { return m_totalBytes; }
    uint64_t BytesRead() const { return m_bytesRead.load(); }
    double Seconds() const { return m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : 0; }

    // Valid once `finished` was sent.
    Outcome outcome() const { return m_outcome; }
    const ConversionStats& Stats() const { return m_stats; }
    // The failure's text, as FailureText gives it.
    const QString& Message() const { return m_message; }

signals:
    void finished();

private:
    void Work();
    void Ended();

    MapConverter m_converter;
    ConversionOptions m_parameters;
    std::string m_inName;
    std::string m_outName;
    std::string m_inputMif;
    uint64_t m_totalBytes = 0;
    QElapsedTimer m_clock;
    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<bool> m_cancel{false};
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    bool m_held = false;
    // Written by the worker, read after it has ended.
    Outcome m_outcome = Outcome::kRunning;
    ConversionStats m_stats;
    QString m_message;
    std::thread m_thread;
};

}  // namespace helmert
