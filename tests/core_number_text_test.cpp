/*
 * Pins down how numbers become text, how they are rounded and how typed text is read back.
 * number_text is compared with fixed strings, and round_to with fixed results and then with a
 * slower reference built on the standard library. read_number is tried on accepted and refused
 * input, where refusal is an empty optional and not a zero. The three functions share no state, so
 * each test stands alone.
 */
#include "core/model/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace sendrilo;

// A whole double keeps its .0, an integer has none. Exponents begin at 1e16 and below 0.0001, with
// at least two digits: 9999999999999998.0, the last double before 1e16, is still written out,
// while 0.00001 becomes 1e-05.
TEST(NumberText, FloatsAsShortestRoundTrip) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {7500.0, "7500.0"},
        {33.333, "33.333"},
        {0.1, "0.1"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1.5e-05, "1.5e-05"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789.125, "123456789.125"},
        {-2.5, "-2.5"},
        {0.55, "0.55"},
        {1e22, "1e+22"},
        {1.2345e-7, "1.2345e-07"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
    EXPECT_EQ(number_text(500), "500");
    EXPECT_EQ(number_text(-3LL), "-3");
    EXPECT_EQ(number_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(number_text(std::nan("")), "nan");
}

// What counts is the stored binary value. 0.125 is exact, a true tie, and goes to the even 0.12.
// 2.675 is stored slightly low and gives 2.67, while 0.5 / 100 is stored slightly above 0.005 and
// gives 0.01.
TEST(NumberText, RoundsExactBinaryValueHalvesToEven) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.67},    {0.125, 2, 0.12},      {0.375, 2, 0.38},     {66.6666666, 3, 66.667},
        {0.5, 0, 0.0},       {1.5, 0, 2.0},         {2.5, 0, 2.0},        {-2.675, 2, -2.67},
        {0.3 / 100, 2, 0.0}, {12.5 / 100, 2, 0.12}, {20.5 / 100, 2, 0.2}, {0.5 / 100, 2, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_to(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
}

// The quick path must give what printing to the decimals and reading back gives, the signs of
// zero included, for ordinary amounts, values a hair off a tie and exact ties.
TEST(NumberText, RoundingAgreesWithPrintingAndReadingBack) {
    // The reference result. 512 characters are enough for the longest value here, 1e300 with six
    // decimals, at 308 characters. A zero result takes the sign of the input, so -0.0004 at three
    // decimals gives -0.0.
    auto printed = [](double value, int decimals) {
        char buf[512];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        double out = 0;
        std::from_chars(buf, res.ptr, out);
        return out == 0 ? std::copysign(0.0, value) : out;
    };
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> amount(-5000, 5000);
    std::vector<double> values = {0.0, -0.0, 1e-300, -4e-4, 4e-4, 5e-4, 0.0005, 1e14, 3.0e15, 1e300};
    for (int i = 0; i < 200000; ++i) values.push_back(amount(random));
    for (int i = 0; i < 20000; ++i) {
        // Halves at three decimals, exactly and one step either side.
        const double tie = (std::floor(amount(random) * 1000) + 0.5) / 1000;
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)});
    }
    for (double v : values)
        for (int d : {0, 2, 3, 6}) {
            const double want = printed(v, d), got = round_to(v, d);
            // -0.0 == 0.0 is true, so the sign bits are compared as well. ASSERT ends the test at
            // the first mismatch instead of printing up to a million.
            ASSERT_TRUE(want == got && std::signbit(want) == std::signbit(got))
                << v << " to " << d << ": " << got << " instead of " << want;
        }
}

// Outer spaces and full-width digits are accepted, and one underscore between digits, but no
// comma, unit or comparison sign. The last literal is split because a hex escape takes in all hex
// digits after it and would swallow the 8.
TEST(NumberText, ReadsDecimalNumbers) {
    struct Case {
        const char* text;
        bool reads;
        double value;
    } cases[] = {
        {"46", true, 46.0},
        {" 12.5 ", true, 12.5},
        {"-7.5", true, -7.5},
        {"+3", true, 3.0},
        {"1e-3", true, 0.001},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"４６", true, 46.0},
        {"1_000", true, 1000.0},
        {"", false, 0},
        {"  ", false, 0},
        {"46%", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"1,5", false, 0},
        {"_1", false, 0},
        {"1__0", false, 0},
        {".", false, 0},
        {"<0.1", false, 0},
        {"\xE3\x80\x80"
         "8\xE3\x80\x80",
         true, 8.0},
    };
    for (const auto& c : cases) {
        auto v = read_number(c.text);
        EXPECT_EQ(v.has_value(), c.reads) << c.text;
        if (v && c.reads) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    // Infinity and nan count as numbers here, so a caller that needs a finite amount has to check
    // for that itself.
    EXPECT_TRUE(std::isinf(*read_number("-Infinity")));
    EXPECT_TRUE(std::isnan(*read_number("nan")));
}
