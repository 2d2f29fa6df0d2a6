#pragma once
// The platform HTTP client on Qt's network access manager. Create and use it on the main
// thread: replies are delivered there, through Qt's event loop. HTTPS always verifies the
// server's certificate (Qt's default; there is deliberately no switch to turn it off).
#include <memory>

#include "platform/Http.h"

class QNetworkAccessManager;

namespace Platform {

class QtHttp final : public IHttp {
public:
    // A transfer during which no bytes move for `stallTimeoutMs` is aborted and reported as a
    // transport failure, and so is a reply whose body grows past `maxReplyBytes` (the game's
    // documents and replies are a few kilobytes; this keeps a hostile server from filling memory),
    // and one still unfinished after `maxTransferMs` (a body trickling in just fast enough to
    // dodge the stall limit would otherwise hold the request open for ever). A reply cut off
    // after its headers is a transport failure too, never a success with a partial body.
    explicit QtHttp(int stallTimeoutMs = 30000, long long maxReplyBytes = 8ll << 20, int maxTransferMs = 60000);
    ~QtHttp() override;

    void Send(HttpRequest request, HttpCallback done) override;

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
    int _stallTimeoutMs;
    long long _maxReplyBytes;
    int _maxTransferMs;
};

}  // namespace Platform
