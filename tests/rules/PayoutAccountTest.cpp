// The payout account rules the game and the backend share: the Lightning address pattern, the
// ZEBEDEE gamertag, and which kinds a backend takes in each mode. The Lightning address matcher
// is checked against the pattern itself, run by RE2, on generated texts.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rules/PayoutAccount.h"

namespace {

using Common::IsLightningAddress;
using Common::IsZebedeeGamertag;
using Common::PayoutAccountKind;
using Common::PayoutAccountKindOf;

struct Case {
    const char* why;
    // A std::string and not a C string, so that a row can hold a NUL inside its text.
    std::string text;
    bool accepted;
};

// The explicit length 22 (6 + 1 + 15) keeps what follows the NUL; without it the text would be
// "player", refused merely for its missing at sign. The longest accepted row has 305 letters and
// the 15 characters of "@wallet.example", 320 in all. The trailing line break matters because "$"
// in some regex dialects also matches just before one.
TEST(PayoutAccount, LightningAddressPattern) {
    const Case cases[] = {
        {"lower-case letters, one at sign, a dotted domain", "player@wallet.example", true},
        {"digits and the allowed punctuation in the local part", "a1!#$%&'*+-/=?^_`{|}~@x.io", true},
        {"dot-separated runs", "first.last@mail.wallet.example", true},
        {"one upper-case letter", "Player@wallet.example", false},
        {"upper-case in the domain", "player@Wallet.example", false},
        {"a domain without any dot", "player@localhost", false},
        {"a single dot after the top label", "player@wallet.example.", true},
        {"two dots after the top label", "player@wallet.example..", false},
        {"a top label ending in a digit", "player@wallet.ex4", false},
        {"a top label starting with a digit", "player@wallet.4ex", false},
        {"a digit inside the top label", "player@wallet.e4x", true},
        {"a label may hold - . _ ~ inside", "p@my-w_a~l.let.example", true},
        {"a label may not start with -", "p@-wallet.example", false},
        {"a dot at the start of the local part", ".player@wallet.example", false},
        {"two dots in a row in the local part", "pla..yer@wallet.example", false},
        {"no at sign", "player.wallet.example", false},
        {"two at signs", "pl@yer@wallet.example", false},
        {"empty", "", false},
        {"a quoted local part", "\"john doe\"@wallet.example", true},
        {"a quoted local part with an escaped quote", "\"a\\\"b\"@wallet.example", true},
        {"an upper-case letter in a quoted local part", "\"john doE\"@wallet.example", false},
        {"a quoted local part with folding white space", "\"a\r\n b\"@wallet.example", true},
        {"an unclosed quote", "\"john@wallet.example", false},
        {"a bare line break in quotes", "\"a\nb\"@wallet.example", false},
        {"non-ASCII letters of the ranges", "jos\xC3\xA9@caf\xC3\xA9.example", true},
        {"a non-ASCII top label", "p@wallet.\xE4\xBE\x8B\xE5\xAD\x90", true},
        {"an emoji (outside the ranges)", "p\xF0\x9F\x98\x80@wallet.example", false},
        {"U+FDD0, between the ranges", "p\xEF\xB7\x90@wallet.example", false},
        {"a trailing line break", "player@wallet.example\n", false},
        {"a second line", "player@wallet.example\nother@wallet.example", false},
        {"a control character", "pla\x01yer@wallet.example", false},
        {"a NUL inside", std::string("player\0@wallet.example", 22), false},
        {"invalid UTF-8", "p\xC3@wallet.example", false},
        {"an overlong encoding", "p\xC0\xAF@wallet.example", false},
        {"a blank around", " player@wallet.example", false},
        {"10,000 characters", std::string(9990, 'a') + "@wallet.example", false},
        {"the longest taken", std::string(320 - 15, 'a') + "@wallet.example", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLightningAddress(c.text), c.accepted) << c.why << ": " << c.text;
}

// The rows refused for a character are all between 2 and 32 bytes long, so their length cannot be
// what refuses them.
TEST(PayoutAccount, ZebedeeGamertagIsTwoToThirtyTwoLettersDigitsAndPunctuation) {
    const Case cases[] = {
        {"a plain tag", "player1", true},
        {"upper case and the three punctuation marks", "Player.One-2_x", true},
        {"the shortest", "ab", true},
        {"the longest", std::string(32, 'a'), true},
        {"one character", "x", false},
        {"33 characters", std::string(33, 'a'), false},
        {"40 characters", std::string(40, 'a'), false},
        {"an emoji", "king\xF0\x9F\x91\x91", false},
        {"a space", "my tag", false},
        {"an at sign", "player@example.com", false},
        {"non-ASCII letters", "jos\xC3\xA9", false},
        {"empty", "", false},
        {"a line break", "play\ner", false},
        {"a tab", "play\ter", false},
        {"invalid UTF-8", "pl\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsZebedeeGamertag(c.text), c.accepted) << c.why << ": " << c.text;
}

// The one decision both sides make: in ZEBEDEE mode a gamertag or a Lightning address (routed by
// its kind), in Lightning mode a Lightning address only.
TEST(PayoutAccount, EachModeTakesItsKindsAndNamesTheRefusal) {
    // Compared as whole texts below, so a change of wording in the rules has to be made here too.
    const std::string zebedeeRefusal = "gamertag is not a valid ZEBEDEE gamertag or Lightning address";
    const std::string lightningRefusal = "gamertag is not a valid Lightning address";
    struct ModeCase {
        std::string text;
        std::optional<PayoutAccountKind> zebedee;    // none: refused in ZEBEDEE mode
        std::optional<PayoutAccountKind> lightning;  // none: refused in Lightning mode
    } cases[] = {
        {"player1", PayoutAccountKind::Gamertag, std::nullopt},
        {"player@example.com", PayoutAccountKind::LightningAddress, PayoutAccountKind::LightningAddress},
        {"Player@example.com", std::nullopt, std::nullopt},
        {"king\xF0\x9F\x91\x91", std::nullopt, std::nullopt},
        {"my tag", std::nullopt, std::nullopt},
        {"x", std::nullopt, std::nullopt},
        {std::string(40, 'a'), std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const ModeCase& c : cases) {
        for (bool zebedee : {true, false}) {
            const auto expected = zebedee ? c.zebedee : c.lightning;
            const auto kind = PayoutAccountKindOf(c.text, zebedee);
            const std::string what = c.text + (zebedee ? " (ZEBEDEE mode)" : " (Lightning mode)");
            ASSERT_EQ(kind.Ok(), expected.has_value()) << what << ": " << kind.Error();
            // The yes-or-no form must give the same verdict as the form that names the kind.
            EXPECT_EQ(Common::IsPayoutAccount(c.text, zebedee), expected.has_value()) << what;
            if (expected) {
                EXPECT_EQ(*kind, *expected) << what;
            } else {
                EXPECT_EQ(kind.Error(), zebedee ? zebedeeRefusal : lightningRefusal) << what;
            }
        }
    }
}

// The address pattern as RE2 reads it (UTF-8; the non-ASCII ranges as code points).
#define U_RANGES "\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}"
// A local part, an at sign, one or more labels each followed by a dot, a top label, and an
// optional last dot. The local part is either runs of plain characters joined by single dots, or
// quoted text in which a line break counts only as CR LF followed by a blank or tab. The top label
// begins and ends with a letter but may hold digits inside, so "e4x" fits and "ex4" does not. RE2
// reads \d as ASCII digits only.
constexpr const char* kLightningPattern =
    "^((([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+"
    "(\\.([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+)*)"
    "|((\\x22)((((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?"
    "(([\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]|\\x21|[\\x23-\\x5b]|[\\x5d-\\x7e]|[" U_RANGES
    "])"
    "|(\\\\([\\x01-\\x09\\x0b\\x0c\\x0d-\\x7f]|[" U_RANGES
    "]))))*"
    "(((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?(\\x22)))"
    "@((([a-z]|\\d|[" U_RANGES "])|(([a-z]|\\d|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*"
    "([a-z]|\\d|[" U_RANGES
    "])))\\.)+"
    "(([a-z]|[" U_RANGES "])|(([a-z]|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*"
    "([a-z]|[" U_RANGES "])))\\.?$";
#undef U_RANGES

// The matcher also refuses very long text, which the pattern does not. The generated texts stay
// under 70 bytes, so that difference cannot show up here.
TEST(PayoutAccount, LightningAddressMatcherAgreesWithThePatternOnGeneratedTexts) {
    // Quiet keeps RE2 from logging a bad pattern; the assertion below reports it instead.
    const RE2 pattern(kLightningPattern, RE2::Quiet);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    // Texts of the grammar's own pieces, joined at random (an address's shape for most of them),
    // with a stray piece put in at a random place in a third of them: they land on both sides of
    // every rule.
    const std::vector<std::string> any = {
        "a",
        "z",
        "0",
        "9",
        "A",
        ".",
        "..",
        "@",
        "-",
        "_",
        "~",
        "!",
        "#",
        "/",
        "\"",
        "\\",
        " ",
        "\t",
        "\r\n",
        "\r",
        "\n",
        "\x01",
        "\x7f",
        "(",
        ",",
        "\xC3\xA9",
        "\xE4\xBE\x8B",
        "\xEF\xB7\x90",
        "\xF0\x9F\x98\x80",
        "\xEF\xBF\xAF",
        "\xEF\xBF\xB0",
        "\xC2\xA0",
        "\xC2\x9F",
    };
    const std::vector<std::string> atom = {"a", "z", "0", "9", ".", "-",       "_",
                                           "~", "!", "#", "/", "`", "\xC3\xA9"};
    // An at sign is legal between the quotes, so a matcher that split at the first one would
    // disagree with the pattern here. "J" is the upper-case letter that the pattern takes and the
    // rule refuses.
    const std::vector<std::string> quoted = {"a", " ", "\t",   "\r\n ",        "\\\"", "\\\\",
                                             "@", "(", "\x01", "\xE4\xBE\x8B", "J"};
    // The last piece is U+FDD0, which lies between the allowed ranges, so a domain that holds it
    // must be refused.
    const std::vector<std::string> domain = {"a", "z", "0", "9",        "-",
                                             ".", "_", "~", "\xC3\xA9", "\xEF\xB7\x90"};
    // The fixed seed repeats the same texts from run to run of one build. Other standard libraries
    // may draw differently from the same engine, and the order of the run calls within one sum is
    // up to the compiler, so a failing text is better copied than its index.
    std::mt19937 random(29);
    // Both ends of the distribution are included, hence size() - 1; an empty list would wrap that
    // around to a huge index.
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto run = [&](const std::vector<std::string>& from, int most) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(1, most)(random); n > 0; --n) text += pick(from);
        return text;
    };
    int accepted = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        // One text in four is an arbitrary mix, one has a quoted local part and two have a plain
        // one. Of the plain ones, i % 8 is 2, 3, 6 or 7, so a quarter end in the fixed ".ex" and
        // the others in ".e" and one or two random pieces.
        switch (i % 4) {
            case 0:
                text = run(any, 14);
                break;
            case 1:
                text = "\"" + run(quoted, 6) + "\"@" + run(domain, 6) + "." + run(domain, 4);
                break;
            default:
                text = run(atom, 8) + "@" + run(domain, 8) + (i % 8 == 2 ? ".ex" : ".e" + run(domain, 2));
                break;
        }
        // 3 shares no factor with the 4 of the switch, so stray pieces reach every shape.
        if (i % 3 == 0) {
            // A byte offset, with size() meaning the end. A piece can therefore land inside a
            // multi-byte character and leave invalid UTF-8, which the pattern cannot match and the
            // matcher must refuse too.
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            text.insert(at, pick(any));
        }
        // 5 % 4 is 1, so the extra dot goes to a quarter of the quoted shape and tries the
        // optional last dot after a random top label.
        if (i % 16 == 5) text += ".";
        // The pattern, and no upper-case ASCII letter anywhere: its quoted local part would take one.
        const bool expected =
            RE2::FullMatch(text, pattern) &&
            std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        accepted += expected;
        ASSERT_EQ(IsLightningAddress(text), expected) << "\"" << text << "\"";
    }
    // If nearly all the texts were refused, a matcher that always said no could almost pass. More
    // than 1 in 100 has to be an address for the comparison to mean something.
    EXPECT_GT(accepted, 1000) << "too few generated texts were addresses to compare the two";
}

}  // namespace
