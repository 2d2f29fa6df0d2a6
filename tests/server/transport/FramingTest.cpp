// Where a request's body ends, through the real server process over a plain socket: a request
// that could be read one way by a proxy in front and another way here (two lengths, a length
// that is not a number, a length beside chunked coding, header lines the HTTP library would
// skip) is refused with 400 and its connection closed, so nothing after it is served as a
// request of its own. Requests framed the ordinary ways are still served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/support/ChildProcess.h"

namespace {

class ServerProcess {
public:
    ServerProcess() {
        _process = std::make_unique<TestSupport::ChildProcess>(
            CHESSPUZZLE_SERVER_EXE, std::vector<std::string>{"--port", "0", "--db", ""});  // in memory
        while (auto line = _process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) break;
        }
    }
    int port = 0;

private:
    std::unique_ptr<TestSupport::ChildProcess> _process;
};

// Sends `bytes` on a new connection and reads everything until the server closes it (bounded:
// the server closes an idle connection after 5 s, the read gives up after 20 s).
std::string Exchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        timeval wait{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// The status of each reply in `replies`, in order.
std::vector<int> Statuses(const std::string& replies) {
    std::vector<int> statuses;
    for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos;
         at = replies.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::atoi(replies.c_str() + at + 9));
    return statuses;
}

const std::string kNext = "POST /live/geo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";

TEST(ServerFraming, RequestsWhoseEndIsInDoubtAreRefusedAndNothingAfterThemIsServed) {
    ServerProcess server;
    ASSERT_NE(server.port, 0);
    struct Case {
        const char* what;
        std::string request;  // head and body; a second request follows it on the connection
    };
    const std::string post = "POST /live/geo HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"two lengths", post + "Content-Length: 2\r\nContent-Length: 5\r\n\r\n{}"},
        {"the same length twice", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"},
        {"a length with letters", post + "Content-Length: 2abc\r\n\r\n{}"},
        {"a list of lengths", post + "Content-Length: 2, 5\r\n\r\n{}"},
        {"a signed length", post + "Content-Length: +2\r\n\r\n{}"},
        {"a negative length", post + "Content-Length: -2\r\n\r\n{}"},
        {"a hexadecimal length", post + "Content-Length: 0x2\r\n\r\n{}"},
        {"an empty length", post + "Content-Length:\r\n\r\n{}"},
        {"an encoded length", post + "Content-Length: %32\r\n\r\n{}"},
        {"a length beside chunked coding",
         post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"chunked coding named twice",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"a coding after chunked", post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n"},
        {"chunked coding in HTTP/1.0",
         "POST /live/geo HTTP/1.0\r\nHost: x\r\nConnection: Keep-Alive\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n"},
        {"a blank before the colon", post + "Content-Length : 2\r\n\r\n{}"},
        {"a folded line", post + "X-A: 1\r\n Content-Length: 2\r\n\r\n{}"},
        {"a line that ends in LF alone", post + "X-A: 1\nContent-Length: 2\r\n\r\n{}"},
        {"a body after a GET", "GET /live/geo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"},
        {"a length with a 100-continue", post + "Expect: 100-continue\r\nContent-Length: 2x\r\n\r\n{}"},
    };
    for (const Case& c : cases) {
        const std::string replies = Exchange(server.port, c.request + kNext);
        EXPECT_EQ(Statuses(replies), std::vector<int>{400}) << c.what << "\n" << replies;
        EXPECT_NE(replies.find("Connection: close"), std::string::npos) << c.what;
        EXPECT_NE(replies.find("Bad request framing"), std::string::npos) << c.what << "\n" << replies;
    }
}

TEST(ServerFraming, OrdinaryFramingIsStillServedAndKeepsTheConnection) {
    ServerProcess server;
    ASSERT_NE(server.port, 0);
    const std::string post = "POST /live/geo HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        std::string request;
        std::vector<int> statuses;  // its replies (an interim 100 first), then the next request's
    };
    const Case cases[] = {
        {post + "Content-Length: 2\r\n\r\n{}", {200, 200}},
        {post + "content-length:2\r\n\r\n{}", {200, 200}},
        {post + "Content-Length: 002 \r\n\r\n{}", {200, 200}},
        {post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", {200, 200}},
        {post + "Transfer-Encoding: Chunked\r\n\r\n1\r\n{\r\n1\r\n}\r\n0\r\n\r\n", {200, 200}},
        {post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}", {100, 200, 200}},
        {"GET /live/geo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", {405, 200}},  // a route for POST
    };
    const std::string last =
        "POST /live/geo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}";
    for (const Case& c : cases) {
        const std::string replies = Exchange(server.port, c.request + last);
        EXPECT_EQ(Statuses(replies), c.statuses) << c.request << "\n" << replies;
    }
}

}  // namespace
