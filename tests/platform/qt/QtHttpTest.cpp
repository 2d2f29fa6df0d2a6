// The Qt transport against a raw loopback socket server: replies of any status reach the
// caller with body and headers, a stalled transfer becomes a transport failure, a refused
// connection too, and so does a reply larger than the cap.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

#include "platform/qt/QtHttp.h"

namespace {

// How the canned reply goes out.
enum class Delivery {
    Whole,       // all of it, then the connection closes
    CutOff,      // all of it, then the connection closes although the reply declared more
    Silent,      // all of it, then nothing more while the connection stays open
    Trickle,     // one byte every 20 ms, for ever
};

// Answers each request with a canned reply, or never (to stall the client).
class RawServer {
public:
    explicit RawServer(std::optional<std::string> reply, Delivery delivery = Delivery::Whole)
        : _reply(std::move(reply)), _delivery(delivery) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    received += socket->readAll().toStdString();
                    if (!_reply || received.find("\r\n\r\n") == std::string::npos || _answered) return;
                    _answered = true;
                    socket->write(QByteArray::fromStdString(*_reply));
                    socket->flush();
                    if (_delivery == Delivery::Whole || _delivery == Delivery::CutOff) socket->disconnectFromHost();
                    if (_delivery == Delivery::Trickle) {
                        auto* timer = new QTimer(socket);
                        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                        timer->start(20);
                    }
                });
            }
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_server.serverPort()) + path;
    }
    std::string received;

private:
    QTcpServer _server;
    std::optional<std::string> _reply;
    Delivery _delivery;
    bool _answered = false;
};

class QtHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qthttp";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Sends and runs the event loop until the reply (or 10 s).
    std::optional<Platform::HttpResponse> Exchange(Platform::QtHttp& http, Platform::HttpRequest request) {
        std::optional<Platform::HttpResponse> result;
        http.Send(std::move(request), [&](const Platform::HttpResponse& r) { result = r; });
        EXPECT_FALSE(result) << "never answered from inside Send";
        QElapsedTimer timer;
        timer.start();
        while (!result && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result;
    }
};

TEST_F(QtHttpTest, RepliesOfEveryStatusCarryBodyAndHeaders) {
    struct Case {
        std::string reply;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Amz-Function-Error: Unhandled\r\n\r\nok", 200, "ok"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 19\r\n\r\n{\"message\":\"gone\"}\n", 404,
         "{\"message\":\"gone\"}\n"},
    };
    for (const auto& c : cases) {
        RawServer server(c.reply);
        Platform::QtHttp http;
        Platform::HttpRequest request;
        request.method = "POST";
        request.url = server.Url("/live/geo");
        request.headers = {{"Content-Type", "application/json"}};
        request.body = R"({"a":1})";
        auto response = Exchange(http, request);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->transportFailed) << response->error;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        if (c.status == 200) {
            EXPECT_EQ(response->Header("x-amz-function-error"), "Unhandled");
        }
        EXPECT_NE(server.received.find("POST /live/geo HTTP/1.1"), std::string::npos);
        EXPECT_NE(server.received.find("{\"a\":1}"), std::string::npos);
    }
}

TEST_F(QtHttpTest, StalledTransferIsATransportFailure) {
    RawServer server(std::nullopt);
    Platform::QtHttp http(300);
    Platform::HttpRequest request;
    request.url = server.Url("/slow");
    auto response = Exchange(http, request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->transportFailed);
    EXPECT_EQ(response->status, 0);
    EXPECT_NE(response->error.find("stalled"), std::string::npos) << response->error;
}

// A reply that never completes is a transport failure with nothing of its body, whether it
// trickles in just fast enough to dodge the stall limit, goes silent after its headers, or is
// cut off before its declared length.
TEST_F(QtHttpTest, UnfinishedReplyIsATransportFailure) {
    struct Case {
        const char* name;
        Delivery delivery;
        const char* error;
    };
    const Case cases[] = {
        {"trickle", Delivery::Trickle, "took longer than 0.6 s"},
        {"silent after headers", Delivery::Silent, "stalled for 0.3 s"},
        {"cut off", Delivery::CutOff, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"balance\":", c.delivery);
        Platform::QtHttp http(300, 8ll << 20, 600);
        Platform::HttpRequest request;
        request.url = server.Url("/wallet");
        auto response = Exchange(http, request);
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->transportFailed);
        EXPECT_TRUE(response->body.empty()) << response->body.substr(0, 40);
        EXPECT_FALSE(response->error.empty());
        EXPECT_NE(response->error.find(c.error), std::string::npos) << response->error;
    }
}

TEST_F(QtHttpTest, OversizedReplyIsAbandonedAsATransportFailure) {
    // Declared too large, and too large without a declared length: both stop at the cap.
    const std::string body(64 * 1024, 'x');
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body,
    };
    for (const auto& reply : replies) {
        RawServer server(reply);
        Platform::QtHttp http(30000, 16 * 1024);
        Platform::HttpRequest request;
        request.url = server.Url("/big");
        auto response = Exchange(http, request);
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->transportFailed);
        EXPECT_TRUE(response->body.empty());
        EXPECT_NE(response->error.find("larger than 16384 bytes"), std::string::npos) << response->error;
    }
    // A reply within the cap arrives whole.
    RawServer small("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    Platform::QtHttp http(30000, 16 * 1024);
    Platform::HttpRequest request;
    request.url = small.Url("/small");
    auto response = Exchange(http, request);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->transportFailed) << response->error;
    EXPECT_EQ(response->body, "hello");
}

TEST_F(QtHttpTest, RefusedConnectionIsATransportFailure) {
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    Platform::QtHttp http;
    Platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto response = Exchange(http, request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->transportFailed);
    EXPECT_FALSE(response->error.empty());
}

}  // namespace
