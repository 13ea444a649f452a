#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace helmert {

// "12.5 / 200.0 MB　25.0 MB/s　残り約 8 秒": the bytes read of `totalBytes`
// (0: not known, then without the total and the time left) after `seconds`.
QString ProgressText(uint64_t bytesRead, uint64_t totalBytes, double seconds);

// The window of a conversion that takes a while: the part of the .MIF read,
// the speed, the time left, and the button "中止". 中止, Escape and the close
// box all send `cancelRequested`; the dialog stays until its owner closes it.
class RunProgressDialog : public QDialog {
    Q_OBJECT

public:
    RunProgressDialog(const QString& title, const QString& mapName, QWidget* parent);

    void ShowProgress(uint64_t bytesRead, uint64_t totalBytes, double seconds);
    // For a set of maps: "変換しています: 12 / 200 個の地図".
    void ShowMapsEnded(size_t ended, size_t total);

signals:
    void cancelRequested();

public slots:
    void reject() override;

private:
    QLabel* m_name;
    QProgressBar* m_bar;
    QLabel* m_details;
    QPushButton* m_cancel;
};

}  // namespace helmert
