// Many maps from the window: several maps from Browse, maps and folders
// dropped on it, one run for all of them with one progress dialog, the
// failures listed at the end, and the settings file left to the single map.

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <chrono>
#include <memory>
#include <thread>

#include "files/map_runner.h"
#include "main_form.h"
#include "map_set_report.h"
#include "run_progress_dialog.h"
#include "ui_test_support.h"

using namespace helmert;
using namespace helmert::test;

namespace {

// A map whose sixth line holds no number.
const QByteArray kBadMif = "CoordSys NonEarth Units \"m\"\r\nData\r\nPoint 2100 1000\r\nPline 2\r\n1 2\r\nx y\r\n";

// What a report of a set showed.
struct ShownReport {
    QString summary;
    QStringList rows;  // "map|line|message"
};

// Records every report of a set shown while it lives and closes it.
class ReportCatcher : public QObject {
public:
    ReportCatcher() { qApp->installEventFilter(this); }
    ~ReportCatcher() override { qApp->removeEventFilter(this); }

    QList<ShownReport> shown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* dialog = qobject_cast<MapSetReportDialog*>(object);
        if (dialog == nullptr || event->type() != QEvent::Show) return false;
        ShownReport report{dialog->findChild<QLabel*>("reportSummary")->text(), {}};
        const auto* table = dialog->findChild<QTreeWidget*>("reportTable");
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = table->topLevelItem(i);
            report.rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        shown.append(report);
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return false;
    }
};

// Answers every file dialog shown while it lives with `answer`.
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

class MapSetTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedFolderConvertsTheGoodMapsAndListsTheBadOne();
    void browsedMapsGoIntoTheOutputFolder();
    void clashesAreRefusedBeforeAnythingIsWritten_data();
    void clashesAreRefusedBeforeAnythingIsWritten();
    void mapDialogTakesSeveralFiles();
    void cancelStopsTheSetAndSaysWhatIsLeft();
    void reportTellsSharedWarningsOnce();

private:
    std::unique_ptr<MainForm> MakeForm(MapConverter convert = {});
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    void WriteMap(const QString& name, const QByteArray& mif = kPointMif);
    void Drop(MainForm& form, const QStringList& names);
    void ShowAndActivate(MainForm& form);
    QLineEdit* Field(MainForm& form, const char* name) { return form.findChild<QLineEdit*>(name); }
    void Click(MainForm& form, const char* button) {
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_settings;  // the settings file as written before each test
    // The answers of the Browse dialogs, and the kinds asked for.
    std::vector<QStringList> m_mapAnswers;
    std::vector<QString> m_fileAnswers;
    std::vector<FileDialogKind> m_fileKinds;
};

void MapSetTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The last single map, turned by 30 degrees about (1000, 2000).
    m_settings = SettingsFileBytes("/maps/one.MIF", "/maps/one_rot.MIF", "1000", "2000", "30", "0", "0");
    QVERIFY(WriteBytes(Path("helmert.ini"), m_settings));
}

void MapSetTest::cleanup() {
    m_dir.reset();
    m_mapAnswers.clear();
    m_fileAnswers.clear();
    m_fileKinds.clear();
}

std::unique_ptr<MainForm> MapSetTest::MakeForm(MapConverter convert) {
    MainFormSetup setup;
    setup.settingsPath = Path("helmert.ini").toStdString();
    setup.applicationTitle = QStringLiteral("Helmert");
    setup.chooseMaps = [this](QWidget*, const QString&) -> std::optional<QStringList> {
        if (m_mapAnswers.empty()) return std::nullopt;
        const QStringList answer = m_mapAnswers.front();
        m_mapAnswers.erase(m_mapAnswers.begin());
        return answer;
    };
    setup.chooseFile = [this](QWidget*, FileDialogKind kind, const QString&) -> std::optional<QString> {
        m_fileKinds.push_back(kind);
        if (m_fileAnswers.empty()) return std::nullopt;
        const QString answer = m_fileAnswers.front();
        m_fileAnswers.erase(m_fileAnswers.begin());
        return answer;
    };
    if (convert) setup.convert = std::move(convert);
    return std::make_unique<MainForm>(std::move(setup));
}

void MapSetTest::WriteMap(const QString& name, const QByteArray& mif) {
    QVERIFY(QDir().mkpath(QFileInfo(Path(name)).absolutePath()));
    QVERIFY(WriteBytes(Path(name), mif));
    QVERIFY(WriteBytes(Path(name.left(name.size() - 1) + (name.endsWith(u'F') ? u'D' : u'd')), kPointMid));
}

void MapSetTest::Drop(MainForm& form, const QStringList& names) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(name);
    data.setUrls(urls);
    const QPoint centre = form.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QVERIFY(drop.isAccepted());
}

void MapSetTest::ShowAndActivate(MainForm& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// A folder of wards dropped on the window: every good map is written under
// its path in the output folder (the same base name in two wards is no
// clash), the bad map fails alone and is listed with its line, a link loop
// is listed as skipped, the window stays open, and the settings file is as
// it was.
void MapSetTest::droppedFolderConvertsTheGoodMapsAndListsTheBadOne() {
    WriteMap("wards/w1/a.MIF");
    WriteMap("wards/w1/b.mif");
    WriteMap("wards/w2/a.MIF");
    WriteMap("wards/w2/bad.MIF", kBadMif);
    QVERIFY(QFile::link(Path("wards"), Path("wards/w2/loop")));
    auto form = MakeForm();
    ShowAndActivate(*form);
    Drop(*form, {Path("wards")});
    QCOMPARE(Field(*form, "inName")->text(), QStringLiteral("4 個の地図（a.MIF ほか）"));
    QCOMPARE(form->findChild<QLabel*>("Label2")->text(), QStringLiteral("出力フォルダー："));
    // The file name of the single map is no folder: the set asks for one.
    QCOMPARE(Field(*form, "outName")->text(), QString());
    Field(*form, "outName")->setText(Path("out"));

    ReportCatcher reports;
    MessageBoxCatcher boxes;
    Click(*form, "Button1");
    QTRY_COMPARE(reports.shown.size(), 1);
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(reports.shown[0].summary, QStringLiteral("4 個の地図のうち 3 個を変換しました。1 個は変換できませんでした。"
                                                       "飛ばしたフォルダーが 1 個あります。"));
    QCOMPARE(reports.shown[0].rows,
             QStringList({Path("wards/w2/loop") + "||循環するリンクのため飛ばしました",
                          Path("wards/w2/bad.MIF") + "|6|'x' は浮動小数点数ではありません"}));
    for (const char* name : {"out/w1/a.MIF", "out/w1/b.mif", "out/w2/a.MIF"}) {
        QCOMPARE(ReadBytes(Path(name)), kRotatedPointMif);
    }
    QCOMPARE(ReadBytes(Path("out/w1/b.mid")), kPointMid);
    QVERIFY(!QFile::exists(Path("out/w2/bad.MIF")));
    QVERIFY(form->isVisible());
    QCOMPARE(ReadBytes(Path("helmert.ini")), m_settings);
}

// Several maps from Browse: the output must be a folder, its Browse asks for
// one, Execute writes each map there under its own name and closes the
// window as after one map, and the settings file keeps the single map.
// Editing the input field goes back to a single map.
void MapSetTest::browsedMapsGoIntoTheOutputFolder() {
    WriteMap("a/town.MIF");
    WriteMap("b/city.mif");
    auto form = MakeForm();
    Field(*form, "outName")->setText(Path("out.MIF"));
    ShowAndActivate(*form);

    m_mapAnswers = {{Path("a/town.MIF"), Path("b/city.mif"), Path("a/town.MID")}};
    Click(*form, "Button3");
    QCOMPARE(Field(*form, "inName")->text(), QStringLiteral("2 個の地図（town.MIF ほか）"));
    {
        MessageBoxCatcher boxes;
        Click(*form, "Button1");
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("出力先のフォルダーを指定してください."));
    }
    m_fileAnswers = {Path("rotated")};
    Click(*form, "Button4");
    QCOMPARE(m_fileKinds, std::vector<FileDialogKind>{FileDialogKind::kFolder});
    QCOMPARE(Field(*form, "outName")->text(), Path("rotated"));

    Click(*form, "Button1");
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(ReadBytes(Path("rotated/town.MIF")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("rotated/city.mif")), kRotatedPointMif);
    QCOMPARE(ReadBytes(Path("rotated/city.mid")), kPointMid);
    QCOMPARE(ReadBytes(Path("helmert.ini")), m_settings);

    // One map chosen, or the field edited, is a single map again.
    auto again = MakeForm();
    ShowAndActivate(*again);
    m_mapAnswers = {{Path("a/town.MIF"), Path("b/city.mif")}, {Path("b/city.mif")}};
    Click(*again, "Button3");
    QCOMPARE(again->findChild<QLabel*>("Label2")->text(), QStringLiteral("出力フォルダー："));
    Click(*again, "Button3");
    QCOMPARE(Field(*again, "inName")->text(), Path("b/city.mif"));
    QCOMPARE(again->findChild<QLabel*>("Label2")->text(), QStringLiteral("出力ファイル名："));
    Drop(*again, {Path("a"), Path("b")});
    QCOMPARE(Field(*again, "inName")->text(), QStringLiteral("2 個の地図（town.MIF ほか）"));
    QTest::keyClick(Field(*again, "inName"), Qt::Key_End);
    QTest::keyClick(Field(*again, "inName"), Qt::Key_Backspace);
    QCOMPARE(again->findChild<QLabel*>("Label2")->text(), QStringLiteral("出力ファイル名："));
}

void MapSetTest::clashesAreRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    QTest::newRow("one base name in two folders")
        << QStringList{"a/town.MIF", "b/town.MIF"} << "out"
        << "「%1/a/town.MIF」と「%1/b/town.MIF」がどちらも %1/out/town.MIF を書くため、変換できません.";
    QTest::newRow("the output folder is the maps' own")
        << QStringList{"a/town.MIF", "a/city.mif"} << "a"
        << "「%1/a/town.MIF」の出力 %1/a/town.MIF はその入力と同じファイルのため、変換できません.";
    QTest::newRow("a map written over another's input")
        << QStringList{"a/town.MIF", "b/town.MIF"} << "b"
        << "「%1/a/town.MIF」の出力 %1/b/town.MIF は「%1/b/town.MIF」の入力のため、変換できません.";
    QTest::newRow("the output is a file")
        << QStringList{"a/town.MIF", "a/city.mif"} << "a/town.MIF"
        << "出力先「%1/a/town.MIF」はフォルダーではありません.";
}

void MapSetTest::clashesAreRefusedBeforeAnythingIsWritten() {
    QFETCH(QStringList, maps);
    QFETCH(QString, output);
    QFETCH(QString, message);
    WriteMap("a/town.MIF");
    WriteMap("a/city.mif");
    WriteMap("b/town.MIF");
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    auto form = MakeForm();
    ShowAndActivate(*form);
    QStringList paths;
    for (const QString& map : maps) paths << Path(map);
    m_mapAnswers = {paths};
    Click(*form, "Button3");
    Field(*form, "outName")->setText(Path(output));

    MessageBoxCatcher boxes;
    Click(*form, "Button1");
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, message.arg(m_dir->path()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(ReadBytes(Path("a/town.MIF")), kPointMif);
    QCOMPARE(ReadBytes(Path("b/town.MIF")), kPointMif);
    QVERIFY(form->isVisible());
}

// The platform's open dialog takes several files at once.
void MapSetTest::mapDialogTakesSeveralFiles() {
    WriteMap("maps/town.MIF");
    WriteMap("maps/city.mif");
    const QString startFolder = QDir::currentPath();
    std::optional<QStringList> chosen;
    {
        DialogAnswerer answerer([](QFileDialog& dialog) {
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText("\"town.MIF\" \"city.mif\"");
            static_cast<QDialog&>(dialog).accept();
            if (dialog.isVisible()) dialog.reject();  // it refused the names
        });
        chosen = ChooseMapsInDialog(nullptr, Path("maps/town.MIF"));
    }
    QDir::setCurrent(startFolder);
    QCOMPARE(chosen, std::optional<QStringList>({Path("maps/town.MIF"), Path("maps/city.mif")}));
}

// 中止 in the progress dialog of a set: no further map starts, the maps
// under way stop without touching their outputs, and a box says how many
// were left; the window stays open.
void MapSetTest::cancelStopsTheSetAndSaysWhatIsLeft() {
    for (const char* name : {"maps/a.MIF", "maps/b.MIF", "maps/c.MIF", "maps/d.MIF"}) WriteMap(name);
    QVERIFY(QDir().mkpath(Path("out")));
    QVERIFY(WriteBytes(Path("out/a.MIF"), "earlier map"));
    // Each map waits a long while before it reads, asking at each report
    // whether to stop.
    MapConverter slow = [](const ConversionOptions& parameters, const std::string& in, const std::string& out,
                           const ProgressCallback& progress) {
        for (int i = 0; i < 200; ++i) {
            progress(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ConvertMifMid(parameters, in, out, progress);
    };
    auto form = MakeForm(slow);
    ShowAndActivate(*form);
    Drop(*form, {Path("maps")});
    Field(*form, "outName")->setText(Path("out"));
    Click(*form, "Button1");

    QTRY_VERIFY(form->findChild<RunProgressDialog*>() != nullptr && form->findChild<RunProgressDialog*>()->isVisible());
    auto* dialog = form->findChild<RunProgressDialog*>();
    QCOMPARE(dialog->findChild<QLabel*>("progressName")->text(), QStringLiteral("変換しています: 0 / 4 個の地図"));
    QVERIFY(!form->findChild<QPushButton*>("Button1")->isEnabled());
    MessageBoxCatcher boxes;
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text,
             QStringLiteral("4 個の地図のうち 0 個を変換しました。中止したため 4 個は変換していません（出力は元のままです）。"));
    QTRY_VERIFY(form->findChild<RunProgressDialog*>() == nullptr);
    QVERIFY(form->isVisible());
    QVERIFY(form->findChild<QPushButton*>("Button1")->isEnabled());
    QCOMPARE(ReadBytes(Path("out/a.MIF")), QByteArray("earlier map"));
    QCOMPARE(QDir(Path("out")).entryList(QDir::Files), QStringList{"a.MIF"});
    QCOMPARE(ReadBytes(Path("helmert.ini")), m_settings);
}

// A warning that thousands of maps of an archive share is one line with the
// count, so that a failure or the warning of one map is not lost among them;
// a warning of one map names it.
void MapSetTest::reportTellsSharedWarningsOnce() {
    std::vector<MapJob> jobs;
    std::vector<MapResult> results;
    auto add = [&](const char* name, bool dataLine, uint64_t upright, std::vector<std::string> own = {}) {
        jobs.push_back({name, std::string("/out/") + name});
        MapResult result;
        result.outcome = MapResult::Outcome::kConverted;
        result.inMif = std::string("/in/") + name;
        result.stats.dataLine = dataLine;
        result.stats.uprightShapes = upright;
        result.stats.warnings = std::move(own);
        results.push_back(result);
    };
    add("a.MIF", true, 2);
    add("b.MIF", true, 5, {"earlier .MID left"});
    add("c.MIF", false, 0);
    add("d.MIF", true, 0);
    const std::vector<MapSetReportRow> rows = MapSetReportRows(jobs, results, {});
    QStringList shown;
    for (const MapSetReportRow& row : rows) shown << row.map + u'|' + row.message + (row.failure ? "" : " (warning)");
    QCOMPARE(shown, QStringList({
                        "/in/c.MIF|警告: Data 行がないため、このファイルには地図のオブジェクトがありません (warning)",
                        "2 個の地図|警告: RECT・ROUNDRECT・ELLIPSE・ARC・TEXT の 7 個の図形は角だけを回したため直立"
                        "したままです。「図形も回転」で地図とともに回転します (warning)",
                        "/in/b.MIF|警告: earlier .MID left (warning)",
                    }));
}

QTEST_MAIN(MapSetTest)
#include "map_set_test.moc"
