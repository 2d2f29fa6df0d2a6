/*
 * Checks that a result holds either a value or an error text, and that its kind alone tells which.
 * Two small helpers, one built on the other, give the plain successes and failures; the later
 * tests return or assign strings, a move-only pointer, an optional and a vector. The last one
 * takes the value of a failure and expects the process to end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/Result.h"

namespace {

Common::Result<int> Half(int n) {
    if (n % 2 != 0) return Common::Fail(std::to_string(n) + " is odd");
    return n / 2;
}

Common::Result<> Even(int n) {
    // The two results have different types, so the failure is made anew from its text: Even(3)
    // reports "3 is odd", just as Half(3) does.
    if (auto half = Half(n); !half) return Common::Fail(half.Error());
    return {};
}

TEST(Result, ValueOrErrorText) {
    auto ok = Half(8);
    ASSERT_TRUE(ok.Ok());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_EQ(*ok, 4);
    EXPECT_EQ(ok.Value(), 4);
    EXPECT_EQ(ok.Error(), "");
    EXPECT_EQ(ok.ValueOr(-1), 4);

    auto failed = Half(7);
    EXPECT_FALSE(failed.Ok());
    EXPECT_FALSE(static_cast<bool>(failed));
    EXPECT_EQ(failed.Error(), "7 is odd");
    EXPECT_EQ(failed.ValueOr(-1), -1);
}

TEST(Result, ValueLessFormAndPassingAFailureUp) {
    Common::Result<> ok = Even(4);
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Error(), "");
    Common::Result<> failed = Even(3);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error(), "3 is odd");
}

TEST(Result, TextValuesAreNotErrors) {
    // A string value and an error text are told apart by kind, never by content.
    auto empty = [](bool fail) -> Common::Result<std::string> {
        if (fail) return Common::Fail("");
        return "";
    };
    EXPECT_TRUE(empty(false).Ok());
    EXPECT_EQ(*empty(false), "");
    // The error text is empty here, as it is on success, so testing Error() for emptiness would
    // take this failure for a success.
    EXPECT_FALSE(empty(true).Ok());

    auto text = [](bool fail) -> Common::Result<std::string> {
        if (fail) return Common::Fail("why");
        return "value";
    };
    EXPECT_EQ(*text(false), "value");
    EXPECT_EQ(text(true).Error(), "why");
    EXPECT_EQ(text(true).ValueOr("fallback"), "fallback");
}

TEST(Result, HoldsMoveOnlyAndOptionalValues) {
    auto owned = []() -> Common::Result<std::unique_ptr<int>> { return std::make_unique<int>(5); }();
    ASSERT_TRUE(owned);
    // A unique_ptr cannot be copied, so Value() is called on an rvalue to move it out.
    std::unique_ptr<int> taken = std::move(owned).Value();
    EXPECT_EQ(*taken, 5);

    // "No value" and "an error" are different answers.
    Common::Result<std::optional<int>> none = std::nullopt;
    ASSERT_TRUE(none.Ok());
    EXPECT_FALSE(none->has_value());

    Common::Result<std::vector<int>> list = std::vector<int>{1, 2, 3};
    EXPECT_EQ(list->size(), 3u);
}

TEST(ResultDeathTest, TakingTheValueOfAFailureStopsWithItsText) {
    // The statement runs in a child process, and the text is looked for in what that process
    // writes to stderr.
    EXPECT_DEATH({ [[maybe_unused]] int v = Half(3).Value(); }, "3 is odd");
}

}  // namespace
