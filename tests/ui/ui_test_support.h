#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/text_encoding.h"

namespace helmert::test {

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A settings file as the program stores it: Shift-JIS section and key names,
// CR LF line ends. `text` is given in UTF-8.
inline QByteArray ShiftJisText(const std::string& text) {
    std::string bytes;
    Utf8ToCp932(text, bytes);
    return QByteArray::fromStdString(bytes);
}

inline QByteArray SettingsFileBytes(const std::string& inName, const std::string& outName,
                                    const std::string& x, const std::string& y,
                                    const std::string& degrees, const std::string& minutes,
                                    const std::string& seconds) {
    return ShiftJisText("[変換前]\r\nファイル名=" + inName + "\r\n[変換後]\r\nファイル名=" + outName +
                        "\r\n[中心座標値]\r\nＸ=" + x + "\r\nＹ=" + y + "\r\n[方位角]\r\n度=" +
                        degrees + "\r\n分=" + minutes + "\r\n秒=" + seconds + "\r\n");
}

// A map of one point in metres, and what it becomes rotated by 30 degrees
// about centre X 1000, centre Y 2000.
inline const QByteArray kPointMif = "CoordSys NonEarth Units \"m\"\r\nData\r\nPoint 2100 1000\r\n";
inline const QByteArray kPointMid = "1,\"well\"\r\n";
inline const QByteArray kRotatedPointMif = "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n";

// What a message box showed.
struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool windowVisible = false;  // whether the main window was on screen
    Qt::TextFormat format = Qt::AutoText;
};

// Records every message box shown while it lives and answers it with OK.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher() { qApp->installEventFilter(this); }
    ~MessageBoxCatcher() override { qApp->removeEventFilter(this); }

    QList<ShownMessage> shown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box == nullptr || event->type() != QEvent::Show) return false;
        ShownMessage message{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        message.format = box->textFormat();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("MainForm") && widget->isVisible()) {
                message.windowVisible = true;
            }
        }
        shown.append(message);
        QMetaObject::invokeMethod(
            box,
            [box] {
                // A question (which no test expects) is answered Yes, so that
                // the dialog asking it goes on and the test fails instead of
                // waiting.
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    yes->click();
                } else {
                    box->reject();
                }
            },
            Qt::QueuedConnection);
        return false;
    }
};

}  // namespace helmert::test
