/*
 * Drives a conversion started from the window: one map through ConversionRun, or a set through
 * MapSetRun. Start and StartSet arm a single-shot 500 ms timer. If the run is still going then,
 * ShowProgress opens a progress dialog, disables the window's controls and starts a 200 ms tick
 * that refreshes it. A batch run also installs StopSignalsDuringRun and polls it every 50 ms,
 * cancelling the run on a signal. The finished signal leads to RunFinished or MapSetFinished,
 * which close the progress, report warnings or failures, emit exitStatus and close the window when
 * the work is done.
 */
#include "window_run.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "map_set_report.h"
#include "map_set_run.h"
#include "platform/machine.h"
#include "program.h"
#include "rewrite/conversion_warnings.h"
#include "run_progress_dialog.h"

namespace helmert {
namespace {

// A run shorter than this shows no progress dialog.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressTickMs = 200;
constexpr int kStopSignalPollMs = 50;

}  // namespace

void ShowFailureBox(QWidget& window, const QString& title, const QString& message) {
    // The box has a parent only while the window is visible.
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, window.isVisible() ? &window : nullptr);
    // A file name is shown as it is, even one that looks like markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

WindowRun::WindowRun(QWidget& window, QString applicationTitle, MapConverter convert,
                     std::function<void(const std::string& warning)> tellBatchWarning)
    : m_window(window),
      m_title(std::move(applicationTitle)),
      m_convert(std::move(convert)),
      m_tellBatchWarning(std::move(tellBatchWarning)) {
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(kProgressDelayMs);
    connect(&m_progressDelay, &QTimer::timeout, this, &WindowRun::ShowProgress);
    m_stopSignalPoll.setInterval(kStopSignalPollMs);
    connect(&m_stopSignalPoll, &QTimer::timeout, this, [this] {
        // Only the single-map run is cancelled here; the poll is started only for batch runs,
        // which come through Start.
        if (m_run && StopSignalsDuringRun::Stopping()) m_run->Cancel();
    });
    m_progressTick.setInterval(kProgressTickMs);
    connect(&m_progressTick, &QTimer::timeout, this, &WindowRun::UpdateProgress);
}

WindowRun::~WindowRun() = default;

void WindowRun::Start(const ConversionOptions& parameters, const std::string& inName, const std::string& outName,
                      Kind kind) {
    // If the signal scope or the run cannot be made, the poll and the scope are undone before
    // rethrowing, so no handler stays for a run that never began.
    try {
        if (kind == Kind::kBatch) {
            m_stopSignals = std::make_unique<StopSignalsDuringRun>();
            m_stopSignalPoll.start();
        }
        m_run = std::make_unique<ConversionRun>(m_convert, parameters, inName, outName);
    } catch (...) {
        m_stopSignalPoll.stop();
        m_stopSignals.reset();
        throw;
    }
    m_kind = kind;
    m_closeAfterRun = false;
    // The connection and the delay timer are set up before the run starts, so its finished signal
    // finds them.
    connect(m_run.get(), &ConversionRun::finished, this, &WindowRun::RunFinished);
    m_progressDelay.start();
    m_run->Start();
}

void WindowRun::StartSet(const ConversionOptions& parameters, TreeJobs plan) {
    m_setRun = std::make_unique<MapSetRun>(m_convert, parameters, std::move(plan), AvailableProcessors());
    m_kind = Kind::kExecute;
    m_closeAfterRun = false;
    connect(m_setRun.get(), &MapSetRun::finished, this, &WindowRun::MapSetFinished);
    m_progressDelay.start();
    m_setRun->Start();
}

void WindowRun::AskToStop() {
    // Once a stop has been chosen, further close requests ask nothing.
    if (m_closeAfterRun) return;
    QMessageBox question(QMessageBox::Question, m_title, QStringLiteral("変換を中止して終了しますか?"),
                         QMessageBox::Yes | QMessageBox::No, &m_window);
    question.setDefaultButton(QMessageBox::No);
    // The run does not put its outputs in place while the question is open.
    Hold(true);
    const bool stop = question.exec() == QMessageBox::Yes;
    // If the run ended while the question was open, nothing is cancelled or released.
    if (!Running()) return;
    if (stop) {
        // m_closeAfterRun makes the finished handlers skip their reports and close the window.
        m_closeAfterRun = true;
        Cancel();
    }
    Hold(false);
}

void WindowRun::Hold(bool held) {
    if (m_run) held ? m_run->Hold() : m_run->Release();
    if (m_setRun) held ? m_setRun->Hold() : m_setRun->Release();
}

void WindowRun::Cancel() {
    if (m_run) m_run->Cancel();
    if (m_setRun) m_setRun->Cancel();
}

void WindowRun::ShowProgress() {
    if (!Running()) return;
    // The dialog names the single map's .MIF file, or for a set the number of maps.
    const QString mapName = m_run ? QFileInfo(QString::fromStdString(m_run->InputMif())).fileName()
                                  : QStringLiteral("%1 個の地図").arg(m_setRun->Jobs().size());
    m_progress = new RunProgressDialog(m_window.windowTitle(), mapName, &m_window);
    connect(m_progress, &RunProgressDialog::cancelRequested, this, &WindowRun::Cancel);
    UpdateProgress();
    // The dialog is not modal, so that the window's close box still asks;
    // the window's own controls wait until the run has ended.
    m_focusBeforeRun = QApplication::focusWidget();
    SetControlsEnabled(false);
    m_progress->show();
    m_progress->activateWindow();
    m_progressTick.start();
}

void WindowRun::UpdateProgress() {
    if (m_progress == nullptr) return;
    if (m_run) m_progress->ShowProgress(m_run->BytesRead(), m_run->TotalBytes(), m_run->Seconds());
    if (m_setRun) {
        m_progress->ShowProgress(m_setRun->BytesRead(), m_setRun->TotalBytes(), m_setRun->Seconds());
        m_progress->ShowMapsEnded(m_setRun->MapsEnded(), m_setRun->Jobs().size());
    }
}

void WindowRun::EndProgress() {
    m_progressDelay.stop();
    m_progressTick.stop();
    if (m_progress == nullptr) return;
    m_progress->hide();
    // The dialog disappears at once and is destroyed when control returns to the event loop.
    m_progress->deleteLater();
    m_progress = nullptr;
    SetControlsEnabled(true);
    m_window.activateWindow();
    // Focus is given back only after the controls are enabled again, since a disabled widget
    // cannot take it.
    if (m_focusBeforeRun) m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
}

void WindowRun::SetControlsEnabled(bool enabled) {
    // Only direct children that are not windows are disabled, so the progress dialog, a child
    // window of m_window, stays usable.
    for (QWidget* child : m_window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) child->setEnabled(enabled);
    }
}

void WindowRun::RunFinished() {
    // The run's thread has ended; the run itself goes once this report is over.
    const ConversionRun::Outcome outcome = m_run->outcome();
    const bool cancelRequested = m_run->CancelRequested();
    const ConversionStats stats = m_run->Stats();
    const QString message = m_run->Message();
    m_run.release()->deleteLater();
    // A stop signal that came during a batch run ends the program here, with
    // the outputs as they were.
    m_stopSignalPoll.stop();
    // Resetting the scope may end the process here through its destructor, before EndProgress and
    // any report.
    m_stopSignals.reset();
    EndProgress();
    switch (outcome) {
    case ConversionRun::Outcome::kConverted:
        // Only a converted map gives status 0. A window run that fails or is cancelled emits
        // nothing and keeps the window open unless a stop was chosen.
        emit exitStatus(0);
        if (!m_closeAfterRun) ShowWarnings(stats, cancelRequested);
        m_window.close();
        return;
    case ConversionRun::Outcome::kFailed:
        if (m_kind == Kind::kBatch) emit exitStatus(1);
        if (!m_closeAfterRun) ShowFailureBox(m_window, m_title, message);
        break;
    case ConversionRun::Outcome::kCancelled:
    // kRunning is handled like kCancelled.
    case ConversionRun::Outcome::kRunning:
        if (m_kind == Kind::kBatch) emit exitStatus(1);
        break;
    }
    if (m_closeAfterRun) m_window.close();
}

void WindowRun::ShowWarnings(const ConversionStats& stats, bool cancelledTooLate) {
    std::vector<std::string> warnings = ConversionWarnings(stats);
    // The .MID is copied after the last progress report: a 中止 then comes
    // too late, and the user must know that the outputs were replaced.
    if (cancelledTooLate) warnings.insert(warnings.begin(), "中止する前に変換が終わり、出力ファイルは書き込まれました");
    // A batch run sends each warning to the callback and never shows a box.
    if (m_kind == Kind::kBatch) {
        for (const std::string& warning : warnings) m_tellBatchWarning(warning);
        return;
    }
    if (warnings.empty()) return;
    QMessageBox box(QMessageBox::Information, m_title, WarningReport(warnings, stats),
                    QMessageBox::Ok, &m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void WindowRun::MapSetFinished() {
    // The run goes once this report is over.
    MapSetRun* run = m_setRun.release();
    run->deleteLater();
    EndProgress();
    if (m_closeAfterRun) {
        m_window.close();
        return;
    }
    // The run was released above, but deleteLater keeps it alive until this slot returns.
    const std::vector<MapSetReportRow> rows = MapSetReportRows(run->Jobs(), run->Results(), run->Problems());
    const bool failed = std::any_of(rows.begin(), rows.end(), [](const MapSetReportRow& row) { return row.failure; });
    const QString summary = MapSetSummary(run->Results(), run->Problems());
    const bool cancelled = run->CancelRequested();
    // With no rows, a cancelled set still gets its summary in a box; an uncancelled one shows
    // nothing and closes.
    if (!rows.empty()) {
        MapSetReportDialog report(m_title, summary, rows, &m_window);
        report.exec();
    } else if (cancelled) {
        QMessageBox box(QMessageBox::Information, m_title, summary, QMessageBox::Ok, &m_window);
        box.exec();
    }
    // As after one map: the window closes once every map is converted.
    if (!failed && !cancelled) m_window.close();
}

}  // namespace helmert
