/*
 * Keeps the window's input as either the text of the input field or a MapSet, and turns the output
 * field into a folder field while a set is held. SelectSet and SelectMap move between the two
 * states, and ClearSet drops back to one map. MapName and PlanSet read whichever state holds.
 */
#include "map_input.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "form_fields.h"
#include "ui_main_form.h"

namespace helmert {

QStringList LocalNames(const QMimeData* data) {
    QStringList names;
    if (data == nullptr || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) names << url.toLocalFile();
    }
    return names;
}

bool MapInput::SelectSet(const QStringList& names) {
    MapSet set = FindMapSet(names);
    // A list with no map leaves m_set and both fields as they were, so dropping only non-map files
    // changes nothing.
    if (set.mapCount == 0) return false;
    m_set = std::move(set);
    m_ui.inName->setText(MapSetText(*m_set));
    m_ui.inName->setCursorPosition(0);
    ShowOutputAsFolder(m_ui, true);
    return true;
}

void MapInput::SelectMap(const QString& name) {
    ClearSet();
    m_ui.inName->setText(name);
}

void MapInput::ClearSet() {
    if (!m_set) return;
    m_set.reset();
    ShowOutputAsFolder(m_ui, false);
}

QString MapInput::MapName() const {
    if (!m_set) return m_ui.inName->text();
    return QFile::decodeName(QByteArray::fromStdString(m_set->firstMap));
}

TreeJobs MapInput::PlanSet() const {
    const QString folder = m_ui.outName->text().trimmed();
    // An empty field stays empty so that PlanMapSet refuses it; any other text is made absolute
    // against the current folder.
    const std::string outputFolder =
        folder.isEmpty() ? std::string() : QFile::encodeName(QFileInfo(folder).absoluteFilePath()).toStdString();
    FolderListings listings;
    return PlanMapSet(*m_set, outputFolder, listings);
}

}  // namespace helmert
