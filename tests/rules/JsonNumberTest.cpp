// The bounded number reader: numbers at and past each type's bounds, fractions, negative numbers
// into unsigned types, numbers too large for any integer, and values that are no numbers. The
// texts are parsed first, so each number comes as the kind the JSON parser gives it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/JsonNumber.h"

namespace {

// One JSON text and what reading it as T must give. A refused row should name some words in error:
// an empty one is found in every message, so the row would then check only that the read failed.
template <class T>
struct Row {
    const char* text;
    std::optional<T> value;  // none: refused
    std::string error = {};  // part of the refusal
};

// Reads each text through both of nlohmann's value types and requires the same verdict from the
// two, then the same value or the same whole refusal. The row's own words need only be a part of
// that refusal.
template <class T>
void Check(const std::vector<Row<T>>& rows, const char* type) {
    for (const Row<T>& row : rows) {
        const auto json = nlohmann::json::parse(row.text);
        const Common::Result<T> read = Common::ReadNumber<T>(json);
        // The same through the ordered value type the game's records use.
        const Common::Result<T> ordered = Common::ReadNumber<T>(nlohmann::ordered_json::parse(row.text));
        const std::string what = std::string(row.text) + " as " + type;
        // Must come before the dereferences below, which need a value. A failed ASSERT returns
        // from Check alone, so the rest of this table is skipped while the test's later Check
        // calls still run.
        ASSERT_EQ(read.Ok(), row.value.has_value()) << what << ": " << read.Error();
        ASSERT_EQ(ordered.Ok(), read.Ok()) << what;
        if (row.value) {
            EXPECT_EQ(*read, *row.value) << what;
            EXPECT_EQ(*ordered, *row.value) << what;
        } else {
            EXPECT_NE(read.Error().find(row.error), std::string::npos) << what << ": " << read.Error();
            EXPECT_EQ(ordered.Error(), read.Error()) << what;
        }
    }
}

// "2147483647" is parsed as an integer and "2147483647.0" as a double, so the bounds are tried on
// both paths. -0.5 and 1e-9 must be refused, not cut to 0. The minimum is written as -2147483647 -
// 1 because 2147483648 alone does not fit an int.
TEST(JsonNumber, Int32AtAndPastItsBounds) {
    Check<int32_t>(
        {
            {"2147483647", 2147483647},
            {"-2147483648", -2147483647 - 1},
            {"2147483648", {}, "2147483648 is out of range (-2147483648 to 2147483647)"},
            {"-2147483649", {}, "out of range"},
            {"3000000000", {}, "3000000000 is out of range"},
            {"2147483647.0", 2147483647},
            {"2147483648.0", {}, "out of range"},
            {"-2147483648.0", -2147483647 - 1},
            {"-2147483649.0", {}, "out of range"},
            {"1e30", {}, "1e+30 is out of range"},
            {"-1e30", {}, "out of range"},
            {"3.0", 3},
            {"-0.0", 0},
            {"2.5", {}, "2.5 is not a whole number"},
            {"-0.5", {}, "not a whole number"},
            {"1e-9", {}, "not a whole number"},
            {"18446744073709551615", {}, "out of range"},
        },
        "int32");
}

// Just below 2^63 doubles lie 1024 apart, so 9223372036854774784 (2^63 - 1024) is the largest one
// that fits. Comparing a double with INT64_MAX by <= would round the limit up to 2^63 and let 2^63
// itself through, and converting that to int64 is undefined. -2^63 is exact as a double and is
// taken.
TEST(JsonNumber, Int64AtAndPastItsBounds) {
    Check<int64_t>(
        {
            {"9223372036854775807", INT64_MAX},
            {"-9223372036854775808", INT64_MIN},
            {"9223372036854775808", {}, "9223372036854775808 is out of range"},
            // 2^63 as a double: the largest int64 rounds to it, and it is past the range.
            {"9223372036854775807.0", {}, "out of range"},
            {"9.223372036854775808e18", {}, "out of range"},
            {"-9.223372036854775808e18", INT64_MIN},
            {"-9.3e18", {}, "out of range"},
            {"9.2233720368547748e18", 9223372036854774784},
            {"1e30", {}, "out of range"},
            {"4503599627370496.5", 4503599627370496},  // past 2^52 the double itself is whole
        },
        "int64");
}

// The sign has to be judged before any conversion: -1 cast to uint32_t is 4294967295, which is in
// range. Negative zero is not below zero and reads as 0.
TEST(JsonNumber, NegativeNumbersIntoUnsignedTypes) {
    Check<uint32_t>(
        {
            {"4294967295", 4294967295u},
            {"4294967296", {}, "4294967296 is out of range (0 to 4294967295)"},
            {"0", 0u},
            {"-1", {}, "-1 is out of range (0 to 4294967295)"},
            {"-1.0", {}, "out of range"},
            {"-0.0", 0u},
            {"7.0", 7u},
        },
        "uint32");
    // UINT64_MAX is taken as an integer, but as a double it rounds up to 2^64, the same double as
    // both large refused rows; a <= against it would accept them.
    Check<uint64_t>(
        {
            {"18446744073709551615", UINT64_MAX},
            {"18446744073709551616", {}, "out of range"},  // past uint64: the parser's double
            {"-1", {}, "out of range"},
            {"1.8446744073709552e19", {}, "out of range"},
        },
        "uint64");
    Check<uint8_t>({{"255", 255}, {"256", {}, "256 is out of range (0 to 255)"}, {"-1", {}, "out of range"}},
                   "uint8");
    Check<int16_t>({{"-32768", -32768}, {"32768", {}, "out of range"}}, "int16");
}

// The comparison is exact, so each value must be the float nearest to the text: -2147483649 has no
// float of its own and becomes -2147483648, as the literal does. 3.4028234663852886e38 is the
// largest finite float and must still be taken.
TEST(JsonNumber, FloatingPointSizes) {
    Check<float>(
        {
            {"0.1", 0.1f},
            {"3", 3.0f},
            {"-2147483649", -2147483649.0f},
            {"18446744073709551615", 18446744073709551615.0f},
            {"3.4028234663852886e38", 3.4028234663852886e38f},
            {"3.5e38", {}, "3.5e+38 is out of range for a 32-bit number"},
            {"-1e300", {}, "out of range"},
        },
        "float");
    Check<double>(
        {
            {"1e300", 1e300},
            {"-9223372036854775808", -9223372036854775808.0},
        },
        "double");
}

TEST(JsonNumber, ValuesThatAreNoNumbers) {
    Check<int>(
        {
            {"\"7\"", {}, "a string is not a number"},
            {"null", {}, "a null is not a number"},
            {"true", {}, "a boolean is not a number"},
            {"[1]", {}, "an array is not a number"},
            {"{}", {}, "an object is not a number"},
        },
        "int");
}

// The range is that of the underlying type, not of the named constants, so 300 is refused against
// 255. B is 200, past the 127 of a signed byte.
TEST(JsonNumber, EnumerationsAreReadAsTheirNumbers) {
    enum class Small : uint8_t { A = 0, B = 200 };
    Check<Small>({{"200", Small::B},
                  {"0", Small::A},
                  {"300", {}, "300 is out of range (0 to 255)"},
                  {"1.5", {}, "not a whole number"}},
                 "an enumeration of uint8");
}

TEST(JsonNumber, TheFromFunctionsTakeAParsersThreeKinds) {
    EXPECT_EQ(*Common::NumberFromUnsigned<int>(7), 7);
    EXPECT_FALSE(Common::NumberFromUnsigned<int64_t>(uint64_t{1} << 63).Ok());
    EXPECT_EQ(*Common::NumberFromInteger<uint16_t>(65535), 65535);
    // Cast to uint16_t, -1 would become 65535, the very value taken one line above.
    EXPECT_FALSE(Common::NumberFromInteger<uint16_t>(-1).Ok());
    // The JSON parser refuses 1e400 itself; an infinity or NaN from elsewhere is refused here.
    EXPECT_EQ(Common::NumberFromDouble<double>(HUGE_VAL).Error(), "inf is not a finite number");
    // NaN compares false with both bounds, so a check of the form "below the lowest or above the
    // highest" would let it through.
    EXPECT_FALSE(Common::NumberFromDouble<int>(std::nan("")).Ok());
    EXPECT_EQ(Common::NumberFromDouble<int>(-1e300).Error(),
              "-1e+300 is out of range (-2147483648 to 2147483647)");
}

}  // namespace
