/*
 * Gathers the helpers behind the program's window and batch run: texts for titles, failures and
 * warnings, the command-line tests, and the bridge from the field texts to ConversionOptions and a
 * conversion. ConvertFields builds its options through FieldOptions and FieldParameters, then runs
 * ConvertMifMid inside a StopSignalsDuringRun scope. The progress callback throws the local
 * Stopped type once a stop signal has been recorded. The scope's destructor then releases the
 * handlers and ends the program by that signal. NegativeZeroDegreesWarning parses the angle fields
 * again after AsciiNumberText, so full-width input is read the same way as ASCII input.
 */
#include "program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "files/mif_conversion.h"
#include "platform/stop_signals.h"
#include "preview/map_sketch.h"
#include "transforms/helmert_transform.h"
#include "transforms/rotation.h"

namespace helmert {

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // Cutting at the first dot rather than the last drops every extension: "helmert.app.exe" gives
    // "helmert".
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    // A file name such as ".helmert" leaves nothing after the cut, and the empty title is returned
    // unchanged.
    if (name.isEmpty()) return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString MessageWithFullStop(const QString& message) {
    // Compares UTF-16 code units. Anything up to U+002E, such as ')' (U+0029), ',' or a space,
    // gets no stop. Letters, digits and '。' (U+3002) are above it and get one.
    if (message.isEmpty() || message.back().unicode() <= u'.') return message;
    return message + u'.';
}

QString FailureText(const std::exception& failure) {
    QString text = MessageWithFullStop(QString::fromStdString(failure.what()));
    // The dynamic_cast picks MapFileError out of any std::exception. A located error with an empty
    // file name still gets no second line, and decodeName turns the stored bytes into text.
    if (const auto* located = dynamic_cast<const MapFileError*>(&failure); located && !located->file().empty()) {
        text += QStringLiteral("\n%1 の %2 行目")
                    .arg(QFile::decodeName(QByteArray::fromStdString(located->file())))
                    .arg(located->line());
    }
    return text;
}

bool UseJapaneseQtTexts(QCoreApplication& app) {
    // The translator is parented to app, so an installed one lives as long as the application. One
    // that finds no file is deleted below.
    auto* translator = new QTranslator(&app);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Qt's own folder first, then the copy installed with the program.
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(HELMERT_TRANSLATIONS_FROM_BIN)),
    };
    for (const QString& folder : folders) {
        // Looks for a qtbase file for the Japanese locale with "_" as the prefix, such as
        // qtbase_ja.qm. The first folder that has one wins.
        if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            // Returns installTranslator's own result, so an installation that Qt refuses also
            // reports false.
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

bool IsBatchRun(const QStringList& arguments) {
    // Only position 1 is examined, so "prog in.MIF -M" is no batch run either.
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("-M");
}

QString MapNameFromArguments(const QStringList& arguments) {
    // An empty first argument is turned away here, before it could be made absolute.
    if (arguments.size() < 2 || arguments.at(1).isEmpty() || arguments.at(1).startsWith(u'-')) return {};
    return QDir::toNativeSeparators(QFileInfo(arguments.at(1)).absoluteFilePath());
}

QStringList ArgumentsAsGiven(int argc, char** argv) {
    QStringList arguments;
    // Each raw argument is decoded with the locale's 8-bit encoding. argv[0] is kept, so index 1
    // is the first real argument.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString AsciiNumberText(const QString& text) {
    QString ascii = text;
    for (QChar& c : ascii) {
        const char16_t code = c.unicode();
        // U+FF01 to U+FF5E are the full-width forms of ASCII '!' to '~', each exactly 0xFEE0 above
        // its ASCII form: '３' (U+FF13) becomes U+0033, '3'.
        if (code >= 0xFF01 && code <= 0xFF5E) {
            c = QChar(static_cast<char16_t>(code - 0xFEE0));
        } else if (code == 0x3000) {
            c = u' ';
        } else if (code == 0x2212) {
            c = u'-';
        }
    }
    return ascii;
}

QString NegativeZeroDegreesWarning(const FieldTexts& fields, char decimalSeparator) {
    if (!DegreesSignIsLost(fields.eDo, fields.eFun, fields.eByo, decimalSeparator)) return {};
    // Each angle field is rewritten in ASCII before parsing, so "－０" reads like "-0".
    const auto ascii = [](const std::string& text) { return AsciiNumberText(QString::fromStdString(text)).toStdString(); };
    RotationParameters used;
    try {
        // The centre is passed as "0" and "0", so only the three angle fields can make the parse
        // fail.
        ReadParameters(used, "0", "0", ascii(fields.eDo), ascii(fields.eFun), ascii(fields.eByo), decimalSeparator);
    } catch (const Error&) {
        return {};
    }
    const QString angle = QString::fromStdString(TurnLabel(used.AzimuthDegrees));
    // The degrees read zero here, so a negative azimuth can only come from minus signs on the
    // minutes or seconds, and the turn is clockwise.
    if (used.AzimuthDegrees < 0) {
        return QStringLiteral("度の -0 は 0 と同じです。回転角は %1（時計回り）になります。").arg(angle);
    }
    return QStringLiteral("度の -0 は 0 と同じで、分と秒は加わります。回転角は %1（反時計回り）になります。"
                          "時計回りにするには分と秒に - を付けてください（0 度 -30 分）。")
        .arg(angle);
}

FieldTexts InitialFieldTexts() {
    // Each field starts with a text of its own, in aggregate order. Members not listed keep their
    // default values.
    return {"inName", "Edit1", "eX", "eY", "eDo", "eFun", "eByo"};
}

namespace {

// Thrown from the progress callback to end a run early; never shown.
struct Stopped {};

}  // namespace

StopSignalsDuringRun::StopSignalsDuringRun() { CatchStopSignals(); }

// StopSignal is read before the handlers are released, so a signal that arrived during the run is
// not lost. EndBySignal then ends the process from this destructor.
StopSignalsDuringRun::~StopSignalsDuringRun() {
    const int signal = StopSignal();
    ReleaseStopSignals();
    if (signal != 0) EndBySignal(signal);
}

// Static, so the progress callback and the window's poll can ask without holding the scope object.
bool StopSignalsDuringRun::Stopping() { return StopSignal() != 0; }

RotationParameters FieldParameters(const FieldTexts& fields, char decimalSeparator) {
    RotationParameters parameters;
    ReadParameters(parameters, fields.eX, fields.eY, fields.eDo, fields.eFun, fields.eByo,
                   decimalSeparator);
    return parameters;
}

ConversionOptions FieldOptions(const FieldTexts& fields, char decimalSeparator,
                               const std::optional<ScaleAndShift>& extra) {
    ConversionOptions options;
    options.transform = ComposeTransform(FieldParameters(fields, decimalSeparator), extra);
    options.exactShapes = fields.exactShapes;
    options.fitBounds = fields.fitBounds;
    // The map is cut into blocks for every processor; the output is the same.
    options.threads = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    return options;
}

ConversionStats ConvertFields(const FieldTexts& fields, char decimalSeparator,
                              const std::optional<ScaleAndShift>& extra) {
    const ConversionOptions options = FieldOptions(fields, decimalSeparator, extra);
    ConversionStats stats;
    {
        // The scope opens only after FieldOptions has parsed the fields, so a bad field throws
        // before any signal handling changes. The scope closes at the end of this block, where its
        // destructor may end the program.
        const StopSignalsDuringRun stopSignals;
        try {
            // The byte count passed to the callback is not used. Throwing Stopped unwinds
            // ConvertMifMid, and only Stopped is caught here, so Error and system failures pass
            // out after the scope has released the signals.
            stats = ConvertMifMid(options, fields.inName, fields.outName, [](uint64_t) {
                if (StopSignalsDuringRun::Stopping()) throw Stopped{};
            });
        } catch (const Stopped&) {
            // The program ends by the signal when stopSignals goes.
        }
    }
    return stats;
}

void PrintBatchWarning(const QString& program, const std::string& warning) {
    // std::endl flushes each line as it is written.
    std::cerr << program.toStdString() << ": 警告: " << warning << std::endl;
}

QString WarningReport(const std::vector<std::string>& warnings, const ConversionStats& stats) {
    // An empty line follows the heading, and another is added before the count line.
    QStringList lines{QStringLiteral("変換しました。次の点を確かめてください。"), QString()};
    for (const std::string& warning : warnings) lines << QStringLiteral("・") + QString::fromStdString(warning);
    QStringList counts;
    // Only kinds with objects are named, joined by "、". When every count is zero, the line says
    // "なし" but still gives stats.pairs.
    for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
        if (stats.objects[kind] == 0) continue;
        counts << QStringLiteral("%1 %2").arg(QLatin1String(ObjectKindName(static_cast<ObjectKind>(kind))))
                      .arg(stats.objects[kind]);
    }
    lines << QString()
          << QStringLiteral("回転したオブジェクト: %1（座標 %2 組）")
                 .arg(counts.isEmpty() ? QStringLiteral("なし") : counts.join(QStringLiteral("、")))
                 .arg(stats.pairs);
    return lines.join(u'\n');
}

}  // namespace helmert
