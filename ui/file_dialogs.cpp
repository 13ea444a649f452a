#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace helmert {
namespace {

// The open dialog of maps, which takes several files at once and, like a
// dialog of any name, one name that does not exist as it stands: a base
// name, or the pair's other spelling, which the conversion finds.
class MapOpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !QFileInfo::exists(chosen.constFirst())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// Opens `dialog` at `startName` (its folder, with its name offered; a
// folder alone opens it). Returns the chosen names made absolute, or
// nothing; confirming makes the first one's folder the current folder.
std::optional<QStringList> RunFileDialog(QFileDialog& dialog, const QString& startName) {
    if (!startName.isEmpty() && QFileInfo(startName).isDir()) {
        dialog.setDirectory(startName);
    } else if (!startName.isEmpty()) {
        const QFileInfo start(startName);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.absoluteFilePath());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QStringList chosen;
    for (const QString& name : dialog.selectedFiles()) chosen << QFileInfo(name).absoluteFilePath();
    QDir::setCurrent(QFileInfo(chosen.constFirst()).absolutePath());
    return chosen;
}

}  // namespace

QStringList MapFileFilters() {
    return {QStringLiteral("MIF ファイル (*.mif *.MIF)"), QStringLiteral("すべてのファイル (*)")};
}

QStringList PointFileFilters() {
    return {QStringLiteral("基準点ファイル (*.csv *.tsv *.txt)"), QStringLiteral("すべてのファイル (*)")};
}

std::optional<QStringList> ChooseMapsInDialog(QWidget* parent, const QString& startName) {
    MapOpenDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(MapFileFilters());
    return RunFileDialog(dialog, startName);
}

std::optional<QString> ChooseFileInDialog(QWidget* parent, FileDialogKind kind, const QString& startName) {
    if (kind == FileDialogKind::kOpen) {
        const std::optional<QStringList> chosen = ChooseMapsInDialog(parent, startName);
        if (!chosen) return std::nullopt;
        return chosen->constFirst();
    }
    QFileDialog dialog(parent);
    if (kind == FileDialogKind::kFolder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        const std::optional<QStringList> chosen = RunFileDialog(dialog, startName);
        if (!chosen) return std::nullopt;
        return chosen->constFirst();
    }
    const bool open = kind == FileDialogKind::kOpenPoints;
    const bool points = kind == FileDialogKind::kOpenPoints || kind == FileDialogKind::kSavePoints;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The user may name a file that is not there yet, or a map by the other
    // file of its pair.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(points ? PointFileFilters() : MapFileFilters());
    const std::optional<QStringList> chosen = RunFileDialog(dialog, startName);
    if (!chosen) return std::nullopt;
    return chosen->constFirst();
}

}  // namespace helmert
