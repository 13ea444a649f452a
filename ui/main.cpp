#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <memory>

#include "main_form.h"
#include "numbers/number_syntax.h"
#include "program.h"
#include "rewrite/conversion_warnings.h"
#include "settings_file.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Whether the caller picked Qt's platform (such as offscreen) itself.
bool PlatformChosen(int argc, char** argv) {
    if (IsSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    }
    return false;
}

// Whether Qt can be asked to open a window: a display is set, or the caller
// picked a platform itself.
bool HasWindowPlatform(int argc, char** argv) {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || PlatformChosen(argc, argv);
}

// Qt's C library locale follows the environment; the number texts carry their
// separator explicitly, so the C functions keep the plain one.
void KeepPlainNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

void PrintFailure(const std::exception& failure) {
    std::cerr << ProgramName().toStdString() << ": " << helmert::FailureText(failure).toStdString() << std::endl;
}

// The batch run without a window, in an application that exists: load,
// convert, report a failure or a warning on stderr.
int ConvertWithoutWindow() {
    const QString executable = QCoreApplication::applicationFilePath();
    const char separator = helmert::LocaleDecimalSeparator();
    helmert::FieldTexts fields = helmert::InitialFieldTexts();
    try {
        helmert::LoadSettings(helmert::SettingsFilePath(executable.toStdString()), fields, separator);
    } catch (const helmert::RefusedSettingsFile& failure) {
        // The initial texts would convert files the user never named.
        PrintFailure(failure);
        return 1;
    } catch (const std::exception& failure) {
        PrintFailure(failure);
    }
    helmert::ConversionStats stats;
    try {
        // A control-point fit's scale and shift are applied as by Execute.
        const std::optional<helmert::ScaleAndShift> extra =
            helmert::LoadScaleAndShift(helmert::SettingsFilePath(executable.toStdString()), separator);
        stats = helmert::ConvertFields(fields, separator, extra);
    } catch (const std::exception& failure) {
        PrintFailure(failure);
        return 1;
    }
    for (const std::string& warning : helmert::ConversionWarnings(stats)) helmert::PrintBatchWarning(ProgramName(), warning);
    return 0;
}

// The window's icon in every size it is drawn in.
QIcon WindowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/io.github.helmert.Helmert-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Whether the user reads Japanese: the first of LC_ALL, LC_MESSAGES and LANG
// that is set names the Japanese language.
bool UserReadsJapanese() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

const char* HelpText(bool japanese) {
    if (japanese) {
        return "使い方: helmert [-M]\n"
               "MIF/MID の地図を、中心点のまわりに方位角だけ回転するウィンドウを開きます。\n"
               "ファイル名、中心座標と方位角は、実行したときに設定ファイル helmert.ini に\n"
               "保存され、次に開いたときに戻ります。\n"
               "\n"
               "  -M         保存された設定で、ユーザーを待たずに変換して終了します。\n"
               "             警告は標準エラー出力に書きます。画面がなくても動きます。\n"
               "  --help     この説明を表示して終了します。\n"
               "  --version  版を表示して終了します。\n"
               "\n"
               "終了状態: 0 変換した、または閉じた; 1 -M の変換に失敗した;\n"
               "2 ウィンドウを開く画面がない。\n"
               "多くの地図を画面なしで変換するには mifrotate を使います。\n";
    }
    return "Usage: helmert [-M]\n"
           "Opens the window that turns a MIF/MID map about a centre point by an azimuth.\n"
           "The file names, the centre and the azimuth are saved in the settings file\n"
           "helmert.ini when the map is converted, and come back the next time.\n"
           "\n"
           "  -M         convert with the saved settings without waiting for the user,\n"
           "             then end; warnings go to standard error. Needs no display.\n"
           "  --help     show this help and end\n"
           "  --version  show the version and end\n"
           "\n"
           "Exit status: 0 converted or closed; 1 a -M conversion failed;\n"
           "2 no display to open the window on.\n"
           "To convert many maps without a window, use mifrotate.\n";
}

// Prints `text` to standard output; 0 when it was written whole.
int PrintAndEnd(const char* text) {
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

int NoWindow(const char* why) {
    std::cerr << ProgramName().toStdString() << ": " << why << "。画面なしの変換は -M で実行できます" << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they need no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return PrintAndEnd(HelpText(UserReadsJapanese()));
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        return PrintAndEnd("helmert " HELMERT_VERSION ", MIT License\n");
    }
    // Decided before Qt takes its own options out of the arguments: with
    // "-style fusion -M" the first argument is -style.
    const bool batchRun = helmert::IsBatchRun(helmert::ArgumentsAsGiven(argc, argv));

    if (!HasWindowPlatform(argc, argv)) {
        QCoreApplication app(argc, argv);
        KeepPlainNumericLocale();
        if (!batchRun) return NoWindow("ウィンドウを開く画面がありません (DISPLAY も WAYLAND_DISPLAY も未設定)");
        return ConvertWithoutWindow();
    }

    // An X display that cannot be reached would make Qt abort. Let Qt fall
    // back to its offscreen platform instead, and then run as without a
    // display; its notes on the failed connection are not for the user.
    const bool mayFallBack = !PlatformChosen(argc, argv) && IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
    if (mayFallBack) {
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.*=false"));
    }
    QApplication app(argc, argv);
    if (mayFallBack) {
        qunsetenv("QT_QPA_PLATFORM");
        QLoggingCategory::setFilterRules(QString());
    }
    KeepPlainNumericLocale();
    if (mayFallBack && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        if (!batchRun) {
            const std::string display = "ウィンドウを開く画面 DISPLAY=" + std::string(std::getenv("DISPLAY")) + " に接続できません";
            return NoWindow(display.c_str());
        }
        return ConvertWithoutWindow();
    }

    // The desktop matches the window with its menu entry and icon by these
    // names: the desktop file's on Wayland, the window class (StartupWMClass)
    // on X11, whatever the executable is called.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.helmert.Helmert"));
    QCoreApplication::setApplicationName(QStringLiteral("helmert"));
    QApplication::setWindowIcon(WindowIcon());
    QApplication::setFont(helmert::WindowFont());
    // The window speaks Japanese, so Qt's own dialogs and buttons do too.
    helmert::UseJapaneseQtTexts(app);

    const QString executable = QCoreApplication::applicationFilePath();
    helmert::MainFormSetup setup;
    setup.settingsPath = helmert::SettingsFilePath(executable.toStdString());
    setup.applicationTitle = helmert::ApplicationTitle(executable);
    setup.batchRun = batchRun;
    if (!batchRun) setup.openedMap = helmert::MapNameFromArguments(QCoreApplication::arguments());
    helmert::MainForm form(std::move(setup));
    form.show();
    // A desktop gives a new program's window the focus; a bare X server
    // without a window manager does not, and the batch run waits for it.
    form.activateWindow();
    const int status = app.exec();
    return status != 0 ? status : form.exitCode();
}
