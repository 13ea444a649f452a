/*
 * Tests MainForm inside this process, together with its helper functions and ControlPointDialog.
 * Each test builds its form through MakeForm, whose setup replaces the settings path, the file
 * choosers, the converter and the batch-warning sink with test versions. The test then drives the
 * form with QTest clicks and keys and checks the fields, the boxes a MessageBoxCatcher recorded,
 * the output files and the settings file in a temporary folder that init creates for each test. A
 * modal dialog does not let its opening call return until it closes, so tests answer one either
 * from a zero-delay QTimer set before the click or from DialogAnswerer's application-wide event
 * filter. Conversions run on a worker thread, so checks that follow a run wait with QTRY_ macros.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QTableWidget>
#include <QTimer>
#include <QCheckBox>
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
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "control_point_dialog.h"
#include "main_form.h"
#include "program.h"
#include "run_progress_dialog.h"
#include "settings_file.h"
#include "transforms/rotation.h"
#include "ui_test_support.h"
#include "window_placement.h"

using namespace helmert;
using namespace helmert::test;

namespace {

// This order matches GoodFields and the arguments of SettingsFileBytes; Fields and SetGoodFields
// index by it, and the number-field test adds 2 to skip the two names.
const QStringList kFieldNames = {"inName", "outName", "eX", "eY", "eDo", "eFun", "eByo"};

// A file chooser that answers from a script and remembers what it was asked.
struct ScriptedChooser {
    // One record per dialog asked for: its kind and the name it would start at.
    struct Call {
        FileDialogKind kind;
        QString startName;
    };
    // Used from the front, one per dialog; nullopt answers as a dialog in which nothing was
    // chosen.
    std::vector<std::optional<QString>> answers;
    std::vector<Call> calls;

    // The returned function captures this, so the ScriptedChooser must outlive the form using it;
    // each test declares it before the form, so it is destroyed after the form. Every call takes
    // the next answer, so the script needs one answer per dialog, in order.
    FileChooser Chooser() {
        return [this](QWidget*, FileDialogKind kind, const QString& startName) {
            calls.push_back({kind, startName});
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
    // Installed on qApp, so the filter sees the Show event of every file dialog, including one
    // created inside a function under test.
    explicit DialogAnswerer(std::function<void(QFileDialog&)> answer) : m_answer(std::move(answer)) {
        qApp->installEventFilter(this);
    }
    // Removing the filter ends the answering, so each answerer acts only within its own scope.
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

protected:
    // Returns false every time, so the Show event still reaches the dialog. The answer is queued
    // and runs from the event loop the dialog's exec has started.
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

// MainForm checks built in this process; each test gets its own temporary folder and settings path
// from init.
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
    void checkBoxesAreRememberedAndUsed();
    void batchRunOnlyWithExactFirstArgument_data();
    void batchRunOnlyWithExactFirstArgument();
    void failedBatchRunIsShownOnceAndWindowStays();
    void refusedSettingsFileIsShownAndStopsTheBatchRun();
    void earlierMidThatStaysIsWarnedAbout();
    void messageGetsFullStopUnlessEndingLow_data();
    void messageGetsFullStopUnlessEndingLow();
    void titleComesFromExecutableName_data();
    void titleComesFromExecutableName();
    void mapNamedOnCommandLineFillsInputField_data();
    void mapNamedOnCommandLineFillsInputField();
    void windowShowsEveryCaptionInJapanese();
    void qtDialogsSpeakJapanese();
    void fileDialogsTakeAnyNameAndAskNothing_data();
    void fileDialogsTakeAnyNameAndAskNothing();
    void controlPointFitFillsTheFieldsOrKeepsScaleAndShift_data();
    void controlPointFitFillsTheFieldsOrKeepsScaleAndShift();
    void controlPointDialogMarksFlaggedAndBadRows();
    void numberFieldsReadFullWidthForms_data();
    void numberFieldsReadFullWidthForms();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void escapeDoesNothing();
    void slowRunShowsProgressAndCancels_data();
    void slowRunShowsProgressAndCancels();
    void cancelAfterTheLastReadSaysTheMapWasWritten();
    void progressTellsBytesSpeedAndTimeLeft_data();
    void progressTellsBytesSpeedAndTimeLeft();
    void runWithWarningsShowsThemBeforeClosing_data();
    void runWithWarningsShowsThemBeforeClosing();
    void windowStandsWhollyOnAScreen_data();
    void windowStandsWhollyOnAScreen();
    void minimumSizeShowsEveryControl();
    void wideWindowStretchesTheNameFields();
    void closeQuestionHoldsTheRunsOutputs_data();
    void closeQuestionHoldsTheRunsOutputs();
    void pointTableLivesWhileTheProgramRuns();

private:
    // Without a chooser or a converter, the setup keeps its own defaults.
    std::unique_ptr<MainForm> MakeForm(bool batchRun = false, FileChooser chooser = {}, MapConverter convert = {});
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    std::string SettingsPath() const { return m_settingsPath.toStdString(); }
    void WriteGoodMap();
    void SetField(MainForm& form, const QString& name, const QString& text);
    QStringList Fields(MainForm& form);
    // Fields that convert the good map to out.mif and out.mid, in the case the
    // output name gives.
    QStringList GoodFields() const;
    // Fills every field with GoodFields, in kFieldNames order.
    void SetGoodFields(MainForm& form);
    void ShowAndActivate(MainForm& form);
    // The names in the test's folder, temporary files included.
    QStringList Listing() const;

    // Recreated for every test and deleted with its contents in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset by init; a test may redirect it before calling MakeForm, since MakeForm reads it.
    QString m_settingsPath;
    // Filled by the tellBatchWarning sink of every form made by MakeForm, and emptied in cleanup.
    QStringList m_batchWarnings;  // what the forms' batch runs told
};

// Runs once, before any test, so every form and Qt dialog has the Japanese texts loaded.
void MainFormTest::initTestCase() {
    // As the program does at start.
    QVERIFY2(UseJapaneseQtTexts(*qApp), "Qt's Japanese texts are missing (install qt6-translations-l10n)");
}

void MainFormTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsPath = Path("helmert.ini");
}

void MainFormTest::cleanup() {
    m_dir.reset();
    m_batchWarnings.clear();
}

// The same scripted chooser serves both Browse buttons, so a test script covers both fields.
std::unique_ptr<MainForm> MainFormTest::MakeForm(bool batchRun, FileChooser chooser, MapConverter convert) {
    MainFormSetup setup;
    setup.settingsPath = SettingsPath();
    setup.applicationTitle = QStringLiteral("Helmert");
    setup.batchRun = batchRun;
    if (chooser) {
        // The input's Browse asks for maps; the script answers it as an open dialog.
        setup.chooseMaps = [chooser](QWidget* parent, const QString& startName) -> std::optional<QStringList> {
            // The script answers a single name; it is wrapped in a one-element list, and nullopt
            // is passed on unchanged.
            const std::optional<QString> chosen = chooser(parent, FileDialogKind::kOpen, startName);
            if (!chosen) return std::nullopt;
            return QStringList{*chosen};
        };
        // The lambda above has already taken its own copy, so moving chooser here leaves both
        // usable.
        setup.chooseFile = std::move(chooser);
    }
    if (convert) setup.convert = std::move(convert);
    // Captures this, so a form must not outlive the test object; every test destroys its forms
    // first.
    setup.tellBatchWarning = [this](const std::string& warning) { m_batchWarnings << QString::fromStdString(warning); };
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

// A missing edit yields a "<no name>" placeholder, so a comparison fails with readable text and
// does not crash.
QStringList MainFormTest::Fields(MainForm& form) {
    QStringList texts;
    for (const QString& name : kFieldNames) {
        auto* edit = form.findChild<QLineEdit*>(name);
        texts << (edit != nullptr ? edit->text() : QStringLiteral("<no %1>").arg(name));
    }
    return texts;
}

// The good map turned by 30 in eDo about centre X 1000 and centre Y 2000, with 0 in eFun and eByo.
QStringList MainFormTest::GoodFields() const {
    return {Path("town"), Path("out.mif"), "1000", "2000", "30", "0", "0"};
}

void MainFormTest::SetGoodFields(MainForm& form) {
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(form, kFieldNames[i], fields[i]);
}

// Hidden and system entries are included so that temporary files and FIFOs show; sorting by name
// makes comparisons independent of directory order.
QStringList MainFormTest::Listing() const {
    return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
}

// The window is waited on until active, because focus checks and key clicks need the active
// window.
void MainFormTest::ShowAndActivate(MainForm& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Rows include the worked conversions: 0x1E in eFun loads as 30, and 12.5 in eByo is shown as
// 12.50000. In the overflow row, the fields after eY keep their initial texts, which are the
// fields' object names.
void MainFormTest::loadsFieldsFromSettingsFile_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("expectedFields");
    QTest::addColumn<QString>("expectedMessage");

    // Without a settings file the numeric fields start at 0, and eByo at " 0.00000" with a leading
    // space.
    QTest::newRow("no settings file")
        << QByteArray() << QStringList{"", "", "0", "0", "0", "0", " 0.00000"} << QString();
    QTest::newRow("every field")
        << SettingsFileBytes("/maps/town", "/maps/town_rot", "1000", "2000.5", "-10", "0x1E", "12.5")
        << QStringList{"/maps/town", "/maps/town_rot", "1000", "2000.5", "-10", "30", "12.50000"}
        << QString();
    // Saved under a locale whose decimal separator is a comma.
    QTest::newRow("numbers written with a comma")
        << SettingsFileBytes("/maps/town", "/maps/town_rot", "1000,25", "-2000,5", "1", "30", "12,5")
        << QStringList{"/maps/town", "/maps/town_rot", "1000.25", "-2000.5", "1", "30", "12.50000"} << QString();
    // Loading stops at the value out of range; the fields after it keep the
    // texts they had before loading.
    QTest::newRow("centre Y beyond the largest double")
        << SettingsFileBytes("/maps/town", "/maps/town_rot", "1000", "1E400", "-10", "30", "12.5")
        << QStringList{"/maps/town", "/maps/town_rot", "1000", "eY", "eDo", "eFun", "eByo"}
        << QStringLiteral("浮動小数点数のオーバーフロー.");
}

// A form reports a bad settings file while it is built, before anything is shown.
void MainFormTest::loadsFieldsFromSettingsFile() {
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, expectedFields);
    QFETCH(QString, expectedMessage);
    // The first row writes no file at all.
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
        // The box comes up while the window is still hidden.
        QVERIFY(!boxes.shown[0].windowVisible);
    }
    // The window opens either way, with the keyboard in the input name, and
    // each field shows its start.
    ShowAndActivate(*form);
    // Focus is checked only after activation, because an inactive window has no focus widget.
    QCOMPARE(QApplication::focusWidget(), form->findChild<QLineEdit*>("inName"));
    // A cursor at 0 keeps the beginning of a long name in view.
    for (const QString& name : kFieldNames) QCOMPARE(form->findChild<QLineEdit*>(name)->cursorPosition(), 0);
}

void MainFormTest::executeConvertsSavesAndCloses() {
    WriteGoodMap();
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    ShowAndActivate(*form);

    // Button1 is the Execute button.
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    // The run ends on a worker thread, so the hidden window is waited for.
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.mif")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("out.mid")), kPointMid);
    FieldTexts saved;
    // The decimal separator passed here is '.', the form in which Execute saves numbers.
    LoadSettings(SettingsPath(), saved, '.');
    // Saving rewrites eByo in its formatted form: 0 is stored as " 0.00000".
    QCOMPARE(QStringList({QString::fromStdString(saved.inName), QString::fromStdString(saved.outName),
                          QString::fromStdString(saved.eX), QString::fromStdString(saved.eY),
                          QString::fromStdString(saved.eDo), QString::fromStdString(saved.eFun),
                          QString::fromStdString(saved.eByo)}),
             QStringList({Path("town"), Path("out.mif"), "1000", "2000", "30", "0", " 0.00000"}));
}

void MainFormTest::failedExecuteShowsMessageAndKeepsWindow_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("laterField");  // a second bad field, after the first
    QTest::addColumn<bool>("settingsWritable");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<bool>("saved");  // whether the settings file holds the new fields

    // Rows with saved false fail while the fields are being read, before anything is saved; rows
    // with saved true fail later, after saving, when the map itself is read.
    QTest::newRow("empty degrees") << "eDo" << "" << "" << true << "'' は整数ではありません." << false;
    QTest::newRow("letters in centre X, seconds bad too")
        << "eX" << "abc" << "eByo" << true << "'abc' は浮動小数点数ではありません." << false;
    QTest::newRow("comma in seconds") << "eByo" << "12,5" << "" << true << "'12,5' は浮動小数点数ではありません." << false;
    QTest::newRow("output name the settings cannot hold, degrees bad too")
        << "outName" << "<dir>/caf\u00E9" << "eDo" << true
        << "出力ファイル名 '<dir>/caf\u00E9' には設定ファイルに保存できない文字があります." << false;
    // The settings are saved before the map is opened, so a missing map still leaves the new
    // fields in the file.
    QTest::newRow("no input map") << "inName" << "<dir>/nowhere" << "" << true << "ファイルが見つかりません." << true;
    // A failure in the map's text names the file and the line below.
    QTest::newRow("bad number in the map") << "inName" << "<dir>/bad" << "" << true
                                           << "'X' は浮動小数点数ではありません.\n<dir>/bad.MIF の 3 行目" << true;
    // Shown as it is, not as markup.
    QTest::newRow("markup in a name")
        << "outName" << "<b>\u00E9</b>" << "" << true
        << "出力ファイル名 '<b>\u00E9</b>' には設定ファイルに保存できない文字があります." << false;
    // The settings file stands below a plain file, so it can never be written.
    QTest::newRow("settings not writable") << QString() << QString() << "" << false
                                           << "<dir>/plain/helmert.ini に書き込めません." << false;
}

void MainFormTest::failedExecuteShowsMessageAndKeepsWindow() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, laterField);
    QFETCH(bool, settingsWritable);
    QFETCH(QString, expectedMessage);
    QFETCH(bool, saved);
    // "<dir>" in a row stands for the test's folder in both the typed text and the expected
    // message.
    text.replace("<dir>", m_dir->path());
    expectedMessage.replace("<dir>", m_dir->path());
    WriteGoodMap();
    QVERIFY(WriteBytes(Path("bad.MIF"), "Data\r\nPoint 1 2\r\nPoint 3 x\r\n"));
    if (!settingsWritable) {
        QVERIFY(WriteBytes(Path("plain"), "not a folder"));
        // Redirected before MakeForm, so the form uses the path under a plain file.
        m_settingsPath = Path("plain/helmert.ini");
    }
    // The old contents make a save detectable: any write changes these bytes.
    const QByteArray oldSettings = SettingsFileBytes("/maps/old", "/maps/old_rot", "1", "2", "3", "4", "5");
    if (settingsWritable) QVERIFY(WriteBytes(m_settingsPath, oldSettings));
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    if (!field.isEmpty()) SetField(*form, field, text);
    if (!laterField.isEmpty()) SetField(*form, laterField, "bad");
    // Taken after the bad texts are set, so the check below shows that a failed Execute changes no
    // field.
    const QStringList before = Fields(*form);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    // The box may come only after the worker thread has finished, so its count is waited for.
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, expectedMessage);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
    // Only an OK button, and plain text format, so markup in a name is shown as typed.
    QCOMPARE(boxes.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes.shown[0].format, Qt::PlainText);
    QVERIFY(form->isVisible());
    QCOMPARE(Fields(*form), before);
    QVERIFY(!QFileInfo::exists(Path("out.mif")));
    QVERIFY(!QFileInfo::exists(Path("out.mid")));
    if (settingsWritable) {
        // Nothing is half-saved: either all seven fields or none.
        QCOMPARE(ReadBytes(m_settingsPath) == oldSettings, !saved);
    }
    // The settings row sets no field, so only rows that failed on a field check its focus and
    // selection.
    if (!saved && !field.isEmpty()) {
        // The first failing field is ready to be typed over.
        auto* edit = form->findChild<QLineEdit*>(field);
        // Selecting all of the text lets the next keystroke replace the bad value.
        QCOMPARE(form->focusWidget(), edit);
        QCOMPARE(edit->selectedText(), edit->text());
    }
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
        // close returns true only when the form accepts closing.
        QVERIFY(form->close());
    } else {
        // Button2 is the Close button.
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
    // The three clicks below are answered in turn with cancel, a name, cancel.
    chooser.answers = {std::nullopt, QStringLiteral("/maps/中央/town.mif"), std::nullopt};
    auto form = MakeForm(false, chooser.Chooser());
    SetField(*form, field, "typed");
    const QStringList untouched = Fields(*form);
    ShowAndActivate(*form);
    auto* edit = form->findChild<QLineEdit*>(field);
    auto* browse = form->findChild<QPushButton*>(button);

    QTest::mouseClick(browse, Qt::LeftButton);
    // A cancelled dialog leaves every field as it was.
    QCOMPARE(Fields(*form), untouched);
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/maps/中央/town.mif"));
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/maps/中央/town.mif"));

    // Each dialog starts at the name in its field, or with an empty field at
    // the name last chosen in it.
    edit->clear();
    // One more answer for the fourth click, since each click uses one.
    chooser.answers.push_back(std::nullopt);
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(chooser.calls.size(), size_t{4});
    QCOMPARE(chooser.calls[0].kind, kind);
    // A relative name in the field is made absolute against the current folder before the dialog
    // starts there.
    QCOMPARE(chooser.calls[0].startName, QDir::current().absoluteFilePath("typed"));
    QCOMPARE(chooser.calls[1].startName, QDir::current().absoluteFilePath("typed"));
    QCOMPARE(chooser.calls[2].startName, QStringLiteral("/maps/中央/town.mif"));
    QCOMPARE(chooser.calls[3].startName, QStringLiteral("/maps/中央/town.mif"));
    QVERIFY(form->isVisible());
}

// The two check boxes: where they stand, saved by Execute, loaded at start
// and used by the batch run, which saves nothing.
void MainFormTest::checkBoxesAreRememberedAndUsed() {
    // A rectangle whose Bounds fit it before turning but not after.
    QVERIFY(WriteBytes(Path("town.MIF"), "CoordSys NonEarth Units \"m\" Bounds (1500, 500) (2500, 1500)\r\n"
                                         "Data\r\nRect 2000 1000 2400 1200\r\n"));
    QVERIFY(WriteBytes(Path("town.MID"), kPointMid));
    // Bounds about the centre turned by 30°, and the rectangle turned whole.
    const QByteArray turned = "CoordSys NonEarth Units \"m\" Bounds (1316.987, 316.987) (2683.013, 1683.013)\r\n"
                              "Data\r\nREGION 1\r\n 4\r\n";
    {
        // The first block is interactive Execute; the form and catcher end with it before the
        // batch part starts.
        MessageBoxCatcher boxes;
        auto form = MakeForm();
        auto* exact = form->findChild<QCheckBox*>("cbExactShapes");
        auto* fit = form->findChild<QCheckBox*>("cbFitBounds");
        QVERIFY(exact != nullptr && fit != nullptr);
        // The two boxes are checked at fixed pixel places in the form.
        QCOMPARE(exact->geometry(), QRect(280, 132, 137, 17));
        QCOMPARE(fit->geometry(), QRect(280, 152, 137, 17));
        QCOMPARE(exact->text(), QStringLiteral("図形も回転(&S)"));
        QCOMPARE(fit->text(), QStringLiteral("Bounds 拡張(&B)"));
        QVERIFY(!exact->isChecked() && !fit->isChecked());  // no settings file: off
        const QStringList fields = GoodFields();
        for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
        ShowAndActivate(*form);
        QTest::mouseClick(exact, Qt::LeftButton);
        QTest::mouseClick(fit, Qt::LeftButton);
        QVERIFY(exact->isChecked() && fit->isChecked());
        // Execute saves both check boxes' states with the fields before converting.
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        // The run goes on a worker thread; the window closes when it is over.
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(ReadBytes(Path("out.mif")).startsWith(turned));
        FieldTexts saved;
        LoadSettings(SettingsPath(), saved, '.');
        QVERIFY(saved.exactShapes && saved.fitBounds);
    }
    // Removing the output lets the second block prove that the batch run writes it again.
    QFile::remove(Path("out.mif"));
    // The snapshot shows afterwards that the batch run saved nothing.
    const QByteArray settings = ReadBytes(m_settingsPath);
    {
        MessageBoxCatcher boxes;
        // A batch form loads the check boxes from the file that the first block saved.
        auto form = MakeForm(true);
        QVERIFY(form->findChild<QCheckBox*>("cbExactShapes")->isChecked());
        QVERIFY(form->findChild<QCheckBox*>("cbFitBounds")->isChecked());
        // A batch form starts its run once it is shown and hides itself when the run ends.
        ShowAndActivate(*form);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(ReadBytes(Path("out.mif")).startsWith(turned));
    }
    QCOMPARE(ReadBytes(m_settingsPath), settings);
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
    // IsBatchRun decides from the whole argument list, program name first, as the rows give it.
    auto form = MakeForm(IsBatchRun(arguments));
    ShowAndActivate(*form);

    if (converts) {
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
        QCOMPARE(ReadBytes(Path("out.MID")), kPointMid);
    } else {
        // Lets any run the form would start begin before the check that nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
        QVERIFY(!QFileInfo::exists(Path("out.MIF")));
    }
    QVERIFY(boxes.shown.isEmpty());
    // A form that never ran reports 0, the same as a successful run.
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(m_settingsPath), settings);
}

void MainFormTest::failedBatchRunIsShownOnceAndWindowStays() {
    // Without a settings file the names are empty, so the input is ".MIF".
    MessageBoxCatcher boxes;
    // The batch run starts on showing and fails because ".MIF" does not exist.
    auto form = MakeForm(true);
    ShowAndActivate(*form);
    QTRY_COMPARE(boxes.shown.size(), 1);
    // The message box gets the full stop that MessageWithFullStop adds to the program's message.
    QCOMPARE(boxes.shown[0].text, QStringLiteral("ファイルが見つかりません."));
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));

    // Activated again (back from the box, or from another program), the
    // window does not run again.
    form->activateWindow();
    // Activating the window again must not restart a batch run that has already run.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCoreApplication::processEvents();
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(form->isVisible());
    // The failed batch leaves exit code 1 until a later run succeeds.
    QCOMPARE(form->exitCode(), 1);
    // A failed batch run creates no settings file.
    QVERIFY(!QFileInfo::exists(m_settingsPath));

    // It then works as in interactive use, and a good Execute ends with 0.
    WriteGoodMap();
    // The form is then used like an interactive window: typed fields and Execute.
    const QStringList fields = GoodFields();
    for (int i = 0; i < kFieldNames.size(); ++i) SetField(*form, kFieldNames[i], fields[i]);
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.mif")), kRotatedPointMif);
}

// A settings file that is not read (here a pipe) is named in a box, the
// window opens with the initial texts, and a batch run does not start.
void MainFormTest::refusedSettingsFileIsShownAndStopsTheBatchRun() {
    WriteGoodMap();
    // A FIFO in place of the settings file; opening it for reading would block, and the form
    // refuses it instead.
    QCOMPARE(mkfifo(m_settingsPath.toLocal8Bit().constData(), 0600), 0);
    MessageBoxCatcher boxes;
    auto form = MakeForm(true);
    // The box comes up during construction, before the window is shown.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, m_settingsPath + QStringLiteral(" は通常のファイルではないため読み込みません."));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
    // The fields keep their initial texts; for outName that is "Edit1".
    QCOMPARE(Fields(*form), QStringList({"inName", "Edit1", "eX", "eY", "eDo", "eFun", "eByo"}));
    ShowAndActivate(*form);
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(form->exitCode(), 1);
    // A batch run with those texts would look for Edit1.MIF; its absence shows that no run began.
    QVERIFY(!QFileInfo::exists(Path("Edit1.MIF")));
}

// A map without a .MID converted over an earlier output keeps the old .MID
// and says in a box that it does not belong to the new .MIF.
void MainFormTest::earlierMidThatStaysIsWarnedAbout() {
    // The map has no .MID, and an earlier out.MID stands at the output.
    QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
    // An earlier out.MID that the run must leave untouched.
    QVERIFY(WriteBytes(Path("out.MID"), "earlier\r\n"));
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(),
                                                         "1000", "2000", "30", "0", "0")));
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    // The box that ends a run with warnings lists them with the objects turned.
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
    // Each warning is a line that starts with the bullet and ends with a newline.
    QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("・入力に .MID がないため、出力の ") + Path("out.MID") +
                                          QStringLiteral(" は以前のまま残り、新しい .MIF とは対応しません\n")),
             qPrintable(boxes.shown[0].text));
    // The warning does not make the run fail.
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("out.MID")), QByteArray("earlier\r\n"));
}

void MainFormTest::messageGetsFullStopUnlessEndingLow_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The Japanese message gets a stop because its last character is far above '.'.
    QTest::newRow("Japanese") << "ファイルが見つかりません" << "ファイルが見つかりません.";
    // ')' is U+0029, below '.' at U+002E, so no stop is added.
    QTest::newRow("closing parenthesis") << "I/O エラー (5)" << "I/O エラー (5)";
    QTest::newRow("full stop") << "done." << "done.";
    QTest::newRow("letter") << "abc" << "abc.";
    // '/' is U+002F, just above '.', so it still gets one.
    QTest::newRow("slash, just above the full stop") << "/tmp/" << "/tmp/.";
    // An empty message stays empty.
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
    // The title is the executable's base name up to its first dot, with a capital first letter and
    // the rest in lower case.
    QTest::newRow("installed") << "/usr/bin/helmert" << "Helmert";
    // "HELMERT.EXE" becomes "Helmert" by this rule.
    QTest::newRow("upper case with extension") << "/opt/HELMERT.EXE" << "Helmert";
    // A dot in a folder name does not count; only the file name is cut.
    QTest::newRow("cut at the first dot") << "/a.b/helmert.1.0" << "Helmert";
}

void MainFormTest::titleComesFromExecutableName() {
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(executable), title);
}

void MainFormTest::mapNamedOnCommandLineFillsInputField_data() {
    QTest::addColumn<QStringList>("arguments");  // as left after Qt's own options
    QTest::addColumn<QString>("inName");         // relative to the current folder, or absolute
    // Rows that name no map keep the input name stored in the settings file.
    const QString stored = QStringLiteral("/maps/town");
    QTest::newRow("no argument") << QStringList{"helmert"} << stored;
    QTest::newRow("a name in the current folder") << QStringList{"helmert", "town.MIF"} << "town.MIF";
    QTest::newRow("a Japanese path, more after it")
        << QStringList{"helmert", "/測量/地図.MIF", "x"} << QStringLiteral("/測量/地図.MIF");
    // An argument that starts with '-' is taken as an option, not a map name.
    QTest::newRow("an option") << QStringList{"helmert", "-M"} << stored;
    QTest::newRow("an empty argument") << QStringList{"helmert", ""} << stored;
}

void MainFormTest::mapNamedOnCommandLineFillsInputField() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, inName);
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes("/maps/town", "/maps/town_rot", "1000", "2000", "30", "0", "0")));
    MainFormSetup setup;
    setup.settingsPath = SettingsPath();
    // The form takes the map name from the setup instead of from the settings file.
    setup.openedMap = MapNameFromArguments(arguments);
    MainForm form(std::move(setup));
    // The map name is made absolute against the current folder and given native separators; the
    // other fields still come from the settings file.
    const QStringList expected{QDir::toNativeSeparators(QDir::current().absoluteFilePath(inName)), "/maps/town_rot",
                               "1000", "2000", "30", "0", " 0.00000"};
    QCOMPARE(Fields(form), expected);
}

// Missing glyphs show as boxes and never fail a text comparison, so this
// checks that the window's font draws every character it shows.
void MainFormTest::windowShowsEveryCaptionInJapanese() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    QCOMPARE(form->windowTitle(), QStringLiteral("ヘルマート変換"));

    // The font actually used may differ from the requested one, so the family comes from
    // QFontInfo.
    const QString family = QFontInfo(form->font()).family();
    QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese),
             qPrintable("no Japanese Gothic font, got " + family + " (install fonts-ipafont-gothic)"));
    QStringList captions{form->windowTitle()};
    for (auto* label : form->findChildren<QLabel*>()) {
        captions << label->text();
        // A label must be at least as large as its whole text needs, measured in the label's own
        // font.
        const QSize text = label->fontMetrics().size(0, label->text());
        QVERIFY2(label->width() >= text.width() && label->height() >= text.height(),
                 qPrintable(label->objectName() + " cuts its text"));
    }
    for (auto* button : form->findChildren<QAbstractButton*>()) {
        captions << button->text();
        // Every button and check box has an access key, and shows it whole.
        QVERIFY2(button->text().contains(QRegularExpression("\\(&[A-Z]\\)")), qPrintable(button->text()));
        // The '&' of an access key is not drawn, so it is removed before the text is measured.
        const int wanted = button->fontMetrics().horizontalAdvance(button->text().remove(u'&'));
        QVERIFY2(button->width() >= wanted, qPrintable(button->objectName() + " cuts its text"));
    }
    // Every control a person uses tells what it is for.
    for (auto* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Labels and group boxes only describe other controls, and hidden controls are out of
        // sight, so none of them needs a tool tip.
        if (qobject_cast<QLabel*>(child) || qobject_cast<QGroupBox*>(child) || child->isHidden()) continue;
        QVERIFY2(!child->toolTip().isEmpty(), qPrintable(child->objectName()));
    }
    // These three fields are checked by name in any case.
    for (const QString& name : QStringList{"eDo", "eFun", "eByo"}) {
        QVERIFY2(!form->findChild<QLineEdit*>(name)->toolTip().isEmpty(), qPrintable(name));
    }
    for (auto* box : form->findChildren<QGroupBox*>()) captions << box->title();
    for (const QString& caption : captions) {
        // toUcs4 gives whole code points, so a character outside the Basic Multilingual Plane is
        // checked as one character, not as two surrogate halves.
        const QRawFont raw = QRawFont::fromFont(form->font(), QFontDatabase::Japanese);
        for (const char32_t c : caption.toUcs4()) {
            QVERIFY2(raw.supportsCharacter(c), qPrintable(family + " lacks a glyph of " + caption));
        }
    }

    // Tab walks the fields and buttons in the order of the form.
    QStringList order;
    // The walk starts at inName and stops when the focus chain returns to it.
    QWidget* widget = form->findChild<QLineEdit*>("inName");
    do {
        order << widget->objectName();
        do {
            // Widgets that Tab cannot reach, and the window itself, are skipped.
            widget = widget->nextInFocusChain();
        } while (!(widget->focusPolicy() & Qt::TabFocus) || widget->isWindow());
    } while (widget->objectName() != QLatin1String("inName"));
    // Button6 to Button7 follow the number fields, and eHelmert comes between them even though it
    // is hidden until a fit is applied.
    QCOMPARE(order, QStringList({"inName", "Button1", "outName", "Button2", "Button3", "Button4", "eX",
                                 "eY", "eDo", "eFun", "eByo", "cbExactShapes", "cbFitBounds", "Button5",
                                 "Button6", "eHelmert", "Button7"}));

    // The picture of the window, for a person to look at.
    QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-window.png")));
}

void MainFormTest::qtDialogsSpeakJapanese() {
    // Qt's own buttons; their texts come from the translations that initTestCase loaded.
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
    // The save row picks an existing file, and no question about replacing it may open.
    QTest::newRow("save") << FileDialogKind::kSave << "名前を付けて保存" << "maps/town.MIF";
}

void MainFormTest::fileDialogsTakeAnyNameAndAskNothing() {
    QFETCH(FileDialogKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, choice);
    QVERIFY(QDir().mkpath(Path("maps")));
    QVERIFY(WriteBytes(Path("maps/town.MIF"), kPointMif));
    const QString startFolder = QDir::currentPath();
    // Choosing a file changes the current folder, so the guard restores it for later tests even if
    // a check fails.
    auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(startFolder); });

    QString shownTitle;
    QStringList shownSelection;
    QStringList shownFilters;
    QString shownFilter;
    QString shownFolder;
    MessageBoxCatcher boxes;
    std::optional<QString> chosen;
    {
        // The answerer records what the dialog showed and then answers; its block ends before
        // ChooseFileInDialog's result is checked.
        DialogAnswerer answerer([&](QFileDialog& dialog) {
            shownTitle = dialog.windowTitle();
            shownSelection = dialog.selectedFiles();
            shownFilters = dialog.nameFilters();
            shownFilter = dialog.selectedNameFilter();
            shownFolder = dialog.directory().absolutePath();
            dialog.selectFile(Path(choice));
            static_cast<QDialog&>(dialog).accept();
            // If the dialog refused the name it stays open, and rejecting it returns nullopt, so
            // the comparison below fails instead of hanging.
            if (dialog.isVisible()) dialog.reject();  // it refused the name
        });
        // The start name is a .MID that does not exist, yet the dialog selects it as given.
        chosen = ChooseFileInDialog(nullptr, kind, Path("maps/town.MID"));
    }

    QCOMPARE(shownTitle, title);
    QCOMPARE(shownSelection, QStringList{Path("maps/town.MID")});
    QCOMPARE(shownFilters, QStringList({"MIF ファイル (*.mif *.MIF)", "すべてのファイル (*)"}));
    QCOMPARE(shownFilter, QStringLiteral("MIF ファイル (*.mif *.MIF)"));
    QCOMPARE(shownFolder, Path("maps"));
    QCOMPARE(chosen, std::optional<QString>(Path(choice)));
    QVERIFY(boxes.shown.isEmpty());
    // Relative names now resolve in the chosen file's folder.
    QCOMPARE(QDir::currentPath(), Path("maps"));

    // Lives to the end of the test, so the second call is cancelled and must return nullopt.
    DialogAnswerer canceller([](QFileDialog& dialog) { dialog.reject(); });
    QCOMPARE(ChooseFileInDialog(nullptr, kind, Path(choice)), std::nullopt);
}

// Control points, tab-separated as a spreadsheet gives them, for the turn by
// 30 degrees about centre X 1000, centre Y 2000, then scaled about it and
// shifted; `blunder` moves one target by 0.3 in its first number.
QString ControlPointRows(double scale, double shiftP, double shiftQ, int count, int blunder = -1) {
    // The points are turned with the same parameters as GoodFields, then scaled about (2000, 1000)
    // and shifted.
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    QString text = QStringLiteral("点名\t旧Y\t旧X\t新Y\t新X\n");
    for (int i = 0; i < count; ++i) {
        // The points are spread over 1500 to 2499 and 600 to 1599; for i = 0 they are 1500 and
        // 697, which the point table check later relies on.
        const double p = 1500 + (i * 379) % 1000, q = 600 + (i * 613 + 97) % 1000;
        // Returns the turned pair in the same order as p and q.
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
    // Model index 0 is the rigid turn: a fit to unscaled points gives back the typed parameters
    // and the same output as GoodFields.
    QTest::newRow("rigid turn about a point") << 0 << 1.0 << kRotatedPointMif << false;
    // Model index 1 is the similarity fit, checked with scale 2 and a shift of 10 and -5.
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
    // eHelmert stays hidden until a fit with scale and shift is applied.
    QVERIFY(form->findChild<QLineEdit*>("eHelmert")->isHidden());

    auto* button = form->findChild<QPushButton*>("Button6");
    QCOMPARE(button->text(), QStringLiteral("基準点(&G)…"));
    QCOMPARE(button->geometry().right(), 416);
    QCOMPARE(button->geometry().top(), 176);
    const double shiftP = scaleAndShift ? 10 : 0, shiftQ = scaleAndShift ? -5 : 0;
    QString summary;
    // The click below opens the dialog modally and returns only once it closes, so the timer
    // queued here fills and applies the dialog from inside its loop.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = form->findChild<ControlPointDialog*>();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        dialog->findChild<QComboBox*>("model")->setCurrentIndex(model);
        // Five points paste as five rows, and each row gets a residual row.
        dialog->PasteText(ControlPointRows(scale, shiftP, shiftQ, 5));
        QCOMPARE(dialog->findChild<QTableWidget*>("points")->rowCount(), 5);
        QCOMPARE(dialog->findChild<QTableWidget*>("residuals")->rowCount(), 5);
        summary = dialog->findChild<QLabel*>("summary")->text();
        // Apply closes the dialog and lets the click below return.
        dialog->findChild<QPushButton*>("applyButton")->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);

    auto* line = form->findChild<QLineEdit*>("eHelmert");
    // Only the similarity fit shows the line with the scale and shift.
    QCOMPARE(!line->isHidden(), scaleAndShift);
    // The applied numbers show their start.
    for (const char* name : {"eX", "eY", "eDo", "eFun", "eByo"}) {
        // Applied values are long, so each field shows its beginning.
        QCOMPARE(form->findChild<QLineEdit*>(name)->cursorPosition(), 0);
    }
    if (scaleAndShift) {
        // The line is never cut: too long for its room it ends in "…", and
        // its tip holds every digit.
        QVERIFY2(line->toolTip().startsWith(QStringLiteral("縮尺 ")) && line->toolTip().contains(QStringLiteral("移動量（重心まわり）")), qPrintable(line->toolTip()));
        // 移動量 is one quantity: the dialog names the shift the line shows.
        const QRegularExpressionMatch shift =
            QRegularExpression(QStringLiteral("移動量（重心まわり） X (\\S+)　Y (\\S+) を加えます")).match(summary);
        // The shift that the dialog's summary names must appear, with full-width Ｘ and Ｙ, in the
        // window's line.
        QVERIFY2(shift.hasMatch(), qPrintable(summary));
        // At 630 pixels the line has room for the whole text, so the shift can be found in it.
        form->resize(630, form->height());
        QVERIFY2(line->text().contains(QStringLiteral("移動量（重心まわり） Ｘ %1　Ｙ %2").arg(shift.captured(1), shift.captured(2))),
                 qPrintable(line->text()));
        // At both widths the text fits the line's width, shortened if it must be, with the cursor
        // kept at the start.
        for (const int width : {630, 430}) {
            form->resize(width, form->height());
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->width(), qPrintable(line->text()));
            QCOMPARE(line->cursorPosition(), 0);
        }
    }
    if (!scaleAndShift) {
        // The fixed point of the turn and its azimuth, as typed by hand.
        RotationParameters read;
        const QStringList texts = Fields(*form);
        ReadParameters(read, texts[2].toStdString(), texts[3].toStdString(), texts[4].toStdString(),
                       texts[5].toStdString(), texts[6].toStdString(), '.');
        // The fitted parameters must match the typed ones to within these tolerances.
        QVERIFY(std::abs(read.CentreX - 1000) < 1e-3);
        QVERIFY(std::abs(read.CentreY - 2000) < 1e-3);
        QVERIFY(std::abs(read.AzimuthDegrees - 30) < 1e-6);
    } else {
        QVERIFY2(line->text().startsWith(QStringLiteral("縮尺 ")), qPrintable(line->text()));
        // The line and its button take free room: they cover no other field or button.
        for (QWidget* shown : {static_cast<QWidget*>(line), static_cast<QWidget*>(form->findChild<QPushButton*>("Button7"))}) {
            // Hidden widgets take no room, so they are skipped.
            for (QWidget* other : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == shown || other->isHidden()) continue;
                QVERIFY2(!shown->geometry().intersects(other->geometry()),
                         qPrintable(shown->objectName() + " covers " + other->objectName()));
            }
        }
        QVERIFY(form->grab().save(QStringLiteral(HELMERT_BINARY_DIR "/helmert-window-scale-shift.png")));
    }

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(boxes.shown.isEmpty());
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(ReadBytes(Path("out.mif")), converted);
    // The scale and shift are saved only when the similarity fit was applied.
    QCOMPARE(LoadScaleAndShift(SettingsPath(), '.').has_value(), scaleAndShift);

    // The batch run applies what Execute saved.
    QVERIFY(QFile::remove(Path("out.mif")));
    // A batch form loads the same settings and must give the same bytes.
    auto batch = MakeForm(true);
    ShowAndActivate(*batch);
    QTRY_VERIFY(!batch->isVisible());
    QCOMPARE(ReadBytes(Path("out.mif")), converted);

    // Cleared, the scale and shift are gone from the window and the file.
    if (scaleAndShift) {
        // A new form shows the saved scale and shift again.
        auto again = MakeForm();
        ShowAndActivate(*again);
        QVERIFY(!again->findChild<QLineEdit*>("eHelmert")->isHidden());
        QTest::mouseClick(again->findChild<QPushButton*>("Button7"), Qt::LeftButton);
        QVERIFY(again->findChild<QLineEdit*>("eHelmert")->isHidden());
        // Execute after clearing saves the settings without them.
        QTest::mouseClick(again->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(!LoadScaleAndShift(SettingsPath(), '.'));
    }
}

void MainFormTest::controlPointDialogMarksFlaggedAndBadRows() {
    MessageBoxCatcher boxes;
    // A dialog with no points: nothing to apply.
    ControlPointDialog dialog({});
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* residuals = dialog.findChild<QTableWidget*>("residuals");
    auto* apply = dialog.findChild<QPushButton*>("applyButton");
    auto* summary = dialog.findChild<QLabel*>("summary");
    // With no points there is no fit, so Apply stays disabled.
    QVERIFY(!apply->isEnabled());

    // Ten points with the blunder on index 6; the residual check below must flag that row alone.
    dialog.PasteText(ControlPointRows(1, 0, 0, 10, 6));
    QCOMPARE(points->rowCount(), 10);
    // Survey names: 旧X holds the second number of the pair, 旧Y the first.
    QCOMPARE(points->horizontalHeaderItem(1)->text(), QStringLiteral("旧X"));
    // The table shows the pasted second number, q = 697 for the first point, under 旧X in column 1.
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
    // Row numbers in messages count from 1, so the cell at index 1 is reported as row 2.
    QCOMPARE(summary->text(), QStringLiteral("行 2: 'x' は浮動小数点数ではありません"));
    // A bad cell clears all residuals and disables Apply until the table fits again.
    QCOMPARE(residuals->rowCount(), 0);
    QVERIFY(!apply->isEnabled());
    // Removing the bad row refits the nine that are left, and the blunder moves from index 6 to 5.
    points->removeRow(1);
    QCOMPARE(residuals->rowCount(), 9);
    QCOMPARE(residuals->item(5, 7)->text(), QStringLiteral("要確認"));

    // A pasted line that is short of cells is refused as the command line
    // refuses it, naming the line, and the table stays.
    points->setCurrentCell(-1, -1);
    // This line has three cells where five are needed.
    dialog.PasteText(QStringLiteral("K99\t1\t2\n"));
    // A refused paste opens no box; the dialog keeps the message in Message.
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(points->rowCount(), 9);
    QVERIFY2(dialog.Message().startsWith(QStringLiteral("貼り付けられません。クリップボード:1: 項目が足りません")),
             qPrintable(dialog.Message()));
    // A cell left empty is marked with its message.
    points->item(0, 3)->setText(QString());
    // Column 3 of the first row holds 新X.
    QCOMPARE(summary->text(), QStringLiteral("行 1: 新Xがありません"));
    QCOMPARE(points->item(0, 3)->toolTip(), QStringLiteral("新Xがありません"));
    QVERIFY(!apply->isEnabled());
}

void MainFormTest::numberFieldsReadFullWidthForms_data() {
    QTest::addColumn<QStringList>("typed");  // eX, eY, eDo, eFun, eByo
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QByteArray>("expectedMif");

    // Full-width digits and the full-width full stop are read as their ASCII forms and saved in
    // ASCII.
    QTest::newRow("full-width digits and full stop")
        << QStringList{"１０００", "２０００．０", "３０", "０", "０．０"}
        << QStringList{"1000", "2000", "30", "0", " 0.00000"} << kRotatedPointMif;
    // Full-width plus and minus and the ideographic space are read too; turning by -30 moves one
    // coordinate from 1050 to 950.
    QTest::newRow("full-width minus, plus and ideographic space")
        << QStringList{"＋１０００", "2000", "－３０", "　０", "0"}
        << QStringList{"1000", "2000", "-30", "0", " 0.00000"}
        << QByteArray(kRotatedPointMif).replace("     1050.000", "      950.000");
    // The replacement keeps the 13-character column: five spaces and "1050.000", or six spaces and
    // "950.000".
    QTest::newRow("minus sign") << QStringList{"1000", "2000", "\u2212３０", "0", "0"}
                                << QStringList{"1000", "2000", "-30", "0", " 0.00000"}
                                << QByteArray(kRotatedPointMif).replace("     1050.000", "      950.000");
}

void MainFormTest::numberFieldsReadFullWidthForms() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    QFETCH(QByteArray, expectedMif);
    WriteGoodMap();
    MessageBoxCatcher boxes;
    auto form = MakeForm();
    SetGoodFields(*form);
    // i + 2 skips the two name fields; only the five numbers are typed.
    for (int i = 0; i < typed.size(); ++i) SetField(*form, kFieldNames[i + 2], typed[i]);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    QTRY_VERIFY(!form->isVisible());
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(ReadBytes(Path("out.mif")), expectedMif);
    FieldTexts saved;
    LoadSettings(SettingsPath(), saved, '.');
    QCOMPARE(QStringList({QString::fromStdString(saved.eX), QString::fromStdString(saved.eY),
                          QString::fromStdString(saved.eDo), QString::fromStdString(saved.eFun),
                          QString::fromStdString(saved.eByo)}),
             stored);
}

void MainFormTest::returnPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<int>("dialogs");  // file dialogs asked for

    // Return and the keypad's Enter both press the focused button.
    QTest::newRow("Return on Execute") << "Button1" << int(Qt::Key_Return) << true << true << 0;
    QTest::newRow("Enter on Execute") << "Button1" << int(Qt::Key_Enter) << true << true << 0;
    QTest::newRow("Return on Close") << "Button2" << int(Qt::Key_Return) << true << false << 0;
    // A Browse button asks for one dialog, and the window stays open.
    QTest::newRow("Return on input Browse") << "Button3" << int(Qt::Key_Return) << false << false << 1;
    QTest::newRow("Return on output Browse") << "Button4" << int(Qt::Key_Return) << false << false << 1;
}

void MainFormTest::returnPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(bool, converts);
    QFETCH(int, dialogs);
    WriteGoodMap();
    ScriptedChooser chooser;
    // Enough for the one Browse row; nullopt leaves the field unchanged.
    chooser.answers = {std::nullopt};
    auto form = MakeForm(false, chooser.Chooser());
    SetGoodFields(*form);
    ShowAndActivate(*form);
    auto* pressed = form->findChild<QPushButton*>(button);
    pressed->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), pressed);

    // The key goes to the focused button, not to a default button of the window.
    QTest::keyClick(pressed, Qt::Key(key));

    if (closes) {
        QTRY_VERIFY(!form->isVisible());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
    }
    QCOMPARE(QFileInfo::exists(Path("out.mif")), converts);
    QCOMPARE(int(chooser.calls.size()), dialogs);
}

void MainFormTest::escapeDoesNothing() {
    WriteGoodMap();
    ScriptedChooser chooser;
    MessageBoxCatcher boxes;
    auto form = MakeForm(false, chooser.Chooser());
    SetGoodFields(*form);
    const QStringList before = Fields(*form);
    ShowAndActivate(*form);
    // Escape is sent to a field, both buttons and the last field, and none of these ends or
    // changes anything.
    for (const char* name : {"inName", "Button1", "Button2", "eByo"}) {
        auto* widget = form->findChild<QWidget*>(name);
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Escape);
    }
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    QCOMPARE(Fields(*form), before);
    QVERIFY(boxes.shown.isEmpty());
    QVERIFY(chooser.calls.empty());
    QVERIFY(!QFileInfo::exists(Path("out.mif")));
    // No settings file means nothing was saved.
    QVERIFY(!QFileInfo::exists(m_settingsPath));
}

void MainFormTest::slowRunShowsProgressAndCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("windowCloses");
    // The three rows cancel the run from the button, by Escape, or from the window's close box.
    QTest::newRow("中止") << "button" << false;
    QTest::newRow("Escape in the progress dialog") << "escape" << false;
    // The close-box row asks first, and the window closes after the answer.
    QTest::newRow("close box of the window, answered Yes") << "close box" << true;
}

// The conversion is fed slowly (a pause after every read of the .MIF), so
// that it is still running when the test cancels it.
void MainFormTest::slowRunShowsProgressAndCancels() {
    QFETCH(QString, how);
    QFETCH(bool, windowCloses);
    // A map of many read chunks, and earlier outputs that must survive.
    QByteArray big;
    while (big.size() < 4000000) big += kPointMif;
    // At least 4,000,000 bytes, read in many chunks, so the 100 ms pause after each keeps the run
    // going for a long time.
    QVERIFY(WriteBytes(Path("town.MIF"), big));
    QVERIFY(WriteBytes(Path("town.MID"), kPointMid));
    QVERIFY(WriteBytes(Path("out.mif"), "earlier map"));
    QVERIFY(WriteBytes(Path("out.mid"), "earlier rows"));
    // Wraps the real converter; it runs on the worker thread, so the pauses do not block the
    // window.
    MapConverter slow = [](const ConversionOptions& parameters, const std::string& in, const std::string& out,
                           const ProgressCallback& progress) {
        // Each progress report is delayed before being passed on to the form's callback.
        return ConvertMifMid(parameters, in, out, [&](uint64_t bytesRead) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            progress(bytesRead);
        });
    };
    MessageBoxCatcher boxes;
    auto form = MakeForm(false, {}, slow);
    SetGoodFields(*form);
    const QStringList before = Fields(*form);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    // Not at once: a short run shows no dialog.
    QVERIFY(form->findChild<RunProgressDialog*>() == nullptr);
    // The dialog appears only after a delay, so it is waited for.
    QTRY_VERIFY(form->findChild<RunProgressDialog*>() != nullptr && form->findChild<RunProgressDialog*>()->isVisible());
    auto* dialog = form->findChild<RunProgressDialog*>();
    auto* bar = dialog->findChild<QProgressBar*>("progressBar");
    auto* details = dialog->findChild<QLabel*>("progressDetails");
    auto* cancel = dialog->findChild<QPushButton*>("cancelButton");
    QCOMPARE(cancel->text(), QStringLiteral("中止"));
    // The bar has moved but not reached its end, so the run is mid-way when cancelled.
    QTRY_VERIFY(bar->value() > 0);
    QVERIFY(bar->value() < bar->maximum());
    QTRY_VERIFY(details->text().contains(QStringLiteral("残り約")));
    // The total shows as 4.0 MB because the map has just over 4,000,000 bytes and a MB here is
    // 1,000,000 bytes.
    QVERIFY2(details->text().contains(QStringLiteral(" / 4.0 MB")) && details->text().contains(QStringLiteral("MB/s")),
             qPrintable(details->text()));
    // The window answers, but its controls wait for the run.
    QVERIFY(!form->findChild<QPushButton*>("Button1")->isEnabled());

    if (how == QLatin1String("button")) {
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        // close returns false and asks; MessageBoxCatcher records the question, and the row
        // expects the window to close after it.
        QVERIFY(!form->close());  // asks first
    }

    // After any of the three cancels, the earlier outputs must still be in place.
    if (windowCloses) {
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Question);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("変換を中止して終了しますか?"));
    } else {
        // Cancelling from the dialog removes the dialog and gives control back to the window.
        QTRY_VERIFY(form->findChild<RunProgressDialog*>() == nullptr);
        QVERIFY(form->isVisible());
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(Fields(*form), before);
        QVERIFY(form->findChild<QPushButton*>("Button1")->isEnabled());
    }
    QCOMPARE(ReadBytes(Path("out.mif")), QByteArray("earlier map"));
    QCOMPARE(ReadBytes(Path("out.mid")), QByteArray("earlier rows"));
    // The settings were saved before the run; no temporary file is left.
    QCOMPARE(Listing(), QStringList({"helmert.ini", "out.mid", "out.mif", "town.MID", "town.MIF"}));
}

// A 中止 that comes after the .MIF has been read (while the .MID is copied)
// cannot stop the run; the user is told that the outputs were written.
void MainFormTest::cancelAfterTheLastReadSaysTheMapWasWritten() {
    WriteGoodMap();
    // The pause comes after the whole conversion, so the cancel below lands after all the reading
    // is done.
    MapConverter slowEnd = [](const ConversionOptions& parameters, const std::string& in, const std::string& out,
                              const ProgressCallback& progress) {
        // The statistics are kept and returned after the pause, as if the run had just ended.
        const ConversionStats stats = ConvertMifMid(parameters, in, out, progress);
        // 1.5 s leaves time for the dialog to appear and be cancelled while this converter is
        // still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return stats;
    };
    MessageBoxCatcher boxes;
    auto form = MakeForm(false, {}, slowEnd);
    SetGoodFields(*form);
    ShowAndActivate(*form);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(form->findChild<RunProgressDialog*>() != nullptr);
    // By now the converter has finished reading, so the cancel cannot stop it.
    QTest::mouseClick(form->findChild<RunProgressDialog*>()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);

    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
    // The box says the outputs were written, then counts the objects turned: one POINT with one
    // coordinate pair.
    QCOMPARE(boxes.shown[0].text, QStringLiteral("変換しました。次の点を確かめてください。\n\n"
                                                 "・中止する前に変換が終わり、出力ファイルは書き込まれました\n\n"
                                                 "回転したオブジェクト: POINT 1（座標 1 組）"));
    QCOMPARE(ReadBytes(Path("out.mif")), kRotatedPointMif);
}

void MainFormTest::progressTellsBytesSpeedAndTimeLeft_data() {
    QTest::addColumn<qulonglong>("bytesRead");
    QTest::addColumn<qulonglong>("totalBytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // 50 MB in 2 s is 25 MB/s; the 150 MB left take 6 s at that speed.
    QTest::newRow("a quarter in 2 s") << 50000000ull << 200000000ull << 2.0
                                      << "50.0 / 200.0 MB　25.0 MB/s　残り約 6 秒";
    // 1990 MB left at 10 MB/s is 199 s, shown as 3 minutes 19 seconds.
    QTest::newRow("minutes left") << 10000000ull << 2000000000ull << 1.0
                                  << "10.0 / 2000.0 MB　10.0 MB/s　残り約 3 分 19 秒";
    // A total of 0 means the size is unknown: only the bytes read and the speed are shown, with no
    // time left.
    QTest::newRow("size not known") << 1500000ull << 0ull << 1.0 << "1.5 MB　1.5 MB/s";
    // At 0 s nothing has a speed yet; the 1000-byte total rounds to 0.0 MB and no time left is
    // shown.
    QTest::newRow("nothing read yet") << 0ull << 1000ull << 0.0 << "0.0 / 0.0 MB　0.0 MB/s";
}

void MainFormTest::progressTellsBytesSpeedAndTimeLeft() {
    QFETCH(qulonglong, bytesRead);
    QFETCH(qulonglong, totalBytes);
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(ProgressText(bytesRead, totalBytes, seconds), expected);
}

void MainFormTest::runWithWarningsShowsThemBeforeClosing_data() {
    QTest::addColumn<bool>("batchRun");
    QTest::newRow("Execute") << false;
    QTest::newRow("batch run") << true;
}

void MainFormTest::runWithWarningsShowsThemBeforeClosing() {
    QFETCH(bool, batchRun);
    // Turned by 90 degrees, the points leave the Bounds of the map.
    QVERIFY(WriteBytes(Path("town.MIF"), "Version 300\r\nCoordSys NonEarth Units \"m\" Bounds (2050, 900) (3000, 3000)\r\n"
                                         "Columns 1\r\n  name Char(10)\r\nData\r\nPoint 2100 1000\r\nPoint 2200 1000\r\n"
                                         "Pline 2\r\n2100 1000\r\n2200 1100\r\n"));
    // One .MID row for each of the three objects.
    QVERIFY(WriteBytes(Path("town.MID"), "a\r\nb\r\nc\r\n"));
    // With 90 in eDo, every point moves outside the Bounds written above.
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(), "1000",
                                                         "2000", "90", "0", "0")));
    MessageBoxCatcher boxes;
    auto form = MakeForm(batchRun);
    ShowAndActivate(*form);
    if (!batchRun) QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    QTRY_VERIFY(!form->isVisible());
    const QString warning = QStringLiteral(
        "回転後の座標の範囲 (1900.000, 1100.000) (2000.000, 1200.000) が CoordSys の Bounds "
        "(2050.000, 900.000) (3000.000, 3000.000) を超えています。他のプログラムで開く前に Bounds を広げてください");
    // The same warning goes to the box in Execute and to the batch sink in a batch run, never to
    // both.
    if (batchRun) {
        // A batch run never waits for the user: the warning goes to standard
        // error and no box opens.
        QCOMPARE(boxes.shown.size(), 0);
        // The warning reaches the sink exactly as the box would show it, with no prefix.
        QCOMPARE(m_batchWarnings, QStringList{warning});
    } else {
        // Execute never uses the batch sink.
        QCOMPARE(m_batchWarnings, QStringList());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.shown[0].format, Qt::PlainText);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Helmert"));
        // The box comes up while the window is still visible, before it closes.
        QVERIFY(boxes.shown[0].windowVisible);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("変換しました。次の点を確かめてください。\n\n・") + warning +
                                          QStringLiteral("\n\n回転したオブジェクト: POINT 2、PLINE 1（座標 4 組）"));
    }
    // Warnings do not change the exit code.
    QCOMPARE(form->exitCode(), 0);
    // Header lines such as Version 300 are kept at the top of the output.
    QVERIFY(ReadBytes(Path("out.MIF")).startsWith("Version 300"));
}

void MainFormTest::windowStandsWhollyOnAScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    // The form's place (229, 122) with its 430 x 237 client area in a frame.
    const QRect form(229, 122, 446, 277);
    // The frame is 446 x 277 with a 430 x 237 client area, so the border adds 16 to the width and
    // 40 to the height.
    QTest::newRow("fits where it is") << form << QList<QRect>{{0, 0, 1280, 768}} << form;
    // 1280 x 800 at a scale factor of 2, less a panel at the top.
    QTest::newRow("scale 2 on 1280 x 800") << form << QList<QRect>{{0, 16, 640, 384}} << QRect(194, 122, 446, 277);
    // The frame from 1200 to 1646 overlaps the first screen by 80 pixels and the second by 366, so
    // it moves onto the second, to its left edge at 1280.
    QTest::newRow("moves to the screen it overlaps most")
        << QRect(1200, 100, 446, 277) << QList<QRect>{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}}
        << QRect(1280, 100, 446, 277);
    // The first screen is too narrow for 446 pixels, so the frame goes to the second.
    QTest::newRow("onto a screen big enough") << form << QList<QRect>{{0, 0, 400, 300}, {400, 0, 1024, 768}}
                                              << QRect(400, 122, 446, 277);
    // Pushed back to the screen's far corner: 800 - 446 = 354 and 600 - 277 = 323.
    QTest::newRow("off every screen") << QRect(5000, 5000, 446, 277) << QList<QRect>{{0, 0, 800, 600}}
                                      << QRect(354, 323, 446, 277);
    // A frame 700 high cannot fit a 400-high screen, so it is placed at the top left and cut to
    // 400.
    QTest::newRow("grown beyond every screen, top left kept on one")
        << QRect(229, 122, 446, 700) << QList<QRect>{{0, 0, 640, 400}} << QRect(0, 0, 446, 400);
}

void MainFormTest::windowStandsWhollyOnAScreen() {
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    QCOMPARE(PlaceFrameOnScreens(frame, screens), expected);
}

void MainFormTest::minimumSizeShowsEveryControl() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    // Every visible control must fit inside the smallest size the window allows.
    const QRect minimum(QPoint(0, 0), form->minimumSize());
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->isHidden()) continue;
        QVERIFY2(minimum.contains(child->geometry()), qPrintable(child->objectName()));
    }
    // The minimum is the form's own client size, 430 x 237.
    QCOMPARE(form->minimumSize(), QSize(430, 237));
    // Resizing below the minimum is clamped to it.
    form->resize(10, 10);
    QVERIFY(form->width() >= 430 && form->height() >= 237);
}

void MainFormTest::wideWindowStretchesTheNameFields() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    // 200 pixels wider than the form's 430.
    form->resize(630, form->height());
    // The name fields take all of the extra width: 329 + 200 = 529.
    QCOMPARE(form->findChild<QLineEdit*>("inName")->geometry(), QRect(16, 32, 529, 20));
    QCOMPARE(form->findChild<QLineEdit*>("outName")->geometry(), QRect(16, 80, 529, 20));
    // The buttons keep to the right edge (each as wide as its caption needs).
    QCOMPARE(form->findChild<QPushButton*>("Button1")->geometry().right(), 616);
    // The input Browse button ends at 544, the right edge of the 529-pixel field that starts at
    // 16.
    QCOMPARE(form->findChild<QPushButton*>("Button3")->geometry().right(), 544);
    // The number fields keep their width.
    QCOMPARE(form->findChild<QLineEdit*>("eX")->geometry(), QRect(16, 128, 113, 20));
    // And back to the form's own width, not below it.
    form->resize(200, form->height());
    // At the minimum width the name fields are back to 329.
    QCOMPARE(form->findChild<QLineEdit*>("inName")->geometry(), QRect(16, 32, 329, 20));
    QCOMPARE(form->minimumSize(), QSize(430, 237));
}

void MainFormTest::closeQuestionHoldsTheRunsOutputs_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("はい stops the run") << true;
    QTest::newRow("いいえ lets it finish") << false;
}

// While the close box's question is open the run may read on, but it puts no
// output in place; the answer decides.
void MainFormTest::closeQuestionHoldsTheRunsOutputs() {
    QFETCH(bool, stop);
    WriteGoodMap();
    QVERIFY(WriteBytes(Path("out.mif"), "earlier map"));
    MapConverter slowStart = [](const ConversionOptions& parameters, const std::string& in, const std::string& out,
                                const ProgressCallback& progress) {
        // The 800 ms pause before converting keeps the run going until the question box is open.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return ConvertMifMid(parameters, in, out, progress);
    };
    auto form = MakeForm(false, {}, slowStart);
    SetGoodFields(*form);
    ShowAndActivate(*form);
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(form->findChild<RunProgressDialog*>() != nullptr);

    QByteArray outputWhileAsked;
    QString asked;
    // The timer queued here runs inside the question box's loop, which close starts below.
    QTimer::singleShot(0, form.get(), [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        asked = box->text();
        // 1.5 s is longer than the 800 ms pause, so the converter has had time to finish while the
        // question is still open.
        QTest::qWait(1500);  // the converter would have finished by now
        outputWhileAsked = ReadBytes(Path("out.mif"));
        box->button(stop ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // close returns false at once; after the answer, the form closes itself when the run ends or
    // is stopped.
    QVERIFY(!form->close());
    QCOMPARE(asked, QStringLiteral("変換を中止して終了しますか?"));
    QCOMPARE(outputWhileAsked, QByteArray("earlier map"));
    QTRY_VERIFY(!form->isVisible());
    // Yes stops the run and keeps the earlier map; No lets the held output be put in place.
    QCOMPARE(ReadBytes(Path("out.mif")), stop ? QByteArray("earlier map") : kRotatedPointMif);
}

void MainFormTest::pointTableLivesWhileTheProgramRuns() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    auto* button = form->findChild<QPushButton*>("Button6");
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = form->findChild<ControlPointDialog*>();
        dialog->PasteText(ControlPointRows(1, 0, 0, 4));
        // Column 5 holds each point's check box; unchecking it leaves the point out of the fit.
        dialog->findChild<QTableWidget*>("points")->item(2, 5)->setCheckState(Qt::Unchecked);
        // Closing it keeps the table (the question answered はい).
        MessageBoxCatcher boxes;
        // Rejecting with points present asks a question; the catcher's answer lets the dialog
        // close while keeping the table.
        dialog->reject();
        // Exactly one question is asked when the dialog is closed.
        QCOMPARE(boxes.shown.size(), 1);
    });
    // Each click opens the dialog modally; the timer queued before it does the work inside.
    QTest::mouseClick(button, Qt::LeftButton);
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = form->findChild<ControlPointDialog*>();
        auto* points = dialog->findChild<QTableWidget*>("points");
        QCOMPARE(points->rowCount(), 4);
        QCOMPARE(points->item(2, 5)->checkState(), Qt::Unchecked);
        // A point left out of the fit is marked in column 7 of the residuals instead of being
        // flagged.
        QCOMPARE(dialog->findChild<QTableWidget*>("residuals")->item(2, 7)->text(), QStringLiteral("不使用"));
        MessageBoxCatcher boxes;
        dialog->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);

    // Closing the window with those points asks; いいえ keeps it open.
    QString asked;
    QTimer::singleShot(0, form.get(), [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    // With points that were neither saved nor applied, close asks first; the No answer keeps the
    // window open.
    QVERIFY(!form->close());
    QCOMPARE(asked, QStringLiteral("保存も適用もしていない基準点があります。終了しますか？"));
    QVERIFY(form->isVisible());
}

// The forms need a full QApplication, so this uses QTEST_MAIN rather than the GUI-less main of the
// program test.
QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
