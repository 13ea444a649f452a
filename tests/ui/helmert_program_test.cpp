#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ui_test_support.h"

using namespace helmert::test;

// Runs a copy of the helmert executable in a folder of its own, so that its
// settings file beside it is the test's and never a user's.
class HelmertProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runEndsWithItsStatus_data();
    void runEndsWithItsStatus();
    void batchWithoutDisplayTellsWarningsOnStderr();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void HelmertProgramTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::copy(QStringLiteral(HELMERT_PATH), Path("helmert")));
    QVERIFY(QDir().mkpath(Path("config")));
    QVERIFY(QDir().mkpath(Path("runtime")));
    QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void HelmertProgramTest::cleanup() { m_dir.reset(); }

void HelmertProgramTest::runEndsWithItsStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // empty: no display at all, or only `display`
    QTest::addColumn<QString>("display");   // DISPLAY, empty for none
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<bool>("withMap");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedError");  // one line on stderr; "*" for any
    QTest::addColumn<bool>("converts");

    // An X display that no server answers.
    const QString nowhere = QStringLiteral(":4093");

    QTest::newRow("batch on a window") << QStringList{"-M"} << "offscreen" << "" << true << true << 0 << "*" << true;
    QTest::newRow("batch on a window after Qt's options")
        << QStringList{"-M", "-style", "fusion"} << "offscreen" << "" << true << true << 0 << "*" << true;
    QTest::newRow("batch without display") << QStringList{"-M"} << "" << "" << true << true << 0 << "" << true;
    QTest::newRow("batch without display, map missing")
        << QStringList{"-M"} << "" << "" << true << false << 1 << "helmert: ファイルが見つかりません.\n" << false;
    // Empty names from a missing settings file name the map ".MIF".
    QTest::newRow("batch without display or settings")
        << QStringList{"-M"} << "" << "" << false << true << 1 << "helmert: ファイルが見つかりません.\n" << false;
    QTest::newRow("batch with an unreachable display")
        << QStringList{"-M"} << "" << nowhere << true << true << 0 << "" << true;
    QTest::newRow("batch with an unreachable display, map missing")
        << QStringList{"-M"} << "" << nowhere << true << false << 1 << "helmert: ファイルが見つかりません.\n" << false;
    QTest::newRow("window without display") << QStringList{} << "" << "" << true << true << 2 << "*" << false;
    QTest::newRow("window with an unreachable display") << QStringList{} << "" << nowhere << true << true << 2 << "*"
                                                        << false;
    QTest::newRow("-m without display") << QStringList{"-m"} << "" << "" << true << true << 2 << "*" << false;
    // Qt's own options come first, so -M is not the first argument, although
    // Qt (which takes them out) runs here.
    QTest::newRow("-M after Qt's options")
        << QStringList{"-style", "fusion", "-M"} << "" << nowhere << true << true << 2 << "*" << false;
}

void HelmertProgramTest::runEndsWithItsStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(bool, withSettings);
    QFETCH(bool, withMap);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedError);
    QFETCH(bool, converts);

    QByteArray settings;
    if (withSettings) {
        settings = SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(), "1000", "2000",
                                     "30", "0", "0");
        QVERIFY(WriteBytes(Path("helmert.ini"), settings));
    }
    if (withMap) {
        QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
        QVERIFY(WriteBytes(Path("town.MID"), kPointMid));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    environment.insert("XDG_CONFIG_HOME", Path("config"));
    environment.insert("XDG_RUNTIME_DIR", Path("runtime"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    process.start(Path("helmert"), arguments);
    QVERIFY(process.waitForStarted());
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("helmert did not end");
    }

    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), expectedStatus);
    if (expectedError != QLatin1String("*")) QCOMPARE(error, expectedError);
    if (expectedStatus == 2) {
        QCOMPARE(error.count(u'\n'), 1);
        QVERIFY2(error.contains("DISPLAY") && error.contains("-M"), qPrintable(error));
    }
    if (converts) {
        QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
        QCOMPARE(ReadBytes(Path("out.MID")), kPointMid);
    } else {
        QVERIFY(!QFileInfo::exists(Path("out.MIF")));
        QVERIFY(!QFileInfo::exists(Path(".MIF")));
    }
    // A run never writes the settings file, nor one elsewhere.
    QCOMPARE(ReadBytes(Path("helmert.ini")), settings);
    QCOMPARE(QDir(Path("config")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Without a display there is no box to show a warning in.
void HelmertProgramTest::batchWithoutDisplayTellsWarningsOnStderr() {
    QVERIFY(WriteBytes(Path("helmert.ini"), SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(),
                                                              "1000", "2000", "90", "0", "0")));
    QVERIFY(WriteBytes(Path("town.MIF"), "CoordSys NonEarth Units \"m\" Bounds (2050, 900) (3000, 3000)\r\n" + kPointMif));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path("helmert"), {"-M"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("helmert: 警告: 回転後の座標の範囲 (2000.000, 1100.000) (2000.000, 1100.000) が CoordSys の "
                            "Bounds (2050.000, 900.000) (3000.000, 3000.000) を超えています。"
                            "他のプログラムで開く前に Bounds を広げてください\n"));
    QVERIFY(ReadBytes(Path("out.MIF")).endsWith("POINT     2000.000     1100.000\r\n"));
}

QTEST_GUILESS_MAIN(HelmertProgramTest)
#include "helmert_program_test.moc"
