#pragma once
// A WebSocket client on a plain socket, for what no WebSocket library lets a test do: connect
// from a chosen loopback address (all of 127/8 is loopback), send any Origin or none, keep a
// tiny receive buffer and never read, and see the close code the server sends. Every read is
// bounded by a deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

class RawWebSocket {
public:
    struct Options {
        std::string from = "127.0.0.1";
        std::string origin;     // empty: no Origin header, as a client that is not a browser
        int receiveBuffer = 0;  // bytes; 0: the system's
    };
    struct Frame {
        int opcode = 0;  // 1 text, 8 close
        std::string payload;
    };

    RawWebSocket(int port, const Options& options) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (options.receiveBuffer > 0)
            ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, options.from.c_str(), &local.sin_addr);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) return;
        std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (!options.origin.empty()) head += "Origin: " + options.origin + "\r\n";
        if (!SendAll(head + "\r\n")) return;
        // The answer's head: its status, then frames may follow in the same bytes.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        size_t end = std::string::npos;
        while ((end = _in.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill(deadline)) return;
        }
        if (_in.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(_in.c_str() + 9);
        _in.erase(0, end + 4);
    }
    ~RawWebSocket() { Close(); }
    RawWebSocket(const RawWebSocket&) = delete;
    RawWebSocket& operator=(const RawWebSocket&) = delete;

    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

    bool Open() const { return status == 101; }

    // One masked text frame, as a client sends it.
    bool SendText(const std::string& text) {
        std::string frame(1, static_cast<char>(0x81));
        const size_t n = text.size();
        if (n < 126) {
            frame += static_cast<char>(0x80 | n);
        } else if (n < 65536) {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(n >> 8);
            frame += static_cast<char>(n & 0xff);
        } else {
            frame += static_cast<char>(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xff);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (size_t i = 0; i < n; ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
        return SendAll(frame);
    }

    // The next frame from the server; nothing when the connection ended or `limit` passed.
    std::optional<Frame> Read(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (_in.size() >= 2) {
                const auto byte = [&](size_t i) { return static_cast<unsigned char>(_in[i]); };
                const size_t mark = byte(1) & 0x7f;
                const size_t at = mark == 126 ? 4 : mark == 127 ? 10 : 2;
                if (_in.size() >= at) {
                    size_t length = mark;
                    if (at > 2) {
                        length = 0;
                        for (size_t i = 2; i < at; ++i) length = (length << 8) | byte(i);
                    }
                    if (_in.size() >= at + length) {
                        Frame frame{byte(0) & 0x0f, _in.substr(at, length)};
                        _in.erase(0, at + length);
                        return frame;
                    }
                }
            }
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    // The code of the server's close frame, read past any other frames; 0 when the connection
    // ended without one, -1 when nothing ended it within `limit`.
    int CloseCode(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            std::optional<Frame> frame =
                Read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!frame) return ended ? 0 : -1;
            if (frame->opcode == 8) {
                const auto& p = frame->payload;
                return p.size() >= 2
                           ? (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1])
                           : 0;
            }
        }
        return -1;
    }

    int status = 0;      // of the handshake's answer: 101 when the WebSocket is open
    bool ended = false;  // the server closed or reset the connection

private:
    using Clock = std::chrono::steady_clock;

    bool SendAll(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    bool Fill(Clock::time_point deadline) {
        if (_fd < 0 || ended) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended = true;
            return false;
        }
        _in.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int _fd = -1;
    std::string _in;
};

}  // namespace TestSupport
