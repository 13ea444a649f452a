/*
 * Turns the stats of a finished run into the messages shown to a user. Helper tests check whether
 * the rotated extent left the Bounds or the degree range, and whether the .MID row count disagrees
 * with the object count. ConversionWarnings builds one Japanese text per finding in a fixed order,
 * then appends the warnings the run itself gathered. Every function here only reads the stats.
 */
#include "rewrite/conversion_warnings.h"

#include <cmath>
#include <cstdio>

namespace helmert {
namespace {

// Three decimals each; for example 1.5 and -2 give "(1.500, -2.000)".
std::string Point(double first, double second) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.3f, %.3f)", first, second);
    return buffer;
}

}  // namespace

// The extent is only meaningful once a pair was rewritten, hence the early exit on zero pairs.
std::optional<Bounds> BoundsLeft(const ConversionStats& stats) {
    if (stats.pairs == 0 || !stats.bounds) return std::nullopt;
    const Bounds& bounds = *stats.bounds;
    // NaN compares false both ways, so test for "inside" and negate.
    const bool inside = stats.minFirst >= bounds.minFirst && stats.maxFirst <= bounds.maxFirst &&
                        stats.minSecond >= bounds.minSecond && stats.maxSecond <= bounds.maxSecond;
    if (inside) return std::nullopt;
    return bounds;
}

bool LeavesDegreeRange(const ConversionStats& stats) {
    if (!stats.degreeBoundsFitted || stats.pairs == 0) return false;
    // What other programs see are the written values.
    const double slack = 0.5 * std::pow(10.0, -stats.decimals);
    // With 2 decimals the slack is 0.005, so a maxFirst of 180.004 still passes, since it is
    // written as 180.00, while 180.006 fails.
    return !(stats.minFirst >= -180 - slack && stats.maxFirst <= 180 + slack && stats.minSecond >= -90 - slack &&
             stats.maxSecond <= 90 + slack);
}

// Sums the counts of every object kind.
uint64_t ObjectCount(const ConversionStats& stats) {
    uint64_t count = 0;
    for (const uint64_t objects : stats.objects) count += objects;
    return count;
}

// An unset columns compares unequal to 0, so a header without a Columns line is still checked.
bool MidRowsDiffer(const ConversionStats& stats) {
    // Without columns the rows hold nothing to pair up.
    return stats.midCopied && stats.dataLine && stats.columns != 0 && ObjectCount(stats) != stats.midRows;
}

std::vector<std::string> ConversionWarnings(const ConversionStats& stats) {
    std::vector<std::string> warnings;
    if (!stats.dataLine) warnings.push_back("Data 行がないため、このファイルには地図のオブジェクトがありません");
    // Checked first, and the else keeps the two extent messages from both appearing.
    if (LeavesDegreeRange(stats)) {
        warnings.push_back("回転後の座標の範囲 " + Point(stats.minFirst, stats.minSecond) + " " +
                           Point(stats.maxFirst, stats.maxSecond) +
                           " が経緯度の範囲（経度 ±180°、緯度 ±90°）を超えています。Bounds はその範囲までにしました");
    } else if (const std::optional<Bounds> bounds = BoundsLeft(stats)) {
        warnings.push_back("回転後の座標の範囲 " + Point(stats.minFirst, stats.minSecond) + " " +
                           Point(stats.maxFirst, stats.maxSecond) + " が CoordSys の Bounds " +
                           Point(bounds->minFirst, bounds->minSecond) + " " +
                           Point(bounds->maxFirst, bounds->maxSecond) +
                           " を超えています。他のプログラムで開く前に Bounds を広げてください");
    }
    // Counted only for shapes that stayed upright without exactShapes.
    if (stats.uprightShapes > 0) {
        warnings.push_back("RECT・ROUNDRECT・ELLIPSE・ARC・TEXT の " + std::to_string(stats.uprightShapes) +
                           " 個の図形は角だけを回したため直立したままです。「図形も回転」で地図とともに回転します");
    }
    if (MidRowsDiffer(stats)) {
        warnings.push_back(".MIF のオブジェクト " + std::to_string(ObjectCount(stats)) + " 個に対して .MID の行は " +
                           std::to_string(stats.midRows) +
                           " 行です。他のプログラムでは属性が別のオブジェクトに付くおそれがあります");
    }
    // Only the first such line is quoted; for example, 3 such lines quote the first and add "ほかに 2
    // 行".
    if (stats.linesWithoutCount > 0) {
        std::string text = std::to_string(stats.firstLineWithoutCount) + " 行目 '" +
                           stats.firstLineWithoutCountText +
                           "' は点数か区画数の位置にありますが数ではありません。オブジェクトはその前で終わり、"
                           "行はそのまま書きました";
        if (stats.linesWithoutCount > 1) {
            text += "（同じような行がほかに " + std::to_string(stats.linesWithoutCount - 1) + " 行あります）";
        }
        warnings.push_back(std::move(text));
    }
    // Warnings the run itself found (an earlier output's .MID left as it was).
    warnings.insert(warnings.end(), stats.warnings.begin(), stats.warnings.end());
    // Empty when no check fired and the run added no warnings.
    return warnings;
}

}  // namespace helmert
