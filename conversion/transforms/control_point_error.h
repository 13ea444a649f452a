#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace helmert {

// What is wrong with control points, their file or the settings of their
// fit. Each fault has a Japanese message (what(), for the window) whose %1,
// %2 ... stand for arguments(); a caller that speaks another language words
// the same fault from fault() and arguments().
enum class ControlPointFault {
    kTooFewFields,      // a line holds fewer than five fields
    kTooManyFields,     // more than five
    kNoName,            // the name field is empty
    kUnclosedQuote,     // a quoted field does not end
    kTextAfterQuote,    // something follows the closing quote
    kNotANumber,        // %1: the field
    kNumberOverflow,    // %1: the field, beyond the double range
    kLineTooLong,       // %1: the longest line read, in bytes
    kHeaderUnknown,     // %1: the header, %2: the field that names no column
    kHeaderRepeated,    // %1: the header, %2: the column named twice
    kHeaderIncomplete,  // %1: the header, %2: the columns it does not name
    kHeaderDiffers,     // %1: the header, %2: the order given by the caller
    kDuplicateName,     // %1: the name, %2: the earlier line
    kTooFewPoints,
    kMapPointsCoincide,
    kTargetPointsCoincide,
    kNotFinite,         // the fit's parameters are not finite numbers
    kBadTolerance,      // %1: the tolerance
    kBadAlpha,          // %1: the level
    kBadSigma,          // %1: the standard deviation
};

class ControlPointError : public Error {
public:
    // `place` is "<source>:<line>" for a fault of one line, else empty.
    ControlPointError(ControlPointFault fault, std::vector<std::string> arguments = {}, std::string place = {});

    ControlPointFault fault() const { return m_fault; }
    const std::vector<std::string>& arguments() const { return m_arguments; }
    const std::string& place() const { return m_place; }

private:
    ControlPointFault m_fault;
    std::vector<std::string> m_arguments;
    std::string m_place;
};

// The Japanese text of `fault`, %1, %2 ... filled from `arguments`.
std::string ControlPointFaultText(ControlPointFault fault, const std::vector<std::string>& arguments);

// "<place>: <text>", or the text alone when `place` is empty.
std::string WithPlace(const std::string& place, const std::string& text);

}  // namespace helmert
