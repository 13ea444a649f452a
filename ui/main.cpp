#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "main_form.h"
#include "number_syntax.h"
#include "program.h"
#include "settings_file.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Whether Qt can open a window: a display is set, or the caller picked a
// platform (such as offscreen) itself.
bool HasWindowPlatform(int argc, char** argv) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    }
    return false;
}

// Qt's C library locale follows the environment; the number texts carry their
// separator explicitly, so the C functions keep the plain one.
void KeepPlainNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

// Prints a failure or a warning to stderr, after the program's name.
void PrintFailure(const std::exception& failure) {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::cerr << program.toStdString() << ": " << helmert::FailureText(failure).toStdString() << std::endl;
}

// The batch run without a window: load, convert, report a failure on stderr.
int RunWithoutDisplay(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KeepPlainNumericLocale();
    const QString executable = QCoreApplication::applicationFilePath();
    if (!helmert::IsBatchRun(app.arguments())) {
        std::cerr << QFileInfo(executable).fileName().toStdString()
                  << ": ウィンドウを開く画面がありません (DISPLAY も WAYLAND_DISPLAY も未設定)。"
                     "画面なしの変換は -M で実行できます"
                  << std::endl;
        return 2;
    }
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
    try {
        for (const std::string& warning : helmert::ConvertFields(fields, separator)) {
            PrintFailure(std::runtime_error(warning));
        }
    } catch (const std::exception& failure) {
        PrintFailure(failure);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasWindowPlatform(argc, argv)) return RunWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    KeepPlainNumericLocale();
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.helmert.Helmert"));
    QApplication::setFont(helmert::WindowFont());
    // The window speaks Japanese, so Qt's own dialogs and buttons do too.
    helmert::UseJapaneseQtTexts(app);

    const QString executable = QCoreApplication::applicationFilePath();
    helmert::MainFormSetup setup;
    setup.settingsPath = helmert::SettingsFilePath(executable.toStdString());
    setup.applicationTitle = helmert::ApplicationTitle(executable);
    setup.batchRun = helmert::IsBatchRun(QApplication::arguments());
    helmert::MainForm form(std::move(setup));
    form.show();
    // A desktop gives a new program's window the focus; a bare X server
    // without a window manager does not, and the batch run waits for it.
    form.activateWindow();
    const int status = app.exec();
    return status != 0 ? status : form.exitCode();
}
