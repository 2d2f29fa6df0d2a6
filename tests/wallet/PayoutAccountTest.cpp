// The payout account rules the game and the backend share: the Lightning address pattern and
// the ZEBEDEE gamertag.
#include <gtest/gtest.h>

#include <string>

#include "wallet/address/PayoutAccount.h"

namespace {

using Torvan::Wallet::IsLightningAddress;
using Torvan::Wallet::IsZebedeeGamertag;

// One row of a table test: the text to judge, the verdict, and the rule it shows, which is printed
// when the row fails.
struct Case {
    const char* why;
    // A std::string and not a C string, because one case has a NUL in the middle and would
    // otherwise end there.
    std::string text;
    bool accepted;
};

// The whole text must match, so a leading blank, a trailing line break or a second address refuses
// it. The top label may contain digits but must start and end with a letter: "e4x" passes, "ex4"
// and "4ex" fail. Within quotes a CR LF followed by a blank is accepted, a bare line feed is not.
TEST(PayoutAccount, LightningAddressPattern) {
    // The explicit length 22 keeps the NUL case whole: 6 letters, the NUL and the 15 characters of
    // "@wallet.example". The same 15 give the longest accepted address, 305 + 15 = 320 characters.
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
    // Expectations do not stop the loop, so a change to the pattern shows all the rows it breaks
    // at once.
    for (const Case& c : cases) EXPECT_EQ(IsLightningAddress(c.text), c.accepted) << c.why << ": " << c.text;
}

// Much looser than the address: no at sign or domain is needed, and upper case and emoji pass.
// What remains is that the text is not empty, is valid UTF-8, has no line break or tab, and is not
// overlong.
TEST(PayoutAccount, ZebedeeGamertagIsAnyOneLineText) {
    // The cases share the address table's layout; 10,000 characters checks that a length limit
    // applies here as well.
    const Case cases[] = {
        {"a plain tag", "player1", true},           {"upper case and punctuation", "Player.One-2_x", true},
        {"an emoji", "king\xF0\x9F\x91\x91", true}, {"empty", "", false},
        {"a line break", "play\ner", false},        {"a tab", "play\ter", false},
        {"invalid UTF-8", "pl\xFF", false},         {"10,000 characters", std::string(10000, 'a'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsZebedeeGamertag(c.text), c.accepted) << c.why << ": " << c.text;
}

}  // namespace
