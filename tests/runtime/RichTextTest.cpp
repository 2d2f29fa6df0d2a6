/*
 * Feeds marked-up strings to the rich-text parser and compares the runs that come back, in order,
 * with the expected text and style. Malformed tags are judged by the stripped text, escaping by
 * parsing the escaped string again, and colour parsing on its own.
 */
#include "runtime/RichText.h"

#include <gtest/gtest.h>

namespace {

using Runtime::Color;
using Runtime::ParseRichText;
using Runtime::TextRun;

TEST(RichTextTest, ParsesEachTagIntoStyledRuns) {
    // A new run begins at each change of style, so the lone space between </b> and the colour tag
    // is a run of its own. It is runs[3], which makes five in all.
    auto runs = ParseRichText("You Lose!\n<size=50%>White <b>Is</b> <color=#FF000080>Mated</color></size>");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "You Lose!\n");
    EXPECT_FLOAT_EQ(runs[0].sizeScale, 1);
    EXPECT_EQ(runs[1].text, "White ");
    EXPECT_FLOAT_EQ(runs[1].sizeScale, 0.5f);
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[2].text, "Is");
    EXPECT_FALSE(runs[3].bold);
    EXPECT_EQ(runs[4].text, "Mated");
    ASSERT_TRUE(runs[4].color.has_value());
    // The last hex pair is alpha: 0x80 is 128, about 0.502 of 255.
    EXPECT_NEAR(runs[4].color->a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(runs[4].sizeScale, 0.5f);
}

TEST(RichTextTest, LinksInlineSpritesAndItalic) {
    auto runs = ParseRichText("Min Cashout: <sprite=1> 500 <link=\"terms\"><i>terms</i></link>");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "Min Cashout: ");
    EXPECT_EQ(runs[1].sprite, "1");
    EXPECT_TRUE(runs[1].text.empty());
    EXPECT_EQ(runs[2].text, " 500 ");
    EXPECT_EQ(runs[3].link, "terms");
    EXPECT_TRUE(runs[3].italic);
    // The sprite adds no text, so the spaces on both sides of it remain and stand together.
    EXPECT_EQ(Runtime::StripRichText("Min Cashout: <sprite=1> 500"), "Min Cashout:  500");
}

TEST(RichTextTest, UnknownOrMalformedTagsStayAsText) {
    struct Case {
        const char* input;
        const char* plain;
    };
    // A known opening tag is dropped even when it is never closed, while a closer without an
    // opener stays as text.
    for (Case c : {Case{"a < b", "a < b"}, Case{"<u>x</u>", "<u>x</u>"}, Case{"<color=nope>x</color>", "<color=nope>x</color>"},
                   Case{"<b>never closed", "never closed"}, Case{"stray </b> closer", "stray </b> closer"},
                   Case{"<size=-3>x", "<size=-3>x"}, Case{"trailing <", "trailing <"}}) {
        EXPECT_EQ(Runtime::StripRichText(c.input), c.plain) << c.input;
    }
    // Escaped user text keeps its brackets and applies no style.
    auto runs = ParseRichText(Runtime::EscapeRichText("<b>bold?</b>"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].bold);
}

TEST(RichTextTest, ColoursByNameAndHex) {
    EXPECT_EQ(Runtime::ParseColor("red"), Color::Red());
    EXPECT_EQ(Runtime::ParseColor("#00FF00"), (Color{0, 1, 0, 1}));
    EXPECT_FALSE(Runtime::ParseColor("#12345").has_value());
    EXPECT_FALSE(Runtime::ParseColor("#GG0000").has_value());
}

}  // namespace
