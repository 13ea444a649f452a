/*
 * Builds the progress window of a conversion and its text. ProgressText turns bytes read, the
 * total and the elapsed seconds into megabytes, a speed and the time left. ShowProgress shows the
 * same numbers on a bar of 1000 steps. The owner may call ShowProgress and ShowMapsEnded as often
 * as it likes; cancelling only emits cancelRequested.
 */
#include "run_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace helmert {
namespace {

// Decimal megabytes with one decimal: 12500000 bytes give "12.5".
QString Megabytes(uint64_t bytes) { return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1); }

QString Duration(double seconds) {
    // Rounds up: 0.2 seconds left shows as "1 秒" and 59.5 as "1 分 0 秒". From an hour on the
    // seconds are dropped: 3725 gives "1 時間 2 分".
    const long long whole = std::llround(std::ceil(seconds));
    if (whole < 60) return QStringLiteral("%1 秒").arg(whole);
    if (whole < 3600) return QStringLiteral("%1 分 %2 秒").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1 時間 %2 分").arg(whole / 3600).arg(whole % 3600 / 60);
}

}  // namespace

QString ProgressText(uint64_t bytesRead, uint64_t totalBytes, double seconds) {
    // With no elapsed time the rate is 0, which shows "0.0 MB/s" and no time left instead of
    // dividing by zero.
    const double rate = seconds > 0 ? static_cast<double>(bytesRead) / seconds : 0;
    QString text = totalBytes > 0 ? Megabytes(bytesRead) + QStringLiteral(" / ") + Megabytes(totalBytes) + QStringLiteral(" MB")
                                  : Megabytes(bytesRead) + QStringLiteral(" MB");
    text += QStringLiteral("　%1 MB/s").arg(QString::number(rate / 1e6, 'f', 1));
    if (totalBytes > 0 && rate > 0) {
        // bytesRead is capped at the total, so a file that outgrew its total gives 0 left instead
        // of an unsigned wrap. For example, 12.5 of 200 MB at 25 MB/s leaves 7.5 s, shown as "8
        // 秒".
        const double left = static_cast<double>(totalBytes - std::min(bytesRead, totalBytes)) / rate;
        text += QStringLiteral("　残り約 ") + Duration(left);
    }
    return text;
}

RunProgressDialog::RunProgressDialog(const QString& title, const QString& mapName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_name(new QLabel(QStringLiteral("変換しています: ") + mapName, this)),
      m_bar(new QProgressBar(this)),
      m_details(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("中止"), this)) {
    setObjectName(QStringLiteral("RunProgressDialog"));
    setWindowTitle(title);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_details->setObjectName(QStringLiteral("progressDetails"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // 1000 steps let the bar move by tenths of a percent, while %p% prints whole percents.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setFormat(QStringLiteral("%p%"));

    m_name->setObjectName(QStringLiteral("progressName"));
    m_name->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addWidget(m_details);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(m_cancel, &QPushButton::clicked, this, &RunProgressDialog::cancelRequested);
    // Being the default button with the focus, 中止 is what Enter presses.
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

void RunProgressDialog::ShowProgress(uint64_t bytesRead, uint64_t totalBytes, double seconds) {
    if (totalBytes > 0) {
        // The range is set again each time, because an unknown total earlier left it at 0..0.
        m_bar->setRange(0, 1000);
        // Multiplying before dividing keeps the tenths: 12.5 of 200 MB gives 62, shown as 6%.
        m_bar->setValue(static_cast<int>(std::min<uint64_t>(bytesRead, totalBytes) * 1000 / totalBytes));
    } else {
        m_bar->setRange(0, 0);  // moving, without a percentage
    }
    m_details->setText(ProgressText(bytesRead, totalBytes, seconds));
}

void RunProgressDialog::ShowMapsEnded(size_t ended, size_t total) {
    m_name->setText(QStringLiteral("変換しています: %1 / %2 個の地図").arg(ended).arg(total));
}

// Escape and the close box both call reject. Overriding it keeps the dialog open and only asks the
// owner to cancel.
void RunProgressDialog::reject() { emit cancelRequested(); }

}  // namespace helmert
