#include "form_layout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "preview_widget.h"
#include "ui_main_form.h"
#include "value_format.h"
#include "window_placement.h"

namespace helmert {
namespace {

// The canvas the window grows by to show the preview, and the least it
// shrinks to on a small screen.
constexpr int kPreviewHeight = 320;
constexpr int kMinPreviewHeight = 120;
// The form's margins right of and below its controls.
constexpr int kRightMargin = 13;
// A window manager's frame, assumed until the real one is known.
const QMargins kAssumedFrame(8, 32, 8, 8);

}  // namespace

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

FormLayout::FormLayout(QWidget& form, Ui::MainForm& ui) : m_form(form), m_ui(ui) {
    // Labels keep their place and grow to their text, whose size depends on
    // the font found.
    for (QLabel* label : form.findChildren<QLabel*>()) label->resize(label->size().expandedTo(label->sizeHint()));
    // A button too narrow for its caption and access key grows to the left,
    // its right edge kept.
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        const int wanted = button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 10;
        if (wanted > button->width()) button->setGeometry(button->geometry().adjusted(button->width() - wanted, 0, 0, 0));
    }
    m_formHeight = form.height();
    m_formWidth = form.width();
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        m_placed.emplace_back(child, child->geometry());
    }
}

void FormLayout::FitToScreen() {
    // The form's own controls as placed at the form's own width; the preview
    // below them adds its canvas.
    QRect used;
    for (const auto& [child, placed] : m_placed) {
        if (!child->isWindow() && child != m_ui.Preview && !child->isHidden()) used |= placed;
    }
    const int formHeight = std::max(used.bottom() + 1, m_formHeight);
    m_form.setMinimumSize(QSize(used.right() + 1 + kRightMargin,
                                formHeight + (m_ui.Preview->isVisible() ? kMinPreviewHeight : 0)));

    KeepOnScreens(m_form, kAssumedFrame);
}

void FormLayout::Resize() {
    StretchFields();
    m_ui.Preview->setGeometry(0, m_formHeight, m_form.width(), std::max(0, m_form.height() - m_formHeight));
    ElideScaleAndShift();
}

void FormLayout::StretchFields() {
    // The name fields and the line under the azimuth take the width beyond
    // the form's own; the buttons at the right keep to the right edge.
    const int extra = std::max(0, m_form.width() - m_formWidth);
    for (const auto& [child, placed] : m_placed) {
        QRect geometry = placed;
        if (child == m_ui.inName || child == m_ui.outName || child == m_ui.eHelmert) {
            geometry.setWidth(geometry.width() + extra);
        } else if (child == m_ui.Button1 || child == m_ui.Button2 || child == m_ui.Button3 ||
                   child == m_ui.Button4 || child == m_ui.Button5 || child == m_ui.Button6 ||
                   child == m_ui.Button7) {
            geometry.translate(extra, 0);
        } else {
            continue;
        }
        child->setGeometry(geometry);
    }
}

void FormLayout::ShowPreview(bool shown) {
    m_ui.Preview->setVisible(shown);
    // The minimum size follows the preview: the old one must not hold the
    // window at its grown height.
    m_form.setMinimumSize(0, 0);
    m_form.resize(m_form.width(), m_formHeight + (shown ? kPreviewHeight : 0));
    if (m_form.isVisible()) FitToScreen();
}

void FormLayout::ShowScaleAndShift(const std::optional<ScaleAndShift>& extra, char decimalSeparator) {
    m_ui.eHelmert->setVisible(extra.has_value());
    m_ui.Button7->setVisible(extra.has_value());
    if (!extra) {
        m_scaleAndShiftText.clear();
        m_ui.eHelmert->clear();
        return;
    }
    // The line shows the values to a tenth of a ppm and a millimetre; the
    // tip and the settings file hold every digit.
    auto text = [decimalSeparator](double value, int decimals) {
        QString shown = QString::number(value, 'f', decimals);
        if (decimalSeparator != '.') shown.replace(u'.', QChar::fromLatin1(decimalSeparator));
        return shown;
    };
    auto full = [decimalSeparator](double value) {
        return QString::fromStdString(FormatGeneral(value, decimalSeparator));
    };
    // The shift of the centre, as the control-point dialog names it.
    const QString format = QStringLiteral("縮尺 %1　移動量（重心まわり） Ｘ %2　Ｙ %3");
    m_scaleAndShiftText = format.arg(text(extra->scale, 7), text(extra->shiftQ, 3), text(extra->shiftP, 3));
    m_ui.eHelmert->setToolTip(format.arg(full(extra->scale), full(extra->shiftQ), full(extra->shiftP)));
    ElideScaleAndShift();
}

void FormLayout::ElideScaleAndShift() {
    if (m_scaleAndShiftText.isEmpty()) return;
    // Never cut: a line too long for its room ends in "…", the tip holds all.
    const int room = m_ui.eHelmert->width() - 6;
    m_ui.eHelmert->setText(m_ui.eHelmert->fontMetrics().elidedText(m_scaleAndShiftText, Qt::ElideRight, room));
    m_ui.eHelmert->setCursorPosition(0);
}

}  // namespace helmert
