/*
 * Tests how a rotation's centre and its degrees/minutes/seconds azimuth are read from text, and
 * how coordinate pairs are then turned about that centre. Each test first builds
 * RotationParameters through ReadParameters, usually by way of the Read helper. It then checks
 * either the stored angle with its cached cosine and sine, or what RotatePoint returns for given
 * pairs. DegreesSignIsLost is checked on its own, apart from ReadParameters. Its job is to tell a
 * caller when a typed minus on a zero degree count has no effect on the angle.
 */
#include "transforms/rotation.h"

#include <cmath>
#include <numbers>
#include <gtest/gtest.h>

#include "base/error.h"

namespace helmert {
namespace {

// Fills a default RotationParameters with a full stop as the decimal separator and returns it by
// value, so no case sees values left by another.
RotationParameters Read(const char* x, const char* y, const char* degrees, const char* minutes,
                        const char* seconds) {
    RotationParameters parameters;
    ReadParameters(parameters, x, y, degrees, minutes, seconds, '.');
    return parameters;
}

TEST(Rotation, AzimuthFromDegreesMinutesSeconds) {
    struct Case {
        const char* degrees;
        const char* minutes;
        const char* seconds;
        double expected;
    };
    // Decimal degrees are degrees + minutes/60 + seconds/3600, and a negative degree count negates
    // the sum of the parts: "1","30" gives 1.5 and "-10","30" gives -(10 + 0.5) = -10.5. "12.5"
    // seconds is 12.5/3600, about 0.00347, and the hexadecimal degree text "$1E" reads as 30.
    const Case cases[] = {
        {"0", "0", "0", 0},
        {"1", "30", "0", 1.5},
        {"-10", "30", "0", -10.5},  // a negative degree count subtracts the rest
        {"-0", "30", "0", 0.5},     // minus zero is zero: minutes are added
        {"0", "-30", "0", -0.5},    // the minutes' own sign counts
        {"0", "0", "12.5", 12.5 / 3600},
        {" 5", "0", "0", 5},        // a space before the digits is fine
        {"$1E", "0", "0", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.degrees) + "/" + c.minutes + "/" + c.seconds);
        const RotationParameters parameters = Read("0", "0", c.degrees, c.minutes, c.seconds);
        EXPECT_DOUBLE_EQ(parameters.AzimuthDegrees, c.expected);
        // The cached cosine and sine must match the angle after conversion to radians, so
        // RotatePoint can rely on them without converting again.
        EXPECT_DOUBLE_EQ(parameters.CosAzimuth, std::cos(c.expected * std::numbers::pi / 180));
        EXPECT_DOUBLE_EQ(parameters.SinAzimuth, std::sin(c.expected * std::numbers::pi / 180));
    }
}

// A degrees text of minus zero keeps the rule (the minutes and seconds are
// added), but the caller learns that the sign typed is lost.
TEST(Rotation, MinusZeroDegreesWithMinutesOrSecondsLoseTheirSign) {
    // lost is true only when the degrees text is a zero written with a minus and the minutes or
    // seconds add something to the angle.
    const struct {
        const char* degrees;
        const char* minutes;
        const char* seconds;
        bool lost;
    } cases[] = {
        {"-0", "30", "0", true},
        {"-0", "0", "12.5", true},
        {" -00", "1", "0", true},
        {"\u2212\uFF10", "30", "0", true},              // the minus sign and a full-width zero
        {"\uFF0D\uFF10", "\uFF13\uFF10", "0", true},    // full-width minus, zero, thirty
        {"\u3000-0", "0", "0,5", false},                  // 0,5 is no number with a full stop
        {"-0", "0", "0", false},                          // nothing to subtract
        {"0", "30", "0", false},
        {"+0", "30", "0", false},
        {"-1", "30", "0", false},                         // a true negative count subtracts
        {"-0", "x", "0", false},                          // the parse error speaks instead
        {"-0x", "30", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.degrees) + "/" + c.minutes + "/" + c.seconds);
        EXPECT_EQ(DegreesSignIsLost(c.degrees, c.minutes, c.seconds, '.'), c.lost);
    }
    // With a comma as separator, "0,5" seconds parses as half a second, so the case that gave
    // false under a full stop now reports the sign as lost.
    EXPECT_TRUE(DegreesSignIsLost("-0", "0", "0,5", ','));
}

TEST(Rotation, CentreYGoesWithTheFirstNumber) {
    struct Case {
        const char* degrees;
        double p, q, expectedP, expectedQ;
    };
    // Centre X 1000, centre Y 2000: the fixed point is (2000, 1000).
    const Case cases[] = {
        {"90", 2100, 1000, 2000, 1100},
        {"30", 2100, 1000, 2086.6025403784439, 1050},
        {"0", 2100, 1000, 2100, 1000},
        {"180", 2100, 1000, 1900, 1000},
        {"45", 2000, 1000, 2000, 1000},  // the centre maps to itself
        {"-90", 2000, 1100, 2100, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Centre Y is subtracted from the first number and centre X from the second, and the
        // offset turns counter-clockwise. At 30 degrees, (2100, 1000) has offset (100, 0), which
        // becomes (100·cos30, 100·sin30) = (86.60, 50). Adding the centre back gives (2086.60,
        // 1050).
        const RotationParameters parameters = Read("1000", "2000", c.degrees, "0", "0");
        const auto [p, q] = RotatePoint(parameters, c.p, c.q);
        EXPECT_NEAR(p, c.expectedP, 1e-9);
        EXPECT_NEAR(q, c.expectedQ, 1e-9);
    }
}

TEST(Rotation, QuarterAndHalfTurnsAboutTheOrigin) {
    // A tolerance is needed because cos 90° is about 6e-17 in doubles, not zero: (3, 4) becomes
    // (3·0 − 4·1, 3·1 + 4·0) = (−4, 3).
    const RotationParameters quarter = Read("0", "0", "90", "0", "0");
    const auto [p1, q1] = RotatePoint(quarter, 3, 4);
    EXPECT_NEAR(p1, -4, 1e-12);
    EXPECT_NEAR(q1, 3, 1e-12);
    const RotationParameters half = Read("0", "0", "180", "0", "0");
    const auto [p2, q2] = RotatePoint(half, 3, 4);
    EXPECT_NEAR(p2, -3, 1e-12);
    EXPECT_NEAR(q2, -4, 1e-12);
}

TEST(Rotation, ZeroAzimuthKeepsEveryPair) {
    // A zero azimuth gives cos 1 and sin 0, so only the subtract-then-add of the centre can change
    // a value.
    const RotationParameters parameters = Read("123.25", "-77", "0", "0", "0");
    for (double p : {0.0, -1234567.5, 3644472.125, 1e-9}) {
        const auto [rp, rq] = RotatePoint(parameters, p, 6679512.723);
        // Up to rounding in the last bit of the larger of value and centre.
        EXPECT_NEAR(rp, p, 1e-8);
        EXPECT_DOUBLE_EQ(rq, 6679512.723);
    }
}

TEST(Rotation, TurningBackRestoresThePair) {
    const RotationParameters forward = Read("-45000.5", "12000.25", "12", "34", "56.789");
    // Under the sign rule, "-12","34","56.789" is the exact negative of the forward angle, so the
    // second rotation undoes the first.
    const RotationParameters back = Read("-45000.5", "12000.25", "-12", "34", "56.789");
    // The loop visits 17 values of p, from −1e6 up to about 9.75e5. The 1e-7 tolerance covers
    // rounding at coordinates of a million.
    for (double p = -1e6; p <= 1e6; p += 123456.7) {
        const auto [fp, fq] = RotatePoint(forward, p, -p / 3);
        const auto [bp, bq] = RotatePoint(back, fp, fq);
        EXPECT_NEAR(bp, p, 1e-7);
        EXPECT_NEAR(bq, -p / 3, 1e-7);
    }
}

TEST(Rotation, ABadTextStopsAtOnceAndKeepsEarlierValues) {
    RotationParameters parameters = Read("1", "2", "3", "0", "0");
    struct Case {
        const char* x;
        const char* y;
        const char* degrees;
        const char* minutes;
        const char* seconds;
        const char* message;
        double centreX, centreY;
    };
    // The five texts are read in order x, y, degrees, minutes, seconds, and the first bad one
    // throws. Values read before it are already stored: "abc" leaves the centre at (1, 2), while
    // "7","" has already set CentreX to 7. A trailing blank in the degrees ("5 ") is refused,
    // unlike the leading blank accepted earlier.
    const Case cases[] = {
        {"abc", "9", "9", "9", "9", "'abc' は浮動小数点数ではありません", 1, 2},
        {"7", "", "9", "9", "9", "'' は浮動小数点数ではありません", 7, 2},
        {"7", "8", "5 ", "9", "9", "'5 ' は整数ではありません", 7, 8},
        {"7", "8", "", "9", "9", "'' は整数ではありません", 7, 8},
        {"7", "8", "9", "1.5", "9", "'1.5' は整数ではありません", 7, 8},
        {"7", "8", "9", "9", "x", "'x' は浮動小数点数ではありません", 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The centre is reset before each case, so each expected centre reflects only that call.
        parameters.CentreX = 1;
        parameters.CentreY = 2;
        try {
            ReadParameters(parameters, c.x, c.y, c.degrees, c.minutes, c.seconds, '.');
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(parameters.CentreX, c.centreX);
        EXPECT_EQ(parameters.CentreY, c.centreY);
        EXPECT_EQ(parameters.AzimuthDegrees, 3);  // the angle keeps its old value
    }
}

TEST(Rotation, ParametersUseTheGivenDecimalSeparator) {
    RotationParameters parameters;
    // The separator applies to the centre and to the seconds alike; 1.5 seconds is 1.5/3600
    // degrees.
    ReadParameters(parameters, "1,5", "2,25", "0", "0", "1,5", ',');
    EXPECT_EQ(parameters.CentreX, 1.5);
    EXPECT_EQ(parameters.CentreY, 2.25);
    EXPECT_DOUBLE_EQ(parameters.AzimuthDegrees, 1.5 / 3600);
}

}  // namespace
}  // namespace helmert
