/*
 * Checks the text helpers behind parameter display and entry: formatting values, reading numbers
 * typed as text, removing units and spaces, and copying names into fixed buffers. Reading is
 * strict, so a unit or a space left in the text makes it no number; stripping and trimming are
 * separate steps that have to come first.
 */
#include "params/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace fw {
namespace {

TEST(TextTest, RoundedNeverShowsNegativeZero) {
    // At one decimal -0.04 rounds to zero and must lose its sign, while -0.06 rounds to -0.1 and
    // keeps it.
    EXPECT_EQ(format_rounded(-0.04f, 1), "0.0");
    EXPECT_EQ(format_rounded(-0.4f, 0), "0");
    EXPECT_EQ(format_rounded(-0.06f, 1), "-0.1");
    EXPECT_EQ(format_rounded(-18.0f, 1), "-18.0");
}

TEST(TextTest, HertzSwitchesToKilohertzAtOneThousand) {
    EXPECT_EQ(format_hertz(20.0f, 0), "20 Hz");
    EXPECT_EQ(format_hertz(999.0f, 0), "999 Hz");
    // Kilohertz keep one decimal even when none is asked for.
    EXPECT_EQ(format_hertz(1000.0f, 0), "1.0 kHz");
    EXPECT_EQ(format_hertz(2500.0f, 1), "2.5 kHz");
}

TEST(TextTest, ReadsDecimalNumbersOnly) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // A one and 400 zeros, 1e400 written out, so overflow is reached without an exponent.
    const std::string hundreds_of_digits = "1" + std::string(400, '0');
    struct Case {
        std::string text;
        std::optional<double> value;
    } const cases[] = {
        {"-12", -12.0}, {"+3.5", 3.5}, {"1e2", 100.0}, {"-0.25E+1", -2.5}, {".5", 0.5}, {"5.", 5.0},
        {"5e-50", 5e-50}, {"1e-310", 1e-310},
        // Beyond a double: the largest one of the sign, or zero for an underflow.
        {"1e400", kMax}, {"-1e400", -kMax}, {hundreds_of_digits, kMax}, {"1e-400", 0.0}, {"-1e-400", 0.0},
        {"0.0001e-320", 0.0}, {"0e999999999999", 0.0},
        // Not decimal numbers.
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}, {"abc", std::nullopt},
        {"inf", std::nullopt}, {"+inf", std::nullopt}, {"-inf", std::nullopt}, {"Infinity", std::nullopt},
        {"INF", std::nullopt}, {"nan", std::nullopt}, {"-NaN", std::nullopt}, {"+-5", std::nullopt},
        {"-+5", std::nullopt}, {"--5", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt},
        {"e5", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e5.0", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"-12dB", std::nullopt},
    };
    // An empty optional equals only another empty one, so a refused text cannot pass for zero.
    // Negative and positive zero compare equal, so the sign of an underflow is not checked.
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << "'" << c.text << "'";
}

TEST(TextTest, StripsEveryTrailingSuffixCopy) {
    // The suffix includes its leading space, which is why "-12dB" stays whole. Every text ends
    // with an empty suffix, so that case must return rather than strip for ever.
    EXPECT_EQ(strip_suffixes("-12 dB dB", " dB"), "-12");
    EXPECT_EQ(strip_suffixes("-12dB", " dB"), "-12dB");
    EXPECT_EQ(strip_suffixes("85", ""), "85");
    EXPECT_EQ(trim("  \t4 \n"), "4");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(TextTest, CopiesIntoFixedBuffersOnWholeUtf8Sequences) {
    // Six bytes hold five of text and the terminator.
    char out[6];
    copy_utf8("Comp", out);
    EXPECT_STREQ(out, "Comp");
    copy_utf8("Compressor", out);
    EXPECT_STREQ(out, "Compr") << "cut to the buffer, terminated";
    copy_utf8("Comp\xC3\xA9!", out);  // "Compé!": the two-byte é does not fit after "Comp"
    EXPECT_STREQ(out, "Comp");
    // With room for the terminator alone, the copy is an empty string.
    char one[1];
    copy_utf8("x", one);
    EXPECT_STREQ(one, "");
}

}  // namespace
}  // namespace fw
