/*
 * Shows one wallet screen whose labels and buttons are switched by the Show methods, one for each
 * stage of a session. Clicks go straight out through the on... callbacks and change nothing here,
 * so the buttons stay as they are until the owner calls the next Show method. Every label text
 * that comes from outside passes through Escaped first.
 */
#include "tools/wallet/WalletWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/walletconnect/Protocol.h"

namespace Wallet {

namespace {

// The labels render rich text, so a name like "<b>x</b>" must be shown as typed and not become
// markup.
QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

}  // namespace

// Returns the bytes unchanged only if they survive a round trip through UTF-8 and hold nothing but
// printable characters and newlines; otherwise gives hex. A lone byte 0xFF decodes to U+FFFD,
// which encodes back as three bytes, so the comparison fails and hex is shown.
std::string ReadableMessage(const std::string& bytes) {
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    bool printable = text.toUtf8() == QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // This walks UTF-16 units, so an emoji arrives as two surrogates, which do not count as
    // printable, and the whole message turns to hex. Tabs and invisible direction marks do the
    // same.
    for (QChar c : text) {
        if (!c.isPrint() && c != QLatin1Char('\n')) printable = false;
    }
    return printable ? bytes : "0x" + Platform::WalletConnect::ToHex(bytes);
}

WalletWindow::WalletWindow(const std::string& address) {
    setWindowTitle(QStringLiteral("Chess Puzzle Wallet"));
    setMinimumWidth(460);
    setStyleSheet(QStringLiteral(
        "QWidget { background: #17212b; color: #e8eef4; font-size: 14px; }"
        "QPushButton { background: #2b5278; border: none; border-radius: 6px; padding: 8px 18px; }"
        "QPushButton:hover { background: #3a6a99; }"
        "QPushButton#secondary { background: #3a4654; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* account = new QLabel(QStringLiteral("<b>Account</b><br><tt>%1</tt>").arg(Escaped(address)));
    account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(account);
    _status = new QLabel(QStringLiteral("Waiting for the game's connection request…"));
    _status->setWordWrap(true);
    layout->addWidget(_status);
    _detail = new QLabel;
    _detail->setWordWrap(true);
    _detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_detail);
    auto* buttons = new QHBoxLayout;
    _reject = new QPushButton(QStringLiteral("Reject"));
    _approve = new QPushButton(QStringLiteral("Approve"));
    // A second button labelled Reject: this one turns down a signature, _reject a connection.
    // ShowButtons never shows one in place of the other.
    _refuse = new QPushButton(QStringLiteral("Reject"));
    _sign = new QPushButton(QStringLiteral("Sign"));
    _disconnect = new QPushButton(QStringLiteral("Disconnect"));
    // The object name is what the "#secondary" style rule above matches.
    for (QPushButton* secondary : {_reject, _refuse, _disconnect}) secondary->setObjectName("secondary");
    buttons->addStretch();
    for (QPushButton* button : {_disconnect, _reject, _approve, _refuse, _sign}) buttons->addWidget(button);
    layout->addLayout(buttons);
    // The callback is looked up at the click, so the owner may set it after construction; an unset
    // one is ignored.
    connect(_approve, &QPushButton::clicked, this, [this] {
        if (onApprove) onApprove();
    });
    connect(_reject, &QPushButton::clicked, this, [this] {
        if (onReject) onReject();
    });
    connect(_sign, &QPushButton::clicked, this, [this] {
        if (onSign) onSign();
    });
    connect(_refuse, &QPushButton::clicked, this, [this] {
        if (onRefuse) onRefuse();
    });
    connect(_disconnect, &QPushButton::clicked, this, [this] {
        if (onDisconnect) onDisconnect();
    });
    ShowButtons(false, false, false);
}

// Disconnect gives way to a pending signature: ShowSignRequest passes false, true, true and gets
// Sign and its Reject, without Disconnect.
void WalletWindow::ShowButtons(bool request, bool sign, bool session) {
    _approve->setVisible(request);
    _reject->setVisible(request);
    _sign->setVisible(sign);
    _refuse->setVisible(sign);
    _disconnect->setVisible(session && !sign);
    adjustSize();  // the window fits what it shows now (a long message, a wrapped request)
}

void WalletWindow::ShowSessionRequest(const std::string& name, const std::string& url) {
    _status->setText(QStringLiteral("<b>%1</b> asks to connect to this wallet.")
                         .arg(Escaped(name.empty() ? std::string("An app") : name)));
    _detail->setText(
        QStringLiteral("Requested by %1").arg(Escaped(url.empty() ? std::string("(no page given)") : url)));
    ShowButtons(true, false, false);
    raise();
    activateWindow();
}

void WalletWindow::ShowApproved(const std::string& name) {
    _status->setText(QStringLiteral("Connected to <b>%1</b>.").arg(Escaped(name)));
    _detail->clear();
    ShowButtons(false, false, true);
}

void WalletWindow::ShowSignRequest(const std::string& name, const std::string& message) {
    _status->setText(QStringLiteral("<b>%1</b> asks you to sign this message:").arg(Escaped(name)));
    // Escaping comes before the newline replacement; the other way round the inserted <br> tags
    // would be escaped and shown as text.
    _detail->setText(
        QStringLiteral("<tt>%1</tt>").arg(Escaped(message).replace('\n', QStringLiteral("<br>"))));
    ShowButtons(false, true, true);
    raise();
    activateWindow();
}

void WalletWindow::ShowEnded(const std::string& why) {
    _status->setText(QStringLiteral("Not connected: %1.").arg(Escaped(why)));
    _detail->clear();
    ShowButtons(false, false, false);
}

// Leaves the detail text and the buttons alone, so a request on screen can still be answered.
void WalletWindow::ShowStatus(const std::string& text) {
    _status->setText(Escaped(text));
}

}  // namespace Wallet
