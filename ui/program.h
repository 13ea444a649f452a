#pragma once

#include <QCoreApplication>
#include <exception>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "rotation.h"
#include "settings_file.h"

namespace helmert {

// The title of the program's message boxes, from the executable's path: its
// file name cut at the first dot, the first character upper-cased and the
// rest lower-cased ("/usr/bin/helmert" and "HELMERT.EXE" give "Helmert").
QString ApplicationTitle(const QString& executablePath);

// `message` as a message box shows it: a full stop is added unless the text is
// empty or ends in a character whose code is not above the full stop's (so a
// text ending in ')' or '.' gets none, one ending in Japanese gets one).
QString MessageWithFullStop(const QString& message);

// The text that reports `failure`: its message with a full stop, and for a
// failure in a map's text a second line naming the file and the line
// ("/maps/town.MIF の 12345 行目").
QString FailureText(const std::exception& failure);

// Installs Qt's own Japanese texts (dialog buttons, file dialogs) in `app`,
// from Qt's translations folder or the copy installed with the program.
// False when neither has them.
bool UseJapaneseQtTexts(QCoreApplication& app);

// True when the first argument after the program's name is exactly "-M".
bool IsBatchRun(const QStringList& arguments);

// The texts of the seven fields before the settings are loaded.
FieldTexts InitialFieldTexts();

// The centre and azimuth of the number fields, read as a conversion reads
// them. Throws Error with the message of the first field that does not parse.
RotationParameters FieldParameters(const FieldTexts& fields, char decimalSeparator);

// Reads the centre and azimuth from the number fields and converts the map
// named by the two name fields; returns the run's warnings. Throws Error (or
// another std::exception on a system failure) with the message of the first
// failure; nothing is converted when a number does not parse. SIGINT, SIGTERM
// and SIGHUP during the run stop it at once: the outputs stay as they were,
// no temporary file is left, and the program then ends by that signal.
std::vector<std::string> ConvertFields(const FieldTexts& fields, char decimalSeparator);

}  // namespace helmert
