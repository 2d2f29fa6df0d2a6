// The wallet program's window: what it shows for a connection request and a signature request,
// with the other side's texts shown as text (never as markup), and which buttons it offers.
// Leaves its pictures in the build folder (test-data/wallet/) for people to look at.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "tools/wallet/WalletWindow.h"

namespace {

// QApplication must exist before any widget, so each test that builds a window calls this first.
// It keeps references to argc and argv, hence the statics. The 0 given to setenv leaves a platform
// already set in the environment in force, and the call has to come before the constructor, which
// reads it.
QApplication& App() {
    static int argc = 1;
    static char name[] = "wallet_window_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Names come in findChildren order, and the tests compare whole vectors, so an extra, missing or
// reordered button fails them.
std::vector<std::string> VisibleButtons(const QWidget& window) {
    std::vector<std::string> names;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible()) names.push_back(button->text().toStdString());
    return names;
}

// QLabel::text() returns the string as it was set, not as it is drawn, so escaped markup is
// matched in its escaped form.
bool ShowsText(const QWidget& window, const QString& part) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(part)) return true;
    return false;
}

void Save(QWidget& window, const char* name) {
    const QString folder = QStringLiteral(CHESSPUZZLE_BUILD_DIR "/test-data/wallet");
    QDir().mkpath(folder);
    // Handles pending layout and show events first, so that the picture has the current contents.
    QApplication::processEvents();
    window.grab().save(folder + "/" + name + ".png");
}

TEST(WalletWindow, ShowsEachRequestWithItsButtonsAndTheOtherSidesTextsAsText) {
    App();
    Wallet::WalletWindow window("0x2c7536e3605d9c16a7a3d7b1898e529396a65c23");
    // isVisible() is false for children of a window not yet shown; without this the check for no
    // buttons would pass whatever the window held.
    window.show();
    EXPECT_TRUE(VisibleButtons(window).empty());
    EXPECT_TRUE(ShowsText(window, "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"));

    window.ShowSessionRequest("<b>Chess</b> Puzzle", "https://chesspuzzle.app");
    EXPECT_EQ(VisibleButtons(window), (std::vector<std::string>{"Reject", "Approve"}));
    EXPECT_TRUE(ShowsText(window, "&lt;b&gt;Chess&lt;/b&gt; Puzzle"));  // shown as typed, not bold
    EXPECT_TRUE(ShowsText(window, "https://chesspuzzle.app"));
    Save(window, "request");

    window.ShowApproved("Chess Puzzle");
    // The same window is reused, so the exact match also proves that Reject and Approve are gone.
    EXPECT_EQ(VisibleButtons(window), std::vector<std::string>{"Disconnect"});
    window.ShowSignRequest("Chess Puzzle", Wallet::ReadableMessage("Chess Puzzle proof\nnonce 42"));
    EXPECT_EQ(VisibleButtons(window), (std::vector<std::string>{"Reject", "Sign"}));
    EXPECT_TRUE(ShowsText(window, "nonce 42"));
    Save(window, "sign");
    window.ShowEnded("the game ended the session");
    EXPECT_TRUE(VisibleButtons(window).empty());
}

TEST(WalletWindow, MessagesThatAreNotTextAreShownInHex) {
    EXPECT_EQ(Wallet::ReadableMessage("hello"), "hello");
    // 0xff occurs nowhere in valid UTF-8, so the whole message turns to hex, two digits a byte:
    // 01, then ff.
    EXPECT_EQ(Wallet::ReadableMessage(std::string("\x01\xff", 2)), "0x01ff");
    // c3 a9 is one valid two-byte UTF-8 character, so bytes above 0x7f alone do not cause hex.
    EXPECT_EQ(Wallet::ReadableMessage("caf\xc3\xa9"), "caf\xc3\xa9");
}

}  // namespace
