#include "program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <atomic>
#include <csignal>
#include <iterator>
#include <optional>

#include "error.h"
#include "mif_conversion.h"
#include "rotation.h"

namespace helmert {

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString MessageWithFullStop(const QString& message) {
    if (message.isEmpty() || message.back().unicode() <= u'.') return message;
    return message + u'.';
}

QString FailureText(const std::exception& failure) {
    QString text = MessageWithFullStop(QString::fromStdString(failure.what()));
    if (const auto* located = dynamic_cast<const MapFileError*>(&failure); located && !located->file().empty()) {
        text += QStringLiteral("\n%1 の %2 行目")
                    .arg(QFile::decodeName(QByteArray::fromStdString(located->file())))
                    .arg(located->line());
    }
    return text;
}

bool UseJapaneseQtTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Qt's own folder first, then the copy installed with the program.
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(HELMERT_TRANSLATIONS_FROM_BIN)),
    };
    for (const QString& folder : folders) {
        if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

bool IsBatchRun(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("-M");
}

FieldTexts InitialFieldTexts() {
    return {"inName", "Edit1", "eX", "eY", "eDo", "eFun", "eByo"};
}

namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int signal) { g_stopSignal.store(signal); }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Thrown from the progress callback to end a run early; never shown.
struct Stopped {};

// While it lives, the stop signals ask the run to stop instead of ending the
// program in the middle of writing; a signal the program ignores (as under
// nohup) stays ignored. Afterwards the program ends by the signal that came.
class StopSignalsDuringRun {
public:
    StopSignalsDuringRun() {
        g_stopSignal.store(0);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // A second signal ends the program at once.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], nullptr, &m_previous[i]);
            if (m_previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
        }
    }
    ~StopSignalsDuringRun() {
        for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &m_previous[i], nullptr);
        if (const int signal = g_stopSignal.load()) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }
    StopSignalsDuringRun(const StopSignalsDuringRun&) = delete;
    StopSignalsDuringRun& operator=(const StopSignalsDuringRun&) = delete;

private:
    struct sigaction m_previous[std::size(kStopSignals)] {};
};

}  // namespace

RotationParameters FieldParameters(const FieldTexts& fields, char decimalSeparator) {
    RotationParameters parameters;
    ReadParameters(parameters, fields.eX, fields.eY, fields.eDo, fields.eFun, fields.eByo,
                   decimalSeparator);
    return parameters;
}

std::vector<std::string> ConvertFields(const FieldTexts& fields, char decimalSeparator) {
    RotationParameters parameters;
    ReadParameters(parameters, fields.eX, fields.eY, fields.eDo, fields.eFun, fields.eByo,
                   decimalSeparator);
    std::optional<ConversionStats> stats;
    {
        const StopSignalsDuringRun stopSignals;
        try {
            stats = ConvertMifMid(parameters, fields.inName, fields.outName, [](uint64_t) {
                if (g_stopSignal.load() != 0) throw Stopped{};
            });
        } catch (const Stopped&) {
            // The program ends by the signal when stopSignals goes.
        }
    }
    if (!stats) return {};
    return stats->warnings;
}

}  // namespace helmert
