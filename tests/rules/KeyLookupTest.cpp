// Key lookup: the exact key before a key that differs only in case, the first such key when
// there are several, ASCII case only, and nothing for a missing key or a value that is no object.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "rules/KeyLookup.h"

namespace {

// `firstOfTwo`: what "nextWin" finds among "NextWin" (4) and "nextwin" (5), the first of them in
// the object's own order (the document's for ordered_json, the keys' byte order for json).
template <class Json>
void CheckLookups(int firstOfTwo) {
    const Json object = Json::parse(R"({"Amount": 1, "amount": 2, "AMOUNT": 3, "nextwin": 5, "NextWin": 4,
                                        "Level": 6, "caf\u00e9": 7, "": 9})");
    struct Row {
        const char* key;
        int value;  // 0: not found
    } rows[] = {
        {"amount", 2},            // exact, though "Amount" comes first
        {"Amount", 1},            // exact
        {"AMOUNT", 3},            // exact
        {"nextWin", firstOfTwo},  // no exact key: the first key equal without regard to case
        {"level", 6},
        {"LEVEL", 6},
        {"levels", 0},
        {"leve", 0},
        {"CAF\xC3\xA9", 7},
        {"CAF\xC3\x89", 0},  // only ASCII letters fold: not é and É
        {"", 9},
    };
    for (const Row& row : rows) {
        const Json* found = Common::FindKey(object, row.key);
        if (row.value == 0) {
            EXPECT_EQ(found, nullptr) << row.key;
        } else {
            ASSERT_NE(found, nullptr) << row.key;
            EXPECT_EQ(found->template get<int>(), row.value) << row.key;
        }
    }
    for (const char* notObject : {"[1, 2]", "\"amount\"", "null", "3"})
        EXPECT_EQ(Common::FindKey(Json::parse(notObject), "amount"), nullptr) << notObject;
}

TEST(KeyLookup, ExactKeyFirstThenTheFirstKeyEqualButForCase) {
    CheckLookups<nlohmann::json>(4);          // "NextWin" sorts before "nextwin"
    CheckLookups<nlohmann::ordered_json>(5);  // "nextwin" comes first in the text
}

TEST(KeyLookup, EqualsIgnoringCaseFoldsAsciiLettersOnly) {
    EXPECT_TRUE(Common::EqualsIgnoringCase("requestType", "REQUESTTYPE"));
    EXPECT_TRUE(Common::EqualsIgnoringCase("", ""));
    EXPECT_FALSE(Common::EqualsIgnoringCase("a", "ab"));
    EXPECT_FALSE(Common::EqualsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by the case bit
    EXPECT_FALSE(Common::EqualsIgnoringCase("@", "`"));
    EXPECT_FALSE(Common::EqualsIgnoringCase("\xC3\xA9", "\xC3\x89"));  // é and É
}

}  // namespace
