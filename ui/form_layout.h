#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "transforms/helmert_transform.h"

class QWidget;

namespace Ui {
class MainForm;
}

namespace helmert {

// The window's font: MS PGothic 9 pt where it exists, otherwise a Japanese
// Gothic font of the system (IPA P Gothic on Debian).
QFont WindowFont();

// Where the controls of the window `form` (set up from `ui`) stand. The
// Designer's places are kept at the form's own width; wider, the name fields
// and the line under the azimuth stretch and the buttons keep to the right
// edge. The preview takes the height below the form's controls.
class FormLayout {
public:
    // Grows labels and buttons to their texts in the font already set (a
    // button grows to the left), then takes every control's place as the
    // form's own. Call it once, after setupUi and setFont.
    FormLayout(QWidget& form, Ui::MainForm& ui);

    // Sets the smallest size that shows every visible control and moves the
    // window (or cuts it) so that it stands wholly on a screen.
    void FitToScreen();
    // Places the controls and the preview for the form's present size.
    void Resize();
    // Shows or hides the preview; the window grows downward by its canvas,
    // or goes back to the form's own height.
    void ShowPreview(bool shown);
    // Shows `extra` in the read-only line under the azimuth, with "解除",
    // to a tenth of a ppm and a millimetre, with every digit in its tip;
    // hides both when there is none. A line too long for its room ends in "…".
    void ShowScaleAndShift(const std::optional<ScaleAndShift>& extra, char decimalSeparator);

private:
    void StretchFields();
    void ElideScaleAndShift();

    QWidget& m_form;
    Ui::MainForm& m_ui;
    int m_formHeight = 0;  // the height of the form without the preview
    int m_formWidth = 0;   // the width the form's controls are placed for
    std::vector<std::pair<QWidget*, QRect>> m_placed;  // each control's place at that width
    QString m_scaleAndShiftText;  // the line under the azimuth, before eliding
};

}  // namespace helmert
