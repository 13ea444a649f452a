#include <QAbstractButton>
#include <QComboBox>
#include <QTableWidget>
#include <QTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "control_point_dialog.h"
#include "main_form.h"
#include "rotation.h"
#include "program.h"
#include "settings_file.h"
#include "ui_test_support.h"

using namespace helmert;
using namespace helmert::test;

namespace {

const QStringList kFieldNames = {"inName", "outName", "eX", "eY", "eDo", "eFun", "eByo"};

// A file chooser that answers from a script and remembers what it was asked.
struct ScriptedChooser {
    struct Call {
        FileDialogKind kind;
        QString lastName;
    };
    std::vector<std::optional<QString>> answers;
    std::vector<Call> calls;

    FileChooser Chooser() {
        return [this](QWidget*, FileDialogKind kind, const QString& lastName) {
            calls.push_back({kind, lastName});
            std::optional<QString> answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
};

// Answers every file dialog shown while it lives with `answer`, once the
// dialog is on screen.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::function<void(QFileDialog&)> answer) : m_answer(std::move(answer)) {
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* dialog = qobject_cast<QFileDialog*>(object);
        if (dialog != nullptr && event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(dialog, [this, dialog] { m_answer(*dialog); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QFileDialog&)> m_answer;
};

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsFieldsFromSettingsFile_data();
    void loadsFieldsFromSettingsFile();
    void executeConvertsSavesAndCloses();
    void failedExecuteShowsMessageAndKeepsWindow_data();
    void failedExecuteShowsMessageAndKeepsWindow();
    void closeSavesNothing_data();
    void closeSavesNothing();
    void browseSetsFieldOnlyWhenConfirmed_data();
    void browseSetsFieldOnlyWhenConfirmed();
    void batchRunOnlyWithExactFirstArgument_data();
    void batchRunOnlyWithExactFirstArgument();
    void failedBatchRunIsShownOnceAndWindowStays();
    void messageGetsFullStopUnlessEndingLow_data();
    void messageGetsFullStopUnlessEndingLow();
    void titleComesFromExecutableName_data();
    void titleComesFromExecutableName();
    void windowShowsEveryCaptionInJapanese();
    void qtDialogsSpeakJapanese();
    void fileDialogsTakeAnyNameAndAskNothing_data();
    void fileDialogsTakeAnyNameAndAskNothing();
    void controlPointFitFillsTheFieldsOrKeepsScaleAndShift_data();
    void controlPointFitFillsTheFieldsOrKeepsScaleAndShift();
    void controlPointDialogMarksFlaggedAndBadRows();

private:
    std::unique_ptr<MainForm> MakeForm(bool batchRun = false, FileChooser chooser = {});
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    std::string SettingsPath() const { return m_settingsPath.toStdString(); }
    void WriteGoodMap();
    void SetField(MainForm& form, const QString& name, const QString& text);
    QStringList Fields(MainForm& form);
    // Fields that convert the good map to out.mif and out.mid, in the case the
    // output name gives.
    QStringList GoodFields() const;
    void ShowAndActivate(MainForm& form);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
};

void MainFormTest::initTestCase() {
    // As the program does at start.
    QVERIFY2(UseJapaneseQtTexts(*qApp), "Qt's Japanese texts are missing (install qt6-translations-l10n)");
}

void MainFormTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsPath = Path("helmert.ini");
}

void MainFormTest::cleanup() { m_dir.reset(); }

std::unique_ptr<MainForm> MainFormTest::MakeForm(bool batchRun, FileChooser chooser) {
    MainFormSetup setup;
    setup.settingsPath = SettingsPath();
    setup.applicationTitle = QStringLiteral("Helmert");
    setup.batchRun = batchRun;
    if (chooser) setup.chooseFile = std::move(chooser);
    return std::make_unique<MainForm>(std::move(setup));
}

void MainFormTest::WriteGoodMap() {
    QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
    QVERIFY(WriteBytes(Path("town.MID"), kPointMid));
}

void MainFormTest::SetField(MainForm& form, const QString& name, const QString& text) {
    auto* edit = form.findChild<QLineEdit*>(name);
    QVERIFY2(edit != nullptr, qPrintable(name));
    edit->setText(text);
}

QStringList MainFormTest::Fields(MainForm& form) {
    QStringList texts;
    for (const QString& name : kFieldNames) {
        auto* edit = form.findChild<QLineEdit*>(name);
        texts << (edit != nullptr ? edit->text() : QStringLiteral("<no %1>").arg(name));
    }
    return texts;
}

QStringList MainFormTest::GoodFields() const {
    return {Path("town"), Path("out.mif"), "1000", "2000", "30", "0", "0"};
}

void MainFormTest::ShowAndActivate(MainForm& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

void MainFormTest::loadsFieldsFromSettingsFile_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("expectedFields");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("no settings file")
        << QByteArray() << QStringList{"", "", "0", "0", "0", "0", " 0.00000"} << QString();
    QTest::newRow("every field")
        << SettingsFileBytes("/maps/town", "/maps/town_rot", "1000", "2000.5", "-10", "0x1E", "12.5")
        << QStringList{"/maps/town", "/maps/town_rot", "1000", "2000.5", "-10", "30", "12.50000"}
        << QString();
    // Loading stops at the value out of range; the fields after it keep the
    // texts they had before loading.
    QTest::newRow("centre Y beyond the largest double")
        << SettingsFileBytes("/maps/town", "/maps/town_rot", "1000", "1E400", "-10", "30", "12.5")
        << QStringList{"/maps/town", "/maps/town_rot", "1000", "eY", "eDo", "eFun", "eByo"}
        << QStringLiteral("浮動小数点数のオーバーフロー.");
}

void MainFormTest::loadsFieldsFromSettingsFile() {
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, expectedFields);
    QFETCH(QString, expectedMessage);
    if (!settings.isEmpty()) QVERIFY(WriteBytes(m_settingsPath, settings));

    MessageBoxCatcher boxes;
    auto form = MakeForm();
    QCOMPARE(Fields(*form), expectedFields);
    if (expectedMessage.isEmpty()) {
        QVERIFY(boxes.shown.isEmpty());
    } else {
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, expectedMessage);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
        QVERIFY(!boxes.shown[0].windowVisible);
    }
    // The window opens either way, with the keyboard in the input name.
    ShowAndActivate(*form);
    QCOMPARE(QApplication::focusWidget(), form->findChild<QLineEdit*>("inName"));
}

void MainFormTest::executeConvertsSavesAndCloses() {
    WriteGoodMap();
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    QVERIFY(boxes.shown.isEmpty());
    QVERIFY(!form->isVisible());
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.mif")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("out.mid")), kPointMid);
    FieldTexts saved;
    LoadSettings(SettingsPath(), saved, '.');
    QCOMPARE(QStringList({QString::fromStdString(saved.inName), QString::fromStdString(saved.outName),
                          QString::fromStdString(saved.eX), QString::fromStdString(saved.eY),
                          QString::fromStdString(saved.eDo), QString::fromStdString(saved.eFun),
                          QString::fromStdString(saved.eByo)}),
             QStringList({Path("town"), Path("out.mif"), "1000", "2000", "30", "0", " 0.00000"}));
}

void MainFormTest::failedExecuteShowsMessageAndKeepsWindow_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("settingsWritable");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("empty degrees") << "eDo" << "" << true << "'' は整数ではありません.";
    QTest::newRow("letters in centre X") << "eX" << "abc" << true << "'abc' は浮動小数点数ではありません.";
    QTest::newRow("comma in seconds") << "eByo" << "12,5" << true << "'12,5' は浮動小数点数ではありません.";
    QTest::newRow("no input map") << "inName" << "<dir>/nowhere" << true << "ファイルが見つかりません.";
    // A failure in the map's text names the file and the line below.
    QTest::newRow("bad number in the map") << "inName" << "<dir>/bad" << true
                                           << "'X' は浮動小数点数ではありません.\n<dir>/bad.MIF の 3 行目";
    // The settings file stands below a plain file, so it can never be written.
    QTest::newRow("settings not writable") << QString() << QString() << false
                                           << "<dir>/plain/helmert.ini に書き込めません.";
}

void MainFormTest::failedExecuteShowsMessageAndKeepsWindow() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, settingsWritable);
    QFETCH(QString, expectedMessage);
    text.replace("<dir>", m_dir->path());
    expectedMessage.replace("<dir>", m_dir->path());
    WriteGoodMap();
    QVERIFY(WriteBytes(Path("bad.MIF"), "Data\r\nPoint 1 2\r\nPoint 3 x\r\n"));
    if (!settingsWritable) {
        QVERIFY(WriteBytes(Path("plain"), "not a folder"));
        m_settingsPath = Path("plain/helmert.ini");
    }
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    if (!field.isEmpty()) SetField(*form, field, text);
    const QStringList before = Fields(*form);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, expectedMessage);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(form->isVisible());
    QCOMPARE(Fields(*form), before);
    QVERIFY(!QFileInfo::exists(Path("out.mif")));
    QVERIFY(!QFileInfo::exists(Path("out.mid")));
}

void MainFormTest::closeSavesNothing_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close button") << false;
    QTest::newRow("title bar close box") << true;
}

void MainFormTest::closeSavesNothing() {
    QFETCH(bool, closeBox);
    WriteGoodMap();
    const QByteArray settings = SettingsFileBytes(Path("town").toStdString(), "/maps/old", "1", "2", "3", "4", "5");
    QVERIFY(WriteBytes(m_settingsPath, settings));
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    ShowAndActivate(*form);

    if (closeBox) {
        QVERIFY(form->close());
    } else {
        QTest::mouseClick(form->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    }

    QVERIFY(!form->isVisible());
    QCOMPARE(ReadBytes(m_settingsPath), settings);
    QVERIFY(!QFileInfo::exists(Path("out.mif")));
}

void MainFormTest::browseSetsFieldOnlyWhenConfirmed_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<FileDialogKind>("kind");
    QTest::newRow("input name") << "Button3" << "inName" << FileDialogKind::kOpen;
    QTest::newRow("output name") << "Button4" << "outName" << FileDialogKind::kSave;
}

void MainFormTest::browseSetsFieldOnlyWhenConfirmed() {
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(FileDialogKind, kind);
    ScriptedChooser chooser;
    chooser.answers = {std::nullopt, QStringLiteral("/maps/中央/town.mif"), std::nullopt};
    auto form = MakeForm(false, chooser.Chooser());
    SetField(*form, field, "typed");
    const QStringList untouched = Fields(*form);
    ShowAndActivate(*form);
    auto* edit = form->findChild<QLineEdit*>(field);
    auto* browse = form->findChild<QPushButton*>(button);

    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(Fields(*form), untouched);
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/maps/中央/town.mif"));
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/maps/中央/town.mif"));

    // Each dialog opens with the name last chosen in it.
    QCOMPARE(chooser.calls.size(), size_t{3});
    QCOMPARE(chooser.calls[0].kind, kind);
    QCOMPARE(chooser.calls[0].lastName, QString());
    QCOMPARE(chooser.calls[1].lastName, QString());
    QCOMPARE(chooser.calls[2].lastName, QStringLiteral("/maps/中央/town.mif"));
    QVERIFY(form->isVisible());
}

void MainFormTest::batchRunOnlyWithExactFirstArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("converts");
    QTest::newRow("-M") << QStringList{"helmert", "-M"} << true;
    QTest::newRow("-M and more") << QStringList{"helmert", "-M", "extra"} << true;
    QTest::newRow("no argument") << QStringList{"helmert"} << false;
    QTest::newRow("-m") << QStringList{"helmert", "-m"} << false;
    QTest::newRow("/M") << QStringList{"helmert", "/M"} << false;
    QTest::newRow("-M second") << QStringList{"helmert", "x", "-M"} << false;
    QTest::newRow("-M with a space") << QStringList{"helmert", "-M "} << false;
}

void MainFormTest::batchRunOnlyWithExactFirstArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, converts);
    WriteGoodMap();
    const QByteArray settings =
        SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(), "1000", "2000", "30", "0", "0");
    QVERIFY(WriteBytes(m_settingsPath, settings));
    MessageBoxCatcher boxes;
    auto form = MakeForm(IsBatchRun(arguments));
    ShowAndActivate(*form);

    if (converts) {
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
        QCOMPARE(ReadBytes(Path("out.MID")), kPointMid);
    } else {
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
        QVERIFY(!QFileInfo::exists(Path("out.MIF")));
    }
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(m_settingsPath), settings);
}

void MainFormTest::failedBatchRunIsShownOnceAndWindowStays() {
    // Without a settings file the names are empty, so the input is ".MIF".
    MessageBoxCatcher boxes;
    auto form = MakeForm(true);
    ShowAndActivate(*form);
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, QStringLiteral("ファイルが見つかりません."));
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));

    // Activated again (back from the box, or from another program), the
    // window does not run again.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCoreApplication::processEvents();
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(form->isVisible());
    QCOMPARE(form->exitCode(), 1);
    QVERIFY(!QFileInfo::exists(m_settingsPath));

    // It then works as in interactive use, and a good Execute ends with 0.
    WriteGoodMap();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.mif")), kRotatedPointMif);
}

void MainFormTest::messageGetsFullStopUnlessEndingLow_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Japanese") << "ファイルが見つかりません" << "ファイルが見つかりません.";
    QTest::newRow("closing parenthesis") << "I/O エラー (5)" << "I/O エラー (5)";
    QTest::newRow("full stop") << "done." << "done.";
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("slash, just above the full stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("empty") << "" << "";
}

void MainFormTest::messageGetsFullStopUnlessEndingLow() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MessageWithFullStop(message), shown);
}

void MainFormTest::titleComesFromExecutableName_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/helmert" << "Helmert";
    QTest::newRow("upper case with extension") << "/opt/HELMERT.EXE" << "Helmert";
    QTest::newRow("cut at the first dot") << "/a.b/helmert.1.0" << "Helmert";
}

void MainFormTest::titleComesFromExecutableName() {
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(executable), title);
}

// Missing glyphs show as boxes and never fail a text comparison, so this
// checks that the window's font draws every character it shows.
void MainFormTest::windowShowsEveryCaptionInJapanese() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    QCOMPARE(form->windowTitle(), QStringLiteral("ヘルマート変換"));

    const QString family = QFontInfo(form->font()).family();
    QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese),
             qPrintable("no Japanese Gothic font, got " + family + " (install fonts-ipafont-gothic)"));
    QStringList captions{form->windowTitle()};
    for (auto* label : form->findChildren<QLabel*>()) {
        captions << label->text();
        const QSize text = label->fontMetrics().size(0, label->text());
        QVERIFY2(label->width() >= text.width() && label->height() >= text.height(),
                 qPrintable(label->objectName() + " cuts its text"));
    }
    for (auto* button : form->findChildren<QAbstractButton*>()) captions << button->text();
    for (auto* box : form->findChildren<QGroupBox*>()) captions << box->title();
    for (const QString& caption : captions) {
        const QRawFont raw = QRawFont::fromFont(form->font(), QFontDatabase::Japanese);
        for (const char32_t c : caption.toUcs4()) {
            QVERIFY2(raw.supportsCharacter(c), qPrintable(family + " lacks a glyph of " + caption));
        }
    }

    // Tab walks the fields and buttons in the order of the form.
    QStringList order;
    QWidget* widget = form->findChild<QLineEdit*>("inName");
    do {
        order << widget->objectName();
        do {
            widget = widget->nextInFocusChain();
        } while (!(widget->focusPolicy() & Qt::TabFocus) || widget->isWindow());
    } while (widget->objectName() != QLatin1String("inName"));
    QCOMPARE(order, QStringList({"inName", "Button1", "outName", "Button2", "Button3", "Button4", "eX",
                                 "eY", "eDo", "eFun", "eByo", "Button6", "eHelmert", "Button7"}));

    // The picture of the window, for a person to look at.
    QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-window.png")));
}

void MainFormTest::qtDialogsSpeakJapanese() {
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("開く"));
    QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

void MainFormTest::fileDialogsTakeAnyNameAndAskNothing_data() {
    QTest::addColumn<FileDialogKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("choice");
    // A base name that is no file, and an existing file that is replaced.
    QTest::newRow("open") << FileDialogKind::kOpen << "開く" << "maps/town";
    QTest::newRow("save") << FileDialogKind::kSave << "名前を付けて保存" << "maps/town.MIF";
}

void MainFormTest::fileDialogsTakeAnyNameAndAskNothing() {
    QFETCH(FileDialogKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, choice);
    QVERIFY(QDir().mkpath(Path("maps")));
    QVERIFY(WriteBytes(Path("maps/town.MIF"), kPointMif));
    const QString startFolder = QDir::currentPath();
    auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(startFolder); });

    QString shownTitle;
    QStringList shownSelection;
    MessageBoxCatcher boxes;
    std::optional<QString> chosen;
    {
        DialogAnswerer answerer([&](QFileDialog& dialog) {
            shownTitle = dialog.windowTitle();
            shownSelection = dialog.selectedFiles();
            dialog.selectFile(Path(choice));
            static_cast<QDialog&>(dialog).accept();
            if (dialog.isVisible()) dialog.reject();  // it refused the name
        });
        chosen = ChooseFileInDialog(nullptr, kind, Path("maps/town.MID"));
    }

    QCOMPARE(shownTitle, title);
    QCOMPARE(shownSelection, QStringList{Path("maps/town.MID")});
    QCOMPARE(chosen, std::optional<QString>(Path(choice)));
    QVERIFY(boxes.shown.isEmpty());
    // Relative names now resolve in the chosen file's folder.
    QCOMPARE(QDir::currentPath(), Path("maps"));

    DialogAnswerer canceller([](QFileDialog& dialog) { dialog.reject(); });
    QCOMPARE(ChooseFileInDialog(nullptr, kind, Path(choice)), std::nullopt);
}

// Control points, tab-separated as a spreadsheet gives them, for the turn by
// 30 degrees about centre X 1000, centre Y 2000, then scaled about it and
// shifted; `blunder` moves one target by 0.3 in its first number.
QString ControlPointRows(double scale, double shiftP, double shiftQ, int count, int blunder = -1) {
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    QString text = QStringLiteral("点名\t旧Y\t旧X\t新Y\t新X\n");
    for (int i = 0; i < count; ++i) {
        const double p = 1500 + (i * 379) % 1000, q = 600 + (i * 613 + 97) % 1000;
        const auto [tp, tq] = RotatePoint(turn, p, q);
        text += QStringLiteral("K%1\t%2\t%3\t%4\t%5\n")
                    .arg(i + 1)
                    .arg(p, 0, 'f', 3)
                    .arg(q, 0, 'f', 3)
                    .arg((tp - 2000) * scale + 2000 + shiftP + (i == blunder ? 0.3 : 0), 0, 'f', 6)
                    .arg((tq - 1000) * scale + 1000 + shiftQ, 0, 'f', 6);
    }
    return text;
}

void MainFormTest::controlPointFitFillsTheFieldsOrKeepsScaleAndShift_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QByteArray>("converted");
    QTest::addColumn<bool>("scaleAndShift");
    QTest::newRow("rigid turn about a point") << 0 << 1.0 << kRotatedPointMif << false;
    QTest::newRow("similarity") << 1 << 2.0 << QByteArray("CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2183.205     1095.000\r\n") << true;
}

void MainFormTest::controlPointFitFillsTheFieldsOrKeepsScaleAndShift() {
    QFETCH(int, model);
    QFETCH(double, scale);
    QFETCH(QByteArray, converted);
    QFETCH(bool, scaleAndShift);
    WriteGoodMap();
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    ShowAndActivate(*form);
    QVERIFY(form->findChild<QLineEdit*>("eHelmert")->isHidden());

    auto* button = form->findChild<QPushButton*>("Button6");
    QCOMPARE(button->text(), QStringLiteral("基準点…"));
    QCOMPARE(button->geometry(), QRect(344, 176, 73, 25));
    const double shiftP = scaleAndShift ? 10 : 0, shiftQ = scaleAndShift ? -5 : 0;
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = form->findChild<ControlPointDialog*>();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        dialog->findChild<QComboBox*>("model")->setCurrentIndex(model);
        dialog->PasteText(ControlPointRows(scale, shiftP, shiftQ, 5));
        QCOMPARE(dialog->findChild<QTableWidget*>("points")->rowCount(), 5);
        QCOMPARE(dialog->findChild<QTableWidget*>("residuals")->rowCount(), 5);
        dialog->findChild<QPushButton*>("applyButton")->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);

    auto* line = form->findChild<QLineEdit*>("eHelmert");
    QCOMPARE(!line->isHidden(), scaleAndShift);
    if (!scaleAndShift) {
        // The fixed point of the turn and its azimuth, as typed by hand.
        RotationParameters read;
        const QStringList texts = Fields(*form);
        ReadParameters(read, texts[2].toStdString(), texts[3].toStdString(), texts[4].toStdString(),
                       texts[5].toStdString(), texts[6].toStdString(), '.');
        QVERIFY(std::abs(read.CentreX - 1000) < 1e-3);
        QVERIFY(std::abs(read.CentreY - 2000) < 1e-3);
        QVERIFY(std::abs(read.AzimuthDegrees - 30) < 1e-6);
    } else {
        QVERIFY2(line->text().startsWith(QStringLiteral("縮尺 ")), qPrintable(line->text()));
        QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-window-scale-shift.png")));
    }

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(boxes.shown.isEmpty());
    QVERIFY(!form->isVisible());
    QCOMPARE(ReadBytes(Path("out.mif")), converted);
    QCOMPARE(LoadScaleAndShift(SettingsPath(), '.').has_value(), scaleAndShift);

    // The batch run applies what Execute saved.
    QVERIFY(QFile::remove(Path("out.mif")));
    auto batch = MakeForm(true);
    ShowAndActivate(*batch);
    QTRY_VERIFY(!batch->isVisible());
    QCOMPARE(ReadBytes(Path("out.mif")), converted);

    // Cleared, the scale and shift are gone from the window and the file.
    if (scaleAndShift) {
        auto again = MakeForm();
        ShowAndActivate(*again);
        QVERIFY(!again->findChild<QLineEdit*>("eHelmert")->isHidden());
        QTest::mouseClick(again->findChild<QPushButton*>("Button7"), Qt::LeftButton);
        QVERIFY(again->findChild<QLineEdit*>("eHelmert")->isHidden());
        QTest::mouseClick(again->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(!LoadScaleAndShift(SettingsPath(), '.'));
    }
}

void MainFormTest::controlPointDialogMarksFlaggedAndBadRows() {
    MessageBoxCatcher boxes;
    ControlPointDialog dialog({});
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* residuals = dialog.findChild<QTableWidget*>("residuals");
    auto* apply = dialog.findChild<QPushButton*>("applyButton");
    auto* summary = dialog.findChild<QLabel*>("summary");
    QVERIFY(!apply->isEnabled());

    dialog.PasteText(ControlPointRows(1, 0, 0, 10, 6));
    QCOMPARE(points->rowCount(), 10);
    // Survey names: 旧X holds the second number of the pair, 旧Y the first.
    QCOMPARE(points->horizontalHeaderItem(1)->text(), QStringLiteral("旧X"));
    QCOMPARE(points->item(0, 1)->text(), QStringLiteral("697"));
    QCOMPARE(points->item(0, 2)->text(), QStringLiteral("1500"));
    QCOMPARE(residuals->rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(residuals->item(row, 7)->text(), row == 6 ? QStringLiteral("要確認") : QString());
    }
    QVERIFY(apply->isEnabled());
    // The picture of the dialog, for a person to look at.
    QVERIFY(dialog.grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-control-points.png")));

    // Editing a row refits at once; a bad cell says where it is.
    points->item(1, 2)->setText(QStringLiteral("x"));
    QCOMPARE(summary->text(), QStringLiteral("行 2: 'x' は浮動小数点数ではありません"));
    QCOMPARE(residuals->rowCount(), 0);
    QVERIFY(!apply->isEnabled());
    points->removeRow(1);
    QCOMPARE(residuals->rowCount(), 9);
    QCOMPARE(residuals->item(5, 7)->text(), QStringLiteral("要確認"));

    // A pasted line that is not a control point adds nothing and says why.
    dialog.PasteText(QStringLiteral("K99\t1\t2\n"));
    QCOMPARE(points->rowCount(), 9);
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("貼り付け:1: 項目が足りません")),
             qPrintable(boxes.shown[0].text));
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
