#pragma once

#include <stdexcept>
#include <string>

namespace helmert {

// A failure whose message (UTF-8) is shown to the user as it is.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace helmert
