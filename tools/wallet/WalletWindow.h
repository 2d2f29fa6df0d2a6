#pragma once
// The wallet program's small window: the account it holds, the game's connection request (the
// game's name and the page that asks) with Approve and Reject, a signature request with the
// message to sign and Sign and Reject, and Disconnect while a session is open.
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace Wallet {

class WalletWindow : public QWidget {
    Q_OBJECT
public:
    explicit WalletWindow(const std::string& address);

    void ShowSessionRequest(const std::string& name, const std::string& url);
    void ShowApproved(const std::string& name);
    void ShowSignRequest(const std::string& name, const std::string& message);
    void ShowEnded(const std::string& why);
    void ShowStatus(const std::string& text);

    std::function<void()> onApprove, onReject, onSign, onRefuse, onDisconnect;

private:
    void ShowButtons(bool request, bool sign, bool session);

    QLabel* _status;
    QLabel* _detail;
    QPushButton* _approve;
    QPushButton* _reject;
    QPushButton* _sign;
    QPushButton* _refuse;
    QPushButton* _disconnect;
};

// A message to show: its text when it is printable UTF-8, else its bytes in hex.
std::string ReadableMessage(const std::string& bytes);

}  // namespace Wallet
