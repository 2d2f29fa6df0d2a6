// Hex text: every byte value round trips, either case is read, and bad text is refused.
#include <gtest/gtest.h>

#include <string>

#include "rules/Hex.h"

namespace {

TEST(Hex, EveryByteRoundTripsThroughLowerCaseText) {
    std::string bytes;
    // The counter is an int because an unsigned char could never reach 256, and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::string hex = Common::ToHex(bytes);
    ASSERT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    // At two digits a byte, offset 504 is 2 * 252, so these are the bytes 252 to 255, which are
    // negative where char is signed.
    EXPECT_EQ(hex.substr(504), "fcfdfeff");
    EXPECT_EQ(hex.find_first_of("ABCDEF"), std::string::npos);
    auto back = Common::FromHex(hex);
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(*back, bytes);
    EXPECT_EQ(Common::ToHex(""), "");
}

TEST(Hex, ReadsEitherCaseAndRefusesBadText) {
    struct Row {
        const char* hex;
        const char* bytes;  // null: refused
        // Looked for as a part of the message; an accepted row leaves it empty.
        const char* error = "";
    } rows[] = {
        {"", ""},
        {"4142", "AB"},
        {"6a6B", "jk"},
        {"DEADbeef", "\xDE\xAD\xBE\xEF"},
        {"414", nullptr, "odd length 3"},
        {"4g", nullptr, "not a hex digit at 1"},
        {"0x41", nullptr, "not a hex digit at 1"},  // no prefix
        {" 41", nullptr, "odd length"},
        {"41 ", nullptr, "odd length"},
        {"-1", nullptr, "not a hex digit at 0"},
    };
    // Both rows with a blank are three characters long and must be refused for their length, while
    // "-1" has an even length and must be refused at its first character.
    for (const Row& row : rows) {
        auto read = Common::FromHex(row.hex);
        if (row.bytes) {
            ASSERT_TRUE(read) << row.hex << ": " << read.Error();
            EXPECT_EQ(*read, row.bytes) << row.hex;
        } else {
            ASSERT_FALSE(read) << row.hex;
            EXPECT_NE(read.Error().find(row.error), std::string::npos) << row.hex << ": " << read.Error();
        }
    }
    EXPECT_EQ(Common::HexDigitValue('f'), 15);
    EXPECT_EQ(Common::HexDigitValue('F'), 15);
    EXPECT_EQ(Common::HexDigitValue('g'), -1);
}

}  // namespace
