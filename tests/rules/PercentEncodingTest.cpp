// Percent-encoding: the unreserved characters and the caller's own stay, everything else is
// escaped with upper-case digits, any byte round trips, and a "%" without two hex digits is
// refused (or kept, by the lenient reader).
#include <gtest/gtest.h>

#include <string>

#include "rules/PercentEncoding.h"

namespace {

TEST(PercentEncoding, EncodesAllButTheUnreservedAndTheCallersOwn) {
    struct Row {
        const char* text;
        const char* keep;
        const char* encoded;
    } rows[] = {
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"a b+c", "", "a%20b%2Bc"},
        {"/functions/Chess-Core", "", "%2Ffunctions%2FChess-Core"},
        {"/functions/Chess-Core", "/", "/functions/Chess-Core"},
        {"wc:abc@1?bridge=https://b.example&key=0f", "",
         "wc%3Aabc%401%3Fbridge%3Dhttps%3A%2F%2Fb.example%26key%3D0f"},
        {"it's (a) *star*!", "!*'()", "it's%20(a)%20*star*!"},
        {"caf\xC3\xA9", "", "caf%C3%A9"},
        {"100%", "", "100%25"},
        {"", "", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(Common::PercentEncode(row.text, row.keep), row.encoded) << row.text;
    // A NUL byte is escaped even though a kept set is a C string.
    EXPECT_EQ(Common::PercentEncode(std::string("a\0b", 3), "!"), "a%00b");
}

TEST(PercentEncoding, EveryByteRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    for (const char* keep : {"", "/", "!*'()"}) {
        auto back = Common::PercentDecode(Common::PercentEncode(bytes, keep));
        ASSERT_TRUE(back) << back.Error();
        EXPECT_EQ(*back, bytes) << keep;
    }
}

TEST(PercentEncoding, DecodingRefusesOrKeepsAStrayPercent) {
    struct Row {
        const char* text;
        const char* strict;  // null: refused
        const char* lenient;
    } rows[] = {
        {"a%20b", "a b", "a b"},   {"%2f%2F", "//", "//"},  {"a+b", "a+b", "a+b"},
        {"100%", nullptr, "100%"}, {"%4", nullptr, "%4"},   {"%zz%41", nullptr, "%zzA"},
        {"%%41", nullptr, "%A"},   {"%41%", nullptr, "A%"}, {"", "", ""},
    };
    for (const Row& row : rows) {
        auto strict = Common::PercentDecode(row.text);
        if (row.strict) {
            ASSERT_TRUE(strict) << row.text << ": " << strict.Error();
            EXPECT_EQ(*strict, row.strict) << row.text;
        } else {
            EXPECT_FALSE(strict) << row.text;
        }
        EXPECT_EQ(Common::PercentDecodeKeepingStrays(row.text), row.lenient) << row.text;
    }
}

}  // namespace
