#pragma once

#include <string>

#include "settings_file.h"
#include "transforms/helmert_transform.h"

class QLineEdit;

namespace Ui {
class MainForm;
}

namespace helmert {

// The texts of the window's seven fields and two check boxes, the numbers
// with full-width characters in ASCII (AsciiNumberText).
FieldTexts ReadFields(const Ui::MainForm& ui);

// Puts `fields` in the window's fields, each showing its start.
void WriteFields(Ui::MainForm& ui, const FieldTexts& fields);

// The edit that holds `field` of FieldTexts, or null for none.
QLineEdit* FieldEdit(const Ui::MainForm& ui, std::string FieldTexts::*field);

// Fills the centre and azimuth with a fit's `parameters`, the seconds with
// every digit the fit needs.
void ShowCentreAndAzimuth(Ui::MainForm& ui, const WindowParameters& parameters, char decimalSeparator);

// Names the output a folder (for a set of maps: a file name there is
// cleared) or, with `folder` false, a file again.
void ShowOutputAsFolder(Ui::MainForm& ui, bool folder);

// Gives each of the window's controls its tip.
void SetToolTips(Ui::MainForm& ui);

}  // namespace helmert
