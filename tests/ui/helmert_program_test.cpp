/*
 * Runs the built helmert executable as a child process and checks what it leaves behind. Before
 * each test, init gives the test a fresh temporary folder holding a copy of the program and two
 * XDG folders. Each test writes a settings file and a small point map into that folder and starts
 * the copy with display variables removed or set as its row says. It then checks the exit status
 * or ending signal, standard error, the output map bytes, the unchanged settings file and the
 * folder listing. The stop-signal test spawns the program through posix_spawn instead of QProcess
 * so that it can set how the child handles the signal, and it uses a FIFO as the .MID so the run
 * blocks partway through.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX headers need not declare environ, so it is declared here; the stop-signal test copies the
// test's own environment from it for the spawned child.
extern char** environ;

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
    void stopSignalEndsTheRunCleanly_data();
    void stopSignalEndsTheRunCleanly();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void batchTellsWarningsOnStderrAndNeverWaits_data();
    void batchTellsWarningsOnStderrAndNeverWaits();

private:
    // Valid only between init and cleanup, because m_dir is empty outside them.
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // Recreated for every test; destroying it deletes the folder with everything a run wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void HelmertProgramTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // HELMERT_PATH is a string literal from the build that names the built executable.
    QVERIFY(QFile::copy(QStringLiteral(HELMERT_PATH), Path("helmert")));
    // The runs point XDG_CONFIG_HOME at this folder, so an empty folder after a run shows that
    // nothing was saved there.
    QVERIFY(QDir().mkpath(Path("config")));
    QVERIFY(QDir().mkpath(Path("runtime")));
    // XDG_RUNTIME_DIR is kept owner-only (0700), which is the mode Qt expects of that folder.
    QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs even after a failed check, so a folder left half-written by one test never reaches the
// next.
void HelmertProgramTest::cleanup() { m_dir.reset(); }

// A status of 2 means the program refused to open its window; the test body then requires one line
// on standard error that names both DISPLAY and -M.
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

    // The offscreen platform lets Qt start without a display, so the batch runs with a window
    // object; its stderr is not checked because that platform writes notes of its own.
    QTest::newRow("batch on a window") << QStringList{"-M"} << "offscreen" << "" << true << true << 0 << "*" << true;
    QTest::newRow("batch on a window after Qt's options")
        << QStringList{"-M", "-style", "fusion"} << "offscreen" << "" << true << true << 0 << "*" << true;
    // A successful batch with no display at all must write nothing to standard error.
    QTest::newRow("batch without display") << QStringList{"-M"} << "" << "" << true << true << 0 << "" << true;
    QTest::newRow("batch without display, map missing")
        << QStringList{"-M"} << "" << "" << true << false << 1 << "helmert: ファイルが見つかりません.\n" << false;
    // Empty names from a missing settings file name the map ".MIF".
    QTest::newRow("batch without display or settings")
        << QStringList{"-M"} << "" << "" << false << true << 1 << "helmert: ファイルが見つかりません.\n" << false;
    // The batch never connects to the unreachable X display, so it converts just as it does with
    // no display.
    QTest::newRow("batch with an unreachable display")
        << QStringList{"-M"} << "" << nowhere << true << true << 0 << "" << true;
    QTest::newRow("batch with an unreachable display, map missing")
        << QStringList{"-M"} << "" << nowhere << true << false << 1 << "helmert: ファイルが見つかりません.\n" << false;
    // With no -M the program needs a window, and with no display or an unreachable one it must end
    // with 2 and write no output.
    QTest::newRow("window without display") << QStringList{} << "" << "" << true << true << 2 << "*" << false;
    QTest::newRow("window with an unreachable display") << QStringList{} << "" << nowhere << true << true << 2 << "*"
                                                        << false;
    // Only the exact -M selects the batch; the lower-case form goes the window path and is refused
    // here.
    QTest::newRow("-m without display") << QStringList{"-m"} << "" << "" << true << true << 2 << "*" << false;
    // Qt's own options come first, so -M is not the first argument, although
    // Qt (which takes them out) runs here.
    QTest::newRow("-M after Qt's options")
        << QStringList{"-style", "fusion", "-M"} << "" << nowhere << true << true << 2 << "*" << false;
}

// The settings file always names the map base Path("town") and the output base Path("out"); the
// program adds the .MIF and .MID extensions.
void HelmertProgramTest::runEndsWithItsStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(bool, withSettings);
    QFETCH(bool, withMap);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedError);
    QFETCH(bool, converts);

    // Stays empty when the row has no settings file, so the final comparison then expects empty
    // bytes for helmert.ini.
    QByteArray settings;
    // The seven values follow the field order inName, outName, eX, eY, eDo, eFun, eByo: centre X
    // 1000, centre Y 2000, 30 in eDo and 0 in the other two.
    if (withSettings) {
        settings = SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(), "1000", "2000",
                                     "30", "0", "0");
        QVERIFY(WriteBytes(Path("helmert.ini"), settings));
    }
    if (withMap) {
        QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
        QVERIFY(WriteBytes(Path("town.MID"), kPointMid));
    }

    // Starts from the test's environment but removes every display variable, so a desktop session
    // running the tests cannot change the outcome; only the row's platform and DISPLAY are put
    // back.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    // Both XDG folders point into the temporary folder, so anything Qt or the program writes there
    // stays inside it.
    environment.insert("XDG_CONFIG_HOME", Path("config"));
    environment.insert("XDG_RUNTIME_DIR", Path("runtime"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    process.start(Path("helmert"), arguments);
    QVERIFY(process.waitForStarted());
    // Sixty seconds bounds a run that waits on a dialog or a display; the process is killed and
    // reaped before the failure, so no child outlives the test.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("helmert did not end");
    }

    // Read only after the process has finished, so the whole of standard error is present.
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), expectedStatus);
    // The "*" rows skip the text comparison but still get the status and output checks.
    if (expectedError != QLatin1String("*")) QCOMPARE(error, expectedError);
    if (expectedStatus == 2) {
        QCOMPARE(error.count(u'\n'), 1);
        QVERIFY2(error.contains("DISPLAY") && error.contains("-M"), qPrintable(error));
    }
    // The output .MIF must equal the rotated fixture byte for byte, and the .MID must be copied
    // unchanged.
    if (converts) {
        QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
        QCOMPARE(ReadBytes(Path("out.MID")), kPointMid);
    } else {
        QVERIFY(!QFileInfo::exists(Path("out.MIF")));
        // The second name covers the case where a missing settings file leaves the names empty.
        QVERIFY(!QFileInfo::exists(Path(".MIF")));
    }
    // A run never writes the settings file, nor one elsewhere.
    QCOMPARE(ReadBytes(Path("helmert.ini")), settings);
    // Any file Qt or the program saved under XDG_CONFIG_HOME would appear in this listing.
    QCOMPARE(QDir(Path("config")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The rows are three stop signals with default handling on both platforms, plus SIGINT and SIGHUP
// ignored on both: ten rows.
void HelmertProgramTest::stopSignalEndsTheRunCleanly_data() {
    QTest::addColumn<QString>("platform");  // empty: no display at all
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("ignored");  // as under nohup or in a background job
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Rows are named by the signal number.
        const QByteArray name = QByteArray("signal ") + QByteArray::number(signal);
        QTest::newRow(name + " without display") << QString() << signal << false;
        QTest::newRow(name + " on a window") << QStringLiteral("offscreen") << signal << false;
    }
    for (const int signal : {SIGINT, SIGHUP}) {
        const QByteArray name = QByteArray("signal ") + QByteArray::number(signal) + " ignored";
        QTest::newRow(name + " without display") << QString() << signal << true;
        QTest::newRow(name + " on a window") << QStringLiteral("offscreen") << signal << true;
    }
}

// A stop signal while `helmert -M` copies a .MID that is a pipe whose writer
// sends no more ends the program by that signal, with the earlier outputs as
// they were and no temporary file left. A signal the program was started
// with ignored stays ignored: the run goes on to the new pair.
void HelmertProgramTest::stopSignalEndsTheRunCleanly() {
    QFETCH(QString, platform);
    QFETCH(int, signal);
    QFETCH(bool, ignored);
    QVERIFY(WriteBytes(Path("helmert.ini"), SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(),
                                                              "1000", "2000", "30", "0", "0")));
    QVERIFY(WriteBytes(Path("town.MIF"), kPointMif));
    // A FIFO as the .MID makes the program's copy of the rows block on read until this test writes
    // to it or closes it.
    QCOMPARE(mkfifo(Path("town.MID").toLocal8Bit().constData(), 0600), 0);
    // Earlier outputs exist before the run so that a run ended by a signal can be shown to leave
    // them untouched.
    QVERIFY(WriteBytes(Path("out.MIF"), "old map\r\n"));
    QVERIFY(WriteBytes(Path("out.MID"), "old rows\r\n"));
    // Hidden entries are included so that any temporary file the program leaves behind will differ
    // from this listing.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // posix_spawn takes the environment as an explicit array, so it is built here from environ
    // minus the display variables.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            text.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            variables.push_back(text);
        }
    }
    if (!platform.isEmpty()) variables.push_back("QT_QPA_PLATFORM=" + platform.toStdString());
    variables.push_back("XDG_RUNTIME_DIR=" + Path("runtime").toStdString());
    std::vector<char*> envp;
    // The pointers go into the strings held by variables, which is not changed afterwards, so they
    // stay valid through posix_spawn.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = Path("helmert").toStdString(), batch = "-M";
    // argv holds only the program and -M, ending with the null entry that exec requires.
    char* argv[] = {program.data(), batch.data(), nullptr};
    // The signal takes its default action in the program, whatever this
    // test inherited, or is ignored: an ignored signal stays ignored across
    // exec.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // For ignored rows the set stays empty, so the child keeps the SIG_IGN it inherits from this
    // process at spawn time.
    if (!ignored) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without POSIX_SPAWN_SETSIGDEF the default set above would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes to /dev/null, so its messages do not mix into the test log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // For ignored rows this disposition is what the child inherits; it is restored straight after
    // the spawn so the test process does not stay that way.
    const auto previous = std::signal(signal, ignored ? SIG_IGN : SIG_DFL);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    std::signal(signal, previous);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Checked only after the attributes and file actions are destroyed, so they are released even
    // when the spawn fails.
    QCOMPARE(spawned, 0);

    // Opening the pipe returns once helmert has opened it, in the middle of
    // its run; the .MID copy then waits for more rows.
    const int pipe = open(Path("town.MID").toLocal8Bit().constData(), O_WRONLY);
    QVERIFY(pipe >= 0);
    // All the fixture's rows are written but the pipe stays open, so the program still waits for
    // end of file.
    QCOMPARE(write(pipe, kPointMid.constData(), kPointMid.size()), static_cast<ssize_t>(kPointMid.size()));
    // The signal arrives while the program is blocked reading the pipe.
    QCOMPARE(kill(pid, signal), 0);
    // An ignored signal is dropped when it is sent; the end of the .MID then
    // lets the run finish.
    if (ignored) close(pipe);
    // waitpid blocks until the child ends; in the default-action rows the signal alone ends it,
    // with the pipe still open.
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    // Closed only after the wait in these rows, so the run cannot finish normally before the
    // signal takes effect.
    if (!ignored) close(pipe);
    // Ignored: a normal exit with 0 and the new outputs. Default action: ended by the same signal,
    // with the earlier outputs still in place.
    if (ignored) {
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        QCOMPARE(ReadBytes(Path("out.MIF")), kRotatedPointMif);
        QCOMPARE(ReadBytes(Path("out.MID")), kPointMid);
    } else {
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, qPrintable(QString::number(status)));
        QCOMPARE(ReadBytes(Path("out.MIF")), QByteArray("old map\r\n"));
        QCOMPARE(ReadBytes(Path("out.MID")), QByteArray("old rows\r\n"));
    }
    // An identical listing shows that no temporary or partial file was left in either case.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void HelmertProgramTest::helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("language");  // LANG
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help in Japanese") << "--help" << "ja_JP.UTF-8" << QStringLiteral("使い方: helmert [-M]");
    QTest::newRow("--help in English") << "--help" << "en_GB.UTF-8" << QStringLiteral("Usage: helmert [-M]");
    QTest::newRow("--help in the C locale") << "--help" << "C" << QStringLiteral("Usage: helmert [-M]");
    // HELMERT_VERSION is joined to the literal when the test is compiled.
    QTest::newRow("--version") << "--version" << "ja_JP.UTF-8" << QStringLiteral("helmert " HELMERT_VERSION ", MIT License");
}

void HelmertProgramTest::helpAndVersionNeedNoDisplay() {
    QFETCH(QString, argument);
    QFETCH(QString, language);
    QFETCH(QString, firstLine);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each of these variables can take precedence over LANG in choosing the message language, so
    // LANG alone decides here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        environment.remove(name);
    }
    environment.insert("LANG", language);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path("helmert"), {argument});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Standard error must be empty, so no warning about the missing display is printed.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // section with 0, 0 takes the text before the first newline.
    QCOMPARE(out.section(u'\n', 0, 0), firstLine);
    // The help text must also mention both options.
    if (argument == QLatin1String("--help")) QVERIFY2(out.contains("-M") && out.contains("--version"), qPrintable(out));
}

// Both rows must end without anyone answering a dialog.
void HelmertProgramTest::batchTellsWarningsOnStderrAndNeverWaits_data() {
    QTest::addColumn<QString>("platform");  // empty: no display at all
    QTest::newRow("without display") << QString();
    // With a window a box would wait for OK, and a scheduled run would never end.
    QTest::newRow("on a window") << QStringLiteral("offscreen");
}

// With 90 in eDo, the rotated point falls outside the map's Bounds, and the run warns but still
// succeeds.
void HelmertProgramTest::batchTellsWarningsOnStderrAndNeverWaits() {
    QFETCH(QString, platform);
    const QByteArray settings = SettingsFileBytes(Path("town").toStdString(), Path("out").toStdString(), "1000", "2000",
                                                  "90", "0", "0");
    QVERIFY(WriteBytes(Path("helmert.ini"), settings));
    // The CoordSys line with its Bounds comes before the fixture map; the expected warning puts
    // the rotated point at (2000, 1100), left of the 2050 lower edge.
    QVERIFY(WriteBytes(Path("town.MIF"), "CoordSys NonEarth Units \"m\" Bounds (2050, 900) (3000, 3000)\r\n" + kPointMif));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    environment.insert("XDG_RUNTIME_DIR", Path("runtime"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path("helmert"), {"-M"});
    // A batch that showed a message box would wait here until the time limit.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("helmert -M waited");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Qt's offscreen platform adds notes of its own.
    QStringList told;
    // Of what is left, exactly one line, the Bounds warning, must remain.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("helmert:"))) told << line;
    }
    QCOMPARE(told, QStringList{QStringLiteral("helmert: 警告: 回転後の座標の範囲 (2000.000, 1100.000) (2000.000, 1100.000) が "
                                              "CoordSys の Bounds (2050.000, 900.000) (3000.000, 3000.000) を超えています。"
                                              "他のプログラムで開く前に Bounds を広げてください")});
    // The warning does not stop the conversion: the output still ends with the rotated point.
    QVERIFY(ReadBytes(Path("out.MIF")).endsWith("POINT     2000.000     1100.000\r\n"));
    // A batch run saves no settings, even when it warns.
    QCOMPARE(ReadBytes(Path("helmert.ini")), settings);
}

// The test process needs no GUI of its own; every window belongs to the child process.
QTEST_GUILESS_MAIN(HelmertProgramTest)
#include "helmert_program_test.moc"
