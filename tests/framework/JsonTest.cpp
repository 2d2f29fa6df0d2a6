// The record mapping: exact keys in declaration order, case-insensitive reading, defaults,
// and the whole record refused on a value of the wrong type.
#include "framework/Json.h"

#include <gtest/gtest.h>

namespace {

// Angry is 3 and not 1, so the written text shows that the enum's value is used and not its
// position.
enum class Mood { Calm = 0, Angry = 3 };

struct Inner {
    int base = 0;
    float bonus = 0;
    TORVAN_RECORD(Inner, base, bonus)
};

struct Parent {
    std::string gameName;
    std::optional<std::string> note;
    // Defaults to true, so a missing key that keeps the default can be told from one that resets
    // the field to false.
    bool guest = true;
    TORVAN_RECORD(Parent, gameName, note, guest)
};

// Has one field of each kind the mapping handles, on top of a base record. The derived macro names
// the base so that its fields are written and read too, before the ones listed here.
struct Child : Parent {
    int withdrawMin = -1;
    int64_t serverTime = 0;
    float amount = 0;
    double revenue = 0;
    Mood mood = Mood::Calm;
    std::optional<Inner> inner;
    std::vector<Inner> list;
    std::string nextWin_jackpotWheel;
    TORVAN_RECORD_DERIVED(Child, Parent, withdrawMin, serverTime, amount, revenue, mood, inner, list,
                          nextWin_jackpotWheel)
};

TEST(Json, WritesEveryFieldInDeclarationOrderBaseFirst) {
    Child c;
    c.gameName = "chess";
    // The nearest float to 0.1 is about 0.100000001 as a double. The expected text is a plain 0.1,
    // so floats must be written with their own short digits and not widened first.
    c.amount = 0.1f;
    c.mood = Mood::Angry;
    c.list.push_back({2, 1.5f});
    EXPECT_EQ(Torvan::Json::Write(c),
              R"({"gameName":"chess","note":null,"guest":true,"withdrawMin":-1,"serverTime":0,"amount":0.1,)"
              R"("revenue":0.0,"mood":3,"inner":null,"list":[{"base":2,"bonus":1.5}],"nextWin_jackpotWheel":""})");
}

TEST(Json, ReadsExactKeyFirstThenIgnoringCaseAndKeepsDefaults) {
    // "GAMENAME" comes first in the text, yet the exact key wins. "withdrawmin" and "INNER" have
    // no exact match and are found by ignoring case, and the unknown key is skipped.
    auto parsed = Torvan::Json::Parse<Child>(
        R"({"GAMENAME":"loose","gameName":"exact","withdrawmin":7,"unknown":{"x":1},)"
        R"("INNER":{"BASE":4},"serverTime":1700000000000,"amount":3})");
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    ASSERT_TRUE(parsed.Ok() && *parsed);
    EXPECT_EQ((*parsed)->gameName, "exact");
    EXPECT_EQ((*parsed)->withdrawMin, 7);
    EXPECT_EQ((*parsed)->serverTime, 1700000000000);
    EXPECT_FLOAT_EQ((*parsed)->amount, 3.0f);
    ASSERT_TRUE((*parsed)->inner);
    EXPECT_EQ((*parsed)->inner->base, 4);
    EXPECT_FLOAT_EQ((*parsed)->inner->bonus, 0.0f);
    EXPECT_TRUE((*parsed)->guest);  // missing key: default kept
    EXPECT_FALSE((*parsed)->note);
}

TEST(Json, RoundTripKeepsValues) {
    Child c;
    c.gameName = "g";
    c.note = "n";
    c.guest = false;
    c.serverTime = -5;
    c.revenue = 0.0123456789;
    c.inner = Inner{1, 2.25f};
    auto back = Torvan::Json::Parse<Child>(Torvan::Json::Write(c));
    ASSERT_TRUE(back.Ok() && *back) << back.Error();
    // Comparing the two texts covers every field at once and needs no equality operator on the
    // records.
    EXPECT_EQ(Torvan::Json::Write(**back), Torvan::Json::Write(c));
}

TEST(Json, WrongTypeRefusesTheWholeRecord) {
    struct Case {
        const char* text;
        const char* expectInError;
    };
    // An int ends at 2147483647, so 3000000000 is refused although it is whole. A float ends near
    // 3.4e38, so -3.5e38 is refused although a double holds it, and 1e400 is too large even for a
    // double. The second column is only a part of the message; for nested values it is the path,
    // such as list[1].base for the second element.
    const Case cases[] = {
        {R"({"withdrawMin":"5"})", "withdrawMin"},
        {R"({"withdrawMin":2.5})", "withdrawMin"},
        {R"({"withdrawMin":9999999999})", "withdrawMin"},
        {R"({"withdrawMin":3000000000})", "'withdrawMin': 3000000000 is out of range"},
        {R"({"withdrawMin":1e30})", "'withdrawMin': 1e+30 is out of range"},
        // 2^63 as a double is past int64's range (converting it is undefined behaviour).
        {R"({"serverTime":9223372036854775808.0})", "'serverTime': 9.223372036854776e+18 is out of range"},
        {R"({"serverTime":9223372036854775808})", "'serverTime': 9223372036854775808 is out of range"},
        {R"({"serverTime":-9.3e18})", "serverTime"},
        {R"({"guest":1})", "guest"},
        {R"({"gameName":5})", "gameName"},
        {R"({"inner":{"base":true}})", "inner.base"},
        {R"({"list":{"base":1}})", "list"},
        {R"({"list":[{"base":1},{"base":"x"}]})", "list[1].base"},
        {R"({"amount":null})", "amount"},
        {R"({"amount":9.2e56})", "amount"},
        {R"({"amount":-3.5e38})", "amount"},
        {R"({"revenue":1e400})", "overflow"},
        {R"({"inner":{"bonus":-1e39}})", "inner.bonus"},
        {R"([1,2])", "object"},
        {R"({"gameName":)", "parse"},
    };
    for (const auto& c : cases) {
        auto parsed = Torvan::Json::Parse<Child>(c.text);
        EXPECT_FALSE(parsed.Ok()) << c.text;
        EXPECT_NE(parsed.Error().find(c.expectInError), std::string::npos) << c.text << " -> " << parsed.Error();
    }
}

TEST(Json, EmptyOrNullTextIsNoRecordWithoutError) {
    for (const char* text : {"", "  \n", "null"}) {
        auto parsed = Torvan::Json::Parse<Child>(text);
        EXPECT_TRUE(parsed.Ok()) << text;
        // Parsing has three outcomes: an error, success without a record, and success with one.
        // Callers must check both levels before they dereference.
        EXPECT_FALSE(parsed.Ok() && *parsed) << text;
    }
}

TEST(Json, IntegralFloatsAndNullContainersAreAccepted) {
    // 3.0 fits an int because nothing is lost, while 2.5 is refused above. Null empties a list or
    // a string, but for a number it is an error.
    auto parsed = Torvan::Json::Parse<Child>(R"({"withdrawMin":3.0,"note":null,"list":null,"gameName":null})");
    ASSERT_TRUE(parsed.Ok() && *parsed) << parsed.Error();
    EXPECT_EQ((*parsed)->withdrawMin, 3);
    EXPECT_TRUE((*parsed)->list.empty());
    EXPECT_EQ((*parsed)->gameName, "");
}

TEST(Json, ListsOfRecordsReadAndWrite) {
    auto parsed = Torvan::Json::Parse<std::vector<Inner>>(R"([{"base":1},{"bonus":0.5}])");
    ASSERT_TRUE(parsed.Ok() && *parsed) << parsed.Error();
    ASSERT_EQ((*parsed)->size(), 2u);
    // Each element fills its own missing fields with defaults: the first gets bonus 0.0 and the
    // second base 0.
    EXPECT_EQ(Torvan::Json::Write(**parsed), R"([{"base":1,"bonus":0.0},{"base":0,"bonus":0.5}])");
}

}  // namespace
