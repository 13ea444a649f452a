#pragma once

#include <string>

namespace helmert {

// A message of the core or the settings file in the user's language. The
// core writes its messages in Japanese; a message of the list known here is
// given from the catalogue, with the texts it quotes and the places it names
// ("bad.csv:3: ", "/maps/a.ini ") as they are; any other message, and the
// system's "I/O エラー (N)", stays as the core wrote it.
std::string InUserLanguage(const std::string& message);

}  // namespace helmert
