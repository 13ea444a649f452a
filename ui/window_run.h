#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "conversion_run.h"
#include "files/map_plan.h"

class QWidget;

namespace helmert {

class MapSetRun;
class RunProgressDialog;
class StopSignalsDuringRun;

// Shows `message` in a critical box titled `title` over `window`, as plain
// text; before the window is shown (a failure while loading) the box stands
// alone.
void ShowFailureBox(QWidget& window, const QString& title, const QString& message);

// The conversion the window `window` drives, of one map or of a set, on
// worker threads. After half a second a progress dialog over the window
// offers to cancel it, and the window's own controls wait until the run has
// ended. At the end, a map converted closes the window after its warnings
// (a batch run tells them with tellBatchWarning and opens no box); a failure
// is shown and leaves the window open; a set shows its report and closes the
// window only when every map was converted. Destroying a running run cancels
// it and waits for it.
class WindowRun : public QObject {
    Q_OBJECT

public:
    enum class Kind { kExecute, kBatch };

    WindowRun(QWidget& window, QString applicationTitle, MapConverter convert,
              std::function<void(const std::string& warning)> tellBatchWarning);
    ~WindowRun() override;

    bool Running() const { return m_run || m_setRun; }

    // Converts `inName` to `outName` with `parameters`. A batch run catches
    // the stop signals while it runs: one cancels it, and the program then
    // ends by that signal. Throws what the run's setting up throws, and
    // nothing is then running.
    void Start(const ConversionOptions& parameters, const std::string& inName, const std::string& outName,
               Kind kind);
    // Converts the jobs of `plan` side by side, as MapSetRun does. Throws
    // what MapSetRun throws.
    void StartSet(const ConversionOptions& parameters, TreeJobs plan);

    // The window's close box during a run: asks whether to stop, holding the
    // run meanwhile so that it puts no output in place; yes cancels it and
    // closes the window once it has ended.
    void AskToStop();

signals:
    // The program's exit status as the run leaves it: 0 once a map was
    // converted, 1 after a batch run failed or was cancelled.
    void exitStatus(int code);

private:
    void ShowProgress();
    void UpdateProgress();
    void EndProgress();
    void SetControlsEnabled(bool enabled);
    void Hold(bool held);
    void Cancel();
    void RunFinished();
    void MapSetFinished();
    void ShowWarnings(const ConversionStats& stats, bool cancelledTooLate);

    QWidget& m_window;
    QString m_title;
    MapConverter m_convert;
    std::function<void(const std::string& warning)> m_tellBatchWarning;
    // The conversion under way, if any: of one map, or of a set.
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<MapSetRun> m_setRun;
    Kind m_kind = Kind::kExecute;
    bool m_closeAfterRun = false;
    QTimer m_progressDelay;
    QTimer m_progressTick;
    RunProgressDialog* m_progress = nullptr;
    QPointer<QWidget> m_focusBeforeRun;
    // During a batch run, stop signals cancel the run and then end the
    // program by that signal.
    std::unique_ptr<StopSignalsDuringRun> m_stopSignals;
    QTimer m_stopSignalPoll;
};

}  // namespace helmert
