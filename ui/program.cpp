#include "program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "error.h"
#include "helmert_transform.h"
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

void ConvertFields(const FieldTexts& fields, char decimalSeparator, const std::optional<ScaleAndShift>& extra) {
    RotationParameters parameters;
    ReadParameters(parameters, fields.eX, fields.eY, fields.eDo, fields.eFun, fields.eByo,
                   decimalSeparator);
    ConversionOptions options;
    options.transform = ComposeTransform(parameters, extra);
    ConvertMifMid(options, fields.inName, fields.outName);
}

}  // namespace helmert
