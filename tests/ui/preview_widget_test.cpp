// The window's preview of the turn: shown and hidden with Button5 and
// remembered, drawing the turned map where the rotation puts it, showing a
// field's message in place of the picture, and following the map's name.

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QCheckBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "control_point_dialog.h"
#include "main_form.h"
#include "preview_widget.h"
#include "program.h"
#include "transforms/rotation.h"
#include "ui_test_support.h"

using namespace helmert;
using namespace helmert::test;

namespace {

// Three objects: a point, a line from the centre northward, a triangle.
const QByteArray kMap =
    "Version 300\r\nColumns 1\r\n  ID Integer\r\nData\r\n"
    "Point 2100 1000\r\n"
    "Line 2000 1000 2000 1100\r\n"
    "Region 1\r\n  4\r\n1900 900\r\n1950 900\r\n1950 950\r\n1900 900\r\n";

const QByteArray kPreviewSection = ShiftJisText("[プレビュー]\r\n表示=");

// Whether a pixel near `at` in `image` has a colour that `match` accepts.
template <typename Match>
bool ColourNear(const QImage& image, QPointF at, Match match) {
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint pixel(qRound(at.x()) + dx, qRound(at.y()) + dy);
            if (image.rect().contains(pixel) && match(image.pixelColor(pixel))) return true;
        }
    }
    return false;
}

bool IsAfterColour(const QColor& colour) { return colour.red() > 150 && colour.green() < 130 && colour.blue() < 130; }
bool IsBeforeColour(const QColor& colour) {
    return colour.red() < 215 && std::abs(colour.red() - colour.green()) < 12 && std::abs(colour.red() - colour.blue()) < 12;
}

}  // namespace

class PreviewWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toggleGrowsTheWindowAndIsRemembered();
    void turnedVerticesStandWhereTheRotationPutsThem();
    void aFieldThatDoesNotParseShowsItsMessage_data();
    void aFieldThatDoesNotParseShowsItsMessage();
    void anotherMapNameStopsTheOldReading();
    void shapesAreDrawnAsTheOutputStatesThem_data();
    void shapesAreDrawnAsTheOutputStatesThem();
    void wheelZoomsAboutThePointerAndDoubleClickResets();
    void negativeZeroDegreesIsWarned();
    void wholeWindowStaysOnTheScreen();
    void tellsTheSenseOfTheTurnAndASample();
    void windowWithThePreviewShown();

private:
    std::unique_ptr<MainForm> MakeForm();
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    void WriteSettings(const QString& map, const std::string& x, const std::string& y, const std::string& degrees,
                       const char* shown);
    void ShowAndActivate(MainForm& form);
    PreviewWidget* Preview(MainForm& form) { return form.findChild<PreviewWidget*>("Preview"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
};

void PreviewWidgetTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsPath = Path("helmert.ini");
    QVERIFY(WriteBytes(Path("town.MIF"), kMap));
}

void PreviewWidgetTest::cleanup() { m_dir.reset(); }

std::unique_ptr<MainForm> PreviewWidgetTest::MakeForm() {
    MainFormSetup setup;
    setup.settingsPath = m_settingsPath.toStdString();
    setup.applicationTitle = QStringLiteral("Helmert");
    return std::make_unique<MainForm>(std::move(setup));
}

void PreviewWidgetTest::WriteSettings(const QString& map, const std::string& x, const std::string& y,
                                      const std::string& degrees, const char* shown) {
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes(map.toStdString(), Path("out").toStdString(), x, y,
                                                         degrees, "0", "0") +
                                           kPreviewSection + shown + "\r\n"));
}

void PreviewWidgetTest::ShowAndActivate(MainForm& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

void PreviewWidgetTest::toggleGrowsTheWindowAndIsRemembered() {
    WriteSettings(Path("town"), "0", "0", "30", "0");
    MessageBoxCatcher boxes;  // the warnings of each Execute
    auto form = MakeForm();
    ShowAndActivate(*form);
    auto* button = form->findChild<QPushButton*>("Button5");
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("プレビュー(&P)"));
    QCOMPARE(button->geometry().right(), 416);
    QCOMPARE(button->geometry().top(), 204);
    QVERIFY(button->isCheckable() && !button->isChecked());
    const QSize formSize = form->size();
    QCOMPARE(formSize, QSize(430, 237));
    QVERIFY(!Preview(*form)->isVisible());
    const QRect executeButton = form->findChild<QPushButton*>("Button1")->geometry();

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QCOMPARE(form->width(), formSize.width());
    QVERIFY(form->height() >= formSize.height() + 320);
    QVERIFY(Preview(*form)->isVisible());
    QVERIFY(Preview(*form)->width() >= 430 && Preview(*form)->height() >= 320);
    QCOMPARE(Preview(*form)->y(), formSize.height());
    QCOMPARE(form->findChild<QPushButton*>("Button1")->geometry(), executeButton);
    // Remembered with the next Execute, so that Close changes no byte.
    const QByteArray unchanged = ReadBytes(m_settingsPath);
    QVERIFY(!unchanged.contains(kPreviewSection + "1\r\n"));
    form->close();
    QCOMPARE(ReadBytes(m_settingsPath), unchanged);
    form = MakeForm();
    ShowAndActivate(*form);
    QVERIFY(!form->findChild<QPushButton*>("Button5")->isChecked());
    QTest::mouseClick(form->findChild<QPushButton*>("Button5"), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(ReadBytes(m_settingsPath).contains(kPreviewSection + "1\r\n"));

    // A new window opens as the last one was left.
    form = MakeForm();
    ShowAndActivate(*form);
    QVERIFY(form->findChild<QPushButton*>("Button5")->isChecked());
    QVERIFY(Preview(*form)->isVisible());
    QTest::mouseClick(form->findChild<QPushButton*>("Button5"), Qt::LeftButton);
    QCOMPARE(form->size(), formSize);
    QVERIFY(!Preview(*form)->isVisible());
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(ReadBytes(m_settingsPath).contains(kPreviewSection + "0\r\n"));
}

void PreviewWidgetTest::turnedVerticesStandWhereTheRotationPutsThem() {
    WriteSettings(Path("town"), "1000", "2000", "30", "1");
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    QTRY_VERIFY(preview->ReadingEnded());
    QCOMPARE(preview->ShownMessage(), QString());

    // The vertices as drawn are those of RotatePoint, mapped to the widget.
    RotationParameters rotation;
    ReadParameters(rotation, "1000", "2000", "30", "0", "0", '.');
    const std::vector<std::vector<std::pair<double, double>>> map = {
        {{2100, 1000}}, {{2000, 1000}, {2000, 1100}}, {{1900, 900}, {1950, 900}, {1950, 950}}};
    const QList<QPolygonF> drawn = preview->TurnedVertices();
    QCOMPARE(drawn.size(), 3);
    for (size_t object = 0; object < map.size(); ++object) {
        QCOMPARE(drawn[object].size(), qsizetype(map[object].size()));
        for (size_t i = 0; i < map[object].size(); ++i) {
            const auto [p, q] = RotatePoint(rotation, map[object][i].first, map[object][i].second);
            const QPointF expected = preview->WidgetPoint(p, q);
            QVERIFY2(QLineF(drawn[object][i], expected).length() < 1e-6,
                     qPrintable(QStringLiteral("object %1 vertex %2").arg(object).arg(i)));
        }
    }

    // The mapping itself: the first number to the right, the second up, one
    // scale for both, and the turn counter-clockwise on the screen.
    const QPointF centre = preview->WidgetPoint(2000, 1000);
    const QPointF east = preview->WidgetPoint(2100, 1000);
    const QPointF north = preview->WidgetPoint(2000, 1100);
    QVERIFY(east.x() > centre.x() && qAbs(east.y() - centre.y()) < 1e-9);
    QVERIFY(north.y() < centre.y() && qAbs(north.x() - centre.x()) < 1e-9);
    QVERIFY(qAbs(QLineF(centre, east).length() - QLineF(centre, north).length()) < 1e-9);
    const QLineF turnedNorth(centre, drawn[1][1]);
    QVERIFY(qAbs(turnedNorth.length() - QLineF(centre, north).length()) < 1e-6);
    QVERIFY(qAbs(turnedNorth.angleTo(QLineF(centre, north)) - 330) < 1e-6);  // 30 degrees to the left
    QVERIFY(preview->rect().contains(centre.toPoint()) && preview->rect().contains(east.toPoint()));

    // And there the colours are: the turned map's, and the grey of the map
    // as it is.
    const QImage image = preview->grab().toImage();
    for (const QPolygonF& object : drawn) {
        for (const QPointF& vertex : object) QVERIFY(ColourNear(image, vertex, IsAfterColour));
    }
    QVERIFY(ColourNear(image, preview->WidgetPoint(1950, 900), IsBeforeColour));
    QVERIFY(ColourNear(image, east, IsBeforeColour));
    QVERIFY(boxes.shown.isEmpty());
}

void PreviewWidgetTest::aFieldThatDoesNotParseShowsItsMessage_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("centre X") << "eX" << "abc" << QStringLiteral("'abc' は浮動小数点数ではありません.");
    QTest::newRow("centre Y empty") << "eY" << "" << QStringLiteral("'' は浮動小数点数ではありません.");
    QTest::newRow("degrees") << "eDo" << "1.5" << QStringLiteral("'1.5' は整数ではありません.");
    QTest::newRow("seconds") << "eByo" << "1,5" << QStringLiteral("'1,5' は浮動小数点数ではありません.");
}

void PreviewWidgetTest::aFieldThatDoesNotParseShowsItsMessage() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    WriteSettings(Path("town"), "1000", "2000", "30", "1");
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    QTRY_VERIFY(preview->ReadingEnded() && preview->TurnedVertices().size() == 3);

    auto* edit = form->findChild<QLineEdit*>(field);
    const QString good = edit->text();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        QTest::keyClicks(edit, text);
    }
    QTRY_COMPARE(preview->ShownMessage(), message);
    QVERIFY(preview->TurnedVertices().isEmpty());
    QVERIFY(boxes.shown.isEmpty());

    // Mended, the field brings the picture back.
    edit->setText(good);
    QTRY_COMPARE(preview->TurnedVertices().size(), 3);
    QCOMPARE(preview->ShownMessage(), QString());
}

void PreviewWidgetTest::anotherMapNameStopsTheOldReading() {
    // A map that takes a while to read, then the small one named instead.
    QByteArray big = "Version 300\r\nData\r\n";
    for (int i = 0; i < 200000; ++i) big += "Pline 4\r\n0 0\r\n10 10\r\n20 0\r\n30 10\r\n";
    QVERIFY(WriteBytes(Path("big.MIF"), big));
    WriteSettings(Path("big"), "0", "0", "10", "1");
    auto form = MakeForm();
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    form->findChild<QLineEdit*>("inName")->setText(Path("town.mif"));
    QTRY_VERIFY(preview->ReadingEnded() && preview->ShownMessage().isEmpty());
    QCOMPARE(preview->TurnedVertices().size(), 3);
    // Nothing of the big map arrives after the small one.
    QTest::qWait(600);
    QCOMPARE(preview->TurnedVertices().size(), 3);

    // A map that cannot be read says why, in place of the picture.
    form->findChild<QLineEdit*>("inName")->setText(Path("nothing"));
    QTRY_COMPARE(preview->ShownMessage(), QStringLiteral("ファイルが見つかりません"));
    // Once it is there, the next change of a field draws it.
    QVERIFY(WriteBytes(Path("nothing.MIF"), "Point 1 2\r\n"));
    form->findChild<QLineEdit*>("eByo")->setText("1");
    QTRY_COMPARE(preview->TurnedVertices().size(), 1);
    QCOMPARE(preview->ShownMessage(), QString());
}

void PreviewWidgetTest::windowWithThePreviewShown() {
    // The bundled example turned by 20 degrees about its corner, for a
    // person to look at.
    WriteSettings(QStringLiteral(HELMERT_EXAMPLES "/town"), "35000", "-12000", "20", "1");
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTRY_VERIFY(Preview(*form)->ReadingEnded());
    QCOMPARE(Preview(*form)->ShownMessage(), QString());
    QVERIFY(Preview(*form)->TurnedVertices().size() > 10);
    // Its boxes, ellipses, arcs and labels keep upright boxes, and say so.
    QVERIFY(Preview(*form)->UprightObjects() > 0);
    QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-preview.png")));
    // With 図形も回転 they turn with the map.
    form->findChild<QCheckBox*>("cbExactShapes")->click();
    QCOMPARE(Preview(*form)->UprightObjects(), 0);
    QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-preview-exact.png")));
}

namespace {

// The key in the lower right corner of the picture: each swatch (a short
// line in the grey, red or purple of the map) stands beside a label, and
// each label beside a swatch, on the same line of text.
void CheckKeyIsAligned(QWidget& preview, int keys) {
    const QImage image = preview.grab().toImage();
    const int lineHeight = preview.fontMetrics().height();
    const QRect corner(image.width() - 180, image.height() - 4 * lineHeight - 8, 180, 4 * lineHeight + 8);
    const QColor swatches[] = {QColor(160, 160, 160), QColor(208, 64, 42), QColor(128, 32, 200)};
    // The rows holding a run of at least 16 pixels of a swatch's colour, and
    // where those runs end.
    QList<int> swatchRows;
    int swatchRight = corner.left();
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (const QColor& colour : swatches) {
            int run = 0;
            for (int x = corner.left(); x <= corner.right(); ++x) {
                run = image.pixelColor(x, y) == colour ? run + 1 : 0;
                if (run == 16) {
                    if (swatchRows.isEmpty() || swatchRows.back() < y - 3) swatchRows << y;
                    swatchRight = std::max(swatchRight, x + 8);
                }
            }
        }
    }
    QCOMPARE(swatchRows.size(), keys);
    // The rows of dark (text) pixels right of the swatches.
    QList<int> textRows;
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (int x = swatchRight + 2; x <= corner.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() + pixel.green() + pixel.blue() < 250) {
                textRows << y;
                break;
            }
        }
    }
    const auto near = [lineHeight](const QList<int>& rows, int y) {
        for (int row : rows) {
            if (std::abs(row - y) <= lineHeight / 2) return true;
        }
        return false;
    };
    for (int y : swatchRows) QVERIFY2(near(textRows, y), qPrintable(QStringLiteral("no label beside the swatch at %1").arg(y)));
    for (int y : textRows) QVERIFY2(near(swatchRows, y), qPrintable(QStringLiteral("no swatch beside the label at %1").arg(y)));
}

}  // namespace

void PreviewWidgetTest::shapesAreDrawnAsTheOutputStatesThem_data() {
    QTest::addColumn<bool>("exactShapes");
    QTest::newRow("図形も回転") << true;
    QTest::newRow("upright boxes") << false;
}

// A RECT turned by 30 degrees: with exact shapes its four corners turn as the
// output's region has them; without, it keeps an upright box, in a colour of
// its own, counted in the message line and named in the key.
void PreviewWidgetTest::shapesAreDrawnAsTheOutputStatesThem() {
    QFETCH(bool, exactShapes);
    QVERIFY(WriteBytes(Path("box.MIF"), "Version 300\r\nColumns 1\r\n  ID Integer\r\nData\r\nRect 2000 1000 2100 1050\r\n"));
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes(Path("box").toStdString(), Path("out").toStdString(), "1000",
                                                         "2000", "30", "0", "0") +
                                           kPreviewSection + "1\r\n" +
                                           ShiftJisText("[変換オプション]\r\n図形も回転=" + std::string(exactShapes ? "1" : "0") + "\r\n")));
    auto form = MakeForm();
    QCOMPARE(form->findChild<QCheckBox*>("cbExactShapes")->isChecked(), exactShapes);
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    QTRY_VERIFY(preview->ReadingEnded());
    RotationParameters rotation;
    ReadParameters(rotation, "1000", "2000", "30", "0", "0", '.');
    QPolygonF expected;
    for (const auto& [p, q] : {std::pair{2000.0, 1000.0}, {2100.0, 1000.0}, {2100.0, 1050.0}, {2000.0, 1050.0}}) {
        const auto [tp, tq] = RotatePoint(rotation, p, q);
        expected << preview->WidgetPoint(tp, tq);
    }
    const QList<QPolygonF> drawn = preview->TurnedVertices();
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn[0].size(), 4);
    bool turned = true;
    for (int i = 0; i < 4; ++i) turned = turned && QLineF(drawn[0][i], expected[i]).length() < 1e-6;
    QCOMPARE(turned, exactShapes);
    QCOMPARE(preview->UprightObjects(), exactShapes ? 0 : 1);
    QCOMPARE(preview->StatusText(), exactShapes ? QStringLiteral("図形 1") : QStringLiteral("図形 1　形が変わる図形 1"));

    CheckKeyIsAligned(*preview, exactShapes ? 2 : 3);

    // Ticking the box redraws at once.
    form->findChild<QCheckBox*>("cbExactShapes")->click();
    QCOMPARE(preview->UprightObjects(), exactShapes ? 1 : 0);
}

void PreviewWidgetTest::wheelZoomsAboutThePointerAndDoubleClickResets() {
    WriteSettings(Path("town"), "1000", "2000", "30", "1");
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    QTRY_VERIFY(preview->ReadingEnded());
    const QPointF east = preview->WidgetPoint(2100, 1000), centre = preview->WidgetPoint(2000, 1000);
    const double length = QLineF(centre, east).length();

    // The map under the pointer stays under it, and grows.
    QWheelEvent wheel(east, preview->mapToGlobal(east), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview, &wheel);
    QVERIFY(QLineF(preview->WidgetPoint(2100, 1000), east).length() < 1e-6);
    QVERIFY(qAbs(QLineF(preview->WidgetPoint(2000, 1000), preview->WidgetPoint(2100, 1000)).length() - 1.25 * length) < 1e-6);

    // A drag moves it with the pointer.
    const QPoint from = east.toPoint();
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 20)), preview->mapToGlobal(QPointF(from + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 20));
    QVERIFY(QLineF(preview->WidgetPoint(2100, 1000), east + QPointF(30, 20)).length() < 1e-6);

    QTest::mouseDClick(preview, Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(QLineF(preview->WidgetPoint(2100, 1000), east).length() < 1e-6);
}

// The window asks the core whether the sign of -0 degrees is lost, as the
// command line does, and names the angle used.
void PreviewWidgetTest::negativeZeroDegreesIsWarned() {
    const struct {
        const char* degrees;
        const char* minutes;
        const char* seconds;
        char separator;
        const char* angle;  // named in the warning; empty for none
    } cases[] = {
        {"-0", "30", "0", '.', "+0°30′00″（反時計回り）"},
        {"\u2212\uFF10", "\uFF13\uFF10", "0", '.', "+0°30′00″（反時計回り）"},  // −０ and ３０
        {"-0", "0", "12.5", '.', "+0°00′12.5″（反時計回り）"},
        {"-0", "0", "0,5", ',', "+0°00′00.5″（反時計回り）"},
        {" -0", "-30", "0", '.', "-0°30′00″（時計回り）"},
        {"0", "30", "0", '.', ""},
        {"-0", "0", "0", '.', ""},
        {"-1", "30", "0", '.', ""},
        {"-0", "x", "0", '.', ""},
        {"-0 ", "30", "0", '.', ""},  // no integer: its own message speaks
    };
    for (const auto& c : cases) {
        const FieldTexts fields{"", "", "0", "0", c.degrees, c.minutes, c.seconds};
        const QString warning = NegativeZeroDegreesWarning(fields, c.separator);
        const QString angle = QString::fromUtf8(c.angle);
        QVERIFY2(angle.isEmpty() ? warning.isEmpty() : warning.contains(QStringLiteral("回転角は ") + angle),
                 qPrintable(QStringLiteral("%1 %2 %3: %4").arg(c.degrees, c.minutes, c.seconds, warning)));
    }
    // The preview shows it over the picture after a pause in typing.
    WriteSettings(Path("town"), "1000", "2000", "-0", "1");
    auto form = MakeForm();
    ShowAndActivate(*form);
    QCOMPARE(Preview(*form)->Warning(), QString());
    form->findChild<QLineEdit*>("eDo")->setText(QStringLiteral("−０"));
    form->findChild<QLineEdit*>("eFun")->setText(QStringLiteral("３０"));
    QTRY_VERIFY2(Preview(*form)->Warning().startsWith(QStringLiteral("度の -0 は 0 と同じ")),
                 qPrintable(Preview(*form)->Warning()));
    QVERIFY(Preview(*form)->Warning().contains(QStringLiteral("+0°30′00″")));
}

QString RectText(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// ctest runs this again at QT_SCALE_FACTOR=2 on a 1280 x 900 screen, where
// the window with its preview is taller than the screen: the preview then
// shrinks so that the whole window stays on the screen.
void PreviewWidgetTest::wholeWindowStaysOnTheScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2) QCOMPARE(screen->geometry().size(), QSize(640, 450));
    WriteSettings(Path("town"), "1000", "2000", "30", "1");
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    for (int shown = 0; shown < 3; ++shown) {
        QVERIFY2(screen->availableGeometry().contains(form->frameGeometry()), qPrintable(RectText(form->frameGeometry())));
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || child->isHidden()) continue;
            QVERIFY2(form->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
        QCOMPARE(Preview(*form)->isVisible(), shown != 1);
        if (shown != 1) QVERIFY(Preview(*form)->height() >= 120);
        // Hidden and shown again, it fits all the same.
        QTest::mouseClick(form->findChild<QPushButton*>("Button5"), Qt::LeftButton);
    }
    QVERIFY(boxes.shown.isEmpty());

    // So does the control-point dialog.
    ControlPointDialog dialog({}, form.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(screen->availableGeometry().contains(dialog.frameGeometry()), qPrintable(RectText(dialog.frameGeometry())));
}

// The angle beside the arc arrow says the sense of the turn; a sample of a
// large map says how many of how many objects it shows.
void PreviewWidgetTest::tellsTheSenseOfTheTurnAndASample() {
    WriteSettings(Path("town"), "1000", "2000", "30", "1");
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    PreviewWidget* preview = Preview(*form);
    QTRY_VERIFY(preview->ReadingEnded());
    QCOMPARE(preview->TurnCaption(), QStringLiteral("+30°00′00″（反時計回り）"));
    form->findChild<QLineEdit*>("eDo")->setText(QStringLiteral("-0"));
    form->findChild<QLineEdit*>("eFun")->setText(QStringLiteral("-30"));
    QTRY_COMPARE(preview->TurnCaption(), QStringLiteral("-0°30′00″（時計回り）"));
    QVERIFY(!preview->StatusText().contains(QStringLiteral("間引き")));

    QByteArray big = "Version 300\r\nColumns 1\r\n  ID Integer\r\nData\r\n";
    for (int i = 0; i < 60000; ++i) big += "Point " + QByteArray::number(i % 300) + " " + QByteArray::number(i / 300) + "\r\n";
    QVERIFY(WriteBytes(Path("big.MIF"), big));
    form->findChild<QLineEdit*>("inName")->setText(Path("big"));
    QTRY_VERIFY(preview->ReadingEnded() && preview->StatusText().contains(QStringLiteral("間引き")));
    const QRegularExpressionMatch note =
        QRegularExpression(QStringLiteral("^図形 60,000 のうち ([0-9,]+) を表示（間引き）$")).match(preview->StatusText());
    QVERIFY2(note.hasMatch(), qPrintable(preview->StatusText()));
    QVERIFY(QLocale(QLocale::Japanese).toInt(note.captured(1)) < 60000);
}

QTEST_MAIN(PreviewWidgetTest)
#include "preview_widget_test.moc"
