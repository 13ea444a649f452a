#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "map_set.h"

class QMimeData;

namespace Ui {
class MainForm;
}

namespace helmert {

// The local files and folders of a drag, or none.
QStringList LocalNames(const QMimeData* data);

// The window's input: the one map named in the input field, or a set of maps
// chosen together, which the input field then counts and whose output the
// output field names as a folder.
class MapInput {
public:
    explicit MapInput(Ui::MainForm& ui) : m_ui(ui) {}

    bool IsSet() const { return m_set.has_value(); }
    // Makes the maps found in `names` (maps and folders) the input, as
    // FindMapSet finds them; a file name in the output field is cleared.
    // False, with the input unchanged, when they hold no map. Throws what
    // FindMapSet throws.
    bool SelectSet(const QStringList& names);
    // Makes the one map `name` the input.
    void SelectMap(const QString& name);
    // Goes back to the one map in the input field, as it stands.
    void ClearSet();
    // The input map as a file name: the first map of a set.
    QString MapName() const;
    // The set's maps and where each goes in the output field's folder, as
    // PlanMapSet gives them. Only for a set; throws what PlanMapSet throws.
    TreeJobs PlanSet() const;

private:
    Ui::MainForm& m_ui;
    std::optional<MapSet> m_set;  // the maps chosen together, when the input is a set
};

}  // namespace helmert
