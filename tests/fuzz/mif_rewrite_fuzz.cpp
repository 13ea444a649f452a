// Fuzzes the MIF rewrite with arbitrary bytes as the map and parameters
// taken from the input's first bytes. Besides the sanitizers it checks:
// the run ends with success or one of the documented messages; a successful
// run writes one CR LF line for each input line; turning by the angle and
// back gives the coordinates of a run without turning, within 0.002; in
// exact-shape mode the run ends the same ways and counts the same objects.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "curve_count.h"
#include "files/mif_conversion.h"
#include "numbers/number_syntax.h"

namespace {

using helmert::RotationParameters;

[[noreturn]] void Fail(const char* property, const std::string& detail = {}) {
    std::fprintf(stderr, "property broken: %s %s\n", property, detail.c_str());
    std::abort();
}

bool Rewrite(const helmert::ConversionOptions& options, std::string_view input, std::string& output,
             std::string& message, helmert::ConversionStats* statsOut = nullptr) {
    size_t position = 0;
    output.clear();
    helmert::ConversionStats stats;
    try {
        helmert::RewriteMif(
            options,
            [&](char* buffer, size_t size) {
                // Odd chunk sizes put line breaks across reads.
                const size_t count = std::min({size, size_t{7} + position % 13, input.size() - position});
                std::memcpy(buffer, input.data() + position, count);
                position += count;
                return count;
            },
            [&](const char* data, size_t size) { output.append(data, size); }, stats);
        if (statsOut) *statsOut = stats;
        return true;
    } catch (const helmert::Error& error) {
        message = error.what();
        return false;
    }
}

bool Rewrite(const RotationParameters& parameters, std::string_view input, std::string& output, std::string& message,
             helmert::ConversionStats* statsOut = nullptr) {
    helmert::ConversionOptions options;
    options.transform = helmert::TransformFromRotation(parameters);
    return Rewrite(options, input, output, message, statsOut);
}

bool IsDocumentedMessage(const std::string& message) {
    const std::string_view m = message;
    return m == "浮動小数点数のオーバーフロー" ||
           (m.size() > 2 && m.front() == '\'' &&
            (m.ends_with("' は浮動小数点数ではありません") || m.ends_with("' は整数ではありません")));
}

// Lines of the input by the reader's rule: CR LF, LF or CR; 0x1A ends it.
size_t CountLines(std::string_view input) {
    const size_t mark = input.find('\x1a');
    if (mark != std::string_view::npos) input = input.substr(0, mark);
    size_t lines = 0;
    size_t i = 0;
    size_t lineStart = 0;
    while (i < input.size()) {
        if (input[i] == '\r' || input[i] == '\n') {
            ++lines;
            i += (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ? 2 : 1;
            lineStart = i;
        } else {
            ++i;
        }
    }
    if (lineStart < input.size()) ++lines;
    return lines;
}

size_t CountCrLf(std::string_view output) {
    size_t count = 0;
    for (size_t at = output.find("\r\n"); at != std::string_view::npos; at = output.find("\r\n", at + 2)) ++count;
    return count;
}

std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
        const size_t start = i;
        while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// The written coordinate fields of both outputs agree within 0.002; other
// text is the same.
void CheckRoundTrip(std::string_view plain, std::string_view back) {
    size_t a = 0, b = 0;
    while (a < plain.size() && b < back.size()) {
        const size_t aEnd = plain.find("\r\n", a);
        const size_t bEnd = back.find("\r\n", b);
        const std::vector<std::string_view> left = Tokens(plain.substr(a, aEnd - a));
        const std::vector<std::string_view> right = Tokens(back.substr(b, bEnd - b));
        if (left.size() != right.size()) Fail("token count", std::string(plain.substr(a, aEnd - a)));
        // Far from the centre a double no longer holds 0.001, and a huge
        // number turned mixes its error into the other of its pair: compare
        // lines whose numbers all stay below 10^9.
        std::vector<std::pair<double, double>> numbers;
        bool comparable = true;
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] == right[i]) continue;
            double x = 0, y = 0;
            if (helmert::ScanFloat(left[i], '.', x) != helmert::FloatScan::kOk ||
                helmert::ScanFloat(right[i], '.', y) != helmert::FloatScan::kOk)
                Fail("token differs", std::string(left[i]) + " " + std::string(right[i]));
            numbers.emplace_back(x, y);
        }
        for (const std::string_view token : left) {
            double x = 0;
            if (helmert::ScanFloat(token, '.', x) == helmert::FloatScan::kOk && !(std::fabs(x) < 1e9)) comparable = false;
        }
        for (const auto& [x, y] : numbers) {
            if (comparable && std::fabs(x - y) > 0.002)
                Fail("round trip", std::to_string(x) + " " + std::to_string(y));
        }
        a = aEnd + 2;
        b = bEnd + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first bytes choose the centre and the angle.
    const int degrees = static_cast<int8_t>(data[0]) * 3;
    const int minutes = data[1] % 60;
    const double centre = (static_cast<int16_t>(data[2] << 8 | data[3])) * 37.5;
    const std::string_view map(reinterpret_cast<const char*>(data) + 4, size - 4);

    RotationParameters forward, back, plain;
    const std::string centreText = std::to_string(centre);
    helmert::ReadParameters(forward, centreText, centreText, std::to_string(degrees), std::to_string(minutes), "0", '.');
    helmert::ReadParameters(back, centreText, centreText, std::to_string(-degrees), std::to_string(minutes), "0", '.');
    if (degrees == 0) helmert::ReadParameters(back, centreText, centreText, "0", std::to_string(-minutes), "0", '.');
    helmert::ReadParameters(plain, "0", "0", "0", "0", "0", '.');

    std::string turned, message;
    helmert::ConversionStats stats;
    const bool converted = Rewrite(forward, map, turned, message, &stats);
    if (!converted && !IsDocumentedMessage(message)) Fail("undocumented message", message);

    if (CurveWordCount(map) <= kMostCurvesForExactShapes) {
        helmert::ConversionOptions exact;
        exact.transform = helmert::TransformFromRotation(forward);
        exact.exactShapes = true;
        std::string exactOutput, exactMessage;
        helmert::ConversionStats exactStats;
        if (Rewrite(exact, map, exactOutput, exactMessage, &exactStats)) {
            if (converted && exactStats.objects != stats.objects) Fail("exact shapes count other objects");
        } else if (!IsDocumentedMessage(exactMessage)) {
            Fail("undocumented message in exact mode", exactMessage);
        }
    }
    if (!converted) return 0;
    if (CountCrLf(turned) != CountLines(map)) Fail("one output line per input line");

    std::string plainOutput, turnedBack;
    if (!Rewrite(plain, map, plainOutput, message)) Fail("unturned run fails", message);
    // The turned output is itself a map; turning it back must succeed too.
    if (!Rewrite(back, turned, turnedBack, message)) Fail("turning back fails", message);
    CheckRoundTrip(plainOutput, turnedBack);
    return 0;
}
