#include <QAbstractButton>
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
#include <sys/stat.h>
#include <vector>

#include "main_form.h"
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
    void refusedSettingsFileIsShownAndStopsTheBatchRun();
    void earlierMidThatStaysIsWarnedAbout();
    void messageGetsFullStopUnlessEndingLow_data();
    void messageGetsFullStopUnlessEndingLow();
    void titleComesFromExecutableName_data();
    void titleComesFromExecutableName();
    void windowShowsEveryCaptionInJapanese();
    void qtDialogsSpeakJapanese();
    void fileDialogsTakeAnyNameAndAskNothing_data();
    void fileDialogsTakeAnyNameAndAskNothing();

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

// A settings file that is not read (here a pipe) is named in a box, the
// window opens with the initial texts, and a batch run does not start.
void MainFormTest::refusedSettingsFileIsShownAndStopsTheBatchRun() {
    WriteGoodMap();
    QCOMPARE(mkfifo(m_settingsPath.toLocal8Bit().constData(), 0600), 0);
    MessageBoxCatcher boxes;
    auto form = MakeForm(true);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, m_settingsPath + QStringLiteral(" は通常のファイルではないため読み込みません."));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
    QCOMPARE(Fields(*form), QStringList({"inName", "Edit1", "eX", "eY", "eDo", "eFun", "eByo"}));
    ShowAndActivate(*form);
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(form->exitCode(), 1);
    QVERIFY(!QFileInfo::exists(Path("Edit1.MIF")));
}

// A map without a .MID converted over an earlier output keeps the old .MID
// and says in a box that it does not belong to the new .MIF.
void MainFormTest::earlierMidThatStaysIsWarnedAbout() {
    QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
    QVERIFY(WriteBytes(Path("out.MID"), "earlier\r\n"));
    QVERIFY(WriteBytes(m_settingsPath, SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(),
                                                         "1000", "2000", "30", "0", "0")));
    MessageBoxCatcher boxes;
    auto form = MakeForm(true);
    ShowAndActivate(*form);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.shown[0].text, QStringLiteral("入力に .MID がないため、出力の ") + Path("out.MID") +
                                      QStringLiteral(" は以前のまま残り、新しい .MIF とは対応しません."));
    QCOMPARE(form->exitCode(), 0);
    QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("out.MID")), QByteArray("earlier\r\n"));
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
                                 "eY", "eDo", "eFun", "eByo", "Button5"}));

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

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
