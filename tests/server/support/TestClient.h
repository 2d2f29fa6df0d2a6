#pragma once
// A minimal client of the reference backend for tests: takes a Cognito identity, signs
// Lambda and wallet requests with SigV4 the way the game's cloud client does.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "platform/sigv4/SigV4.h"

namespace ServerTest {

using nlohmann::json;

inline int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Reply {
    int status = 0;
    std::string body;
    bool functionError = false;
    json Json() const { return json::parse(body, nullptr, false); }
};

class TestClient {
public:
    TestClient(int port, std::function<int64_t()> clock = SystemNowMs)
        : _port(port), _http("127.0.0.1", port), _clock(std::move(clock)) {
        _http.set_keep_alive(true);
        _http.set_tcp_nodelay(true);
        _http.set_read_timeout(30, 0);
    }

    // GetId then GetCredentialsForIdentity; false when either fails.
    bool Login(const std::string& pool = "eu-west-2:11111111-2222-3333-4444-555555555555") {
        Reply id = Cognito("GetId", json{{"IdentityPoolId", pool}});
        if (id.status != 200) return false;
        identityId = id.Json().value("IdentityId", "");
        return Refresh();
    }

    // New credentials for the same identity, as the cloud client does when they expire.
    bool Refresh() {
        Reply creds = Cognito("GetCredentialsForIdentity", json{{"IdentityId", identityId}});
        if (creds.status != 200) return false;
        json c = creds.Json()["Credentials"];
        credentials = {c["AccessKeyId"], c["SecretKey"], c["SessionToken"],
                       c["Expiration"].get<int64_t>() * 1000};
        return true;
    }

    Reply Cognito(const std::string& operation, const json& body) {
        httplib::Headers headers{{"X-Amz-Target", "AWSCognitoIdentityService." + operation}};
        if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
        return Wrap(_http.Post("/", headers, body.dump(), "application/x-amz-json-1.1"));
    }

    Reply Invoke(const std::string& function, const std::string& body,
                 const std::string& qualifier = "live") {
        std::string path = "/2015-03-31/functions/" + function + "/invocations";
        std::vector<std::pair<std::string, std::string>> query;
        if (!qualifier.empty()) query.emplace_back("Qualifier", qualifier);
        return Signed(path, query, body, "lambda");
    }
    Reply Invoke(const std::string& function, const json& body) { return Invoke(function, Distinct(body).dump()); }

    Reply Wallet(const std::string& body, const std::string& qualifier = "live") {
        return Signed("/" + qualifier + "/wallet", {}, body, "execute-api");
    }
    Reply Wallet(const json& body) { return Wallet(Distinct(body).dump()); }

    Reply Post(const std::string& path, const std::string& body) {
        return Wrap(_http.Post(path.c_str(), body, "application/json"));
    }
    Reply Get(const std::string& path) { return Wrap(_http.Get(path.c_str())); }

    // Signs with `signer` (default: this client's own credentials).
    Reply Signed(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                 const std::string& body, const std::string& service,
                 const Torvan::Aws::Credentials* signer = nullptr) {
        std::string host = "127.0.0.1:" + std::to_string(_port);
        Torvan::Aws::SignableRequest request{
            "POST", path, query, {{"Host", host}, {"Content-Type", "application/json"}}, body};
        auto added = Torvan::Aws::Sign(request, signer ? *signer : credentials, "eu-west-2", service,
                                       Torvan::Aws::FormatAmzDate(_clock()));
        httplib::Headers headers;
        for (const auto& [name, value] : added) headers.emplace(name, value);
        if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
        std::string target = path;
        for (size_t i = 0; i < query.size(); ++i) {
            target += (i == 0 ? "?" : "&") + Torvan::Aws::UriEncode(query[i].first, true) + "=" +
                      Torvan::Aws::UriEncode(query[i].second, true);
        }
        return Wrap(_http.Post(target.c_str(), headers, body, "application/json"));
    }

    std::string identityId;
    Torvan::Aws::Credentials credentials;
    // The client address a trusted proxy in front of the server vouches for (X-Forwarded-For on
    // every request); empty: none, the server sees 127.0.0.1.
    std::string forwardedFor;

    // A request made from a JSON object carries a number of its own ("testRequest", which the
    // server ignores), so that two requests of a test are never the same signed bytes: the
    // server accepts a signed request that changes money once, and a test's stepped clock signs
    // a run of them within one second. A test that sends the same bytes again passes text.
    static json Distinct(json body) {
        static std::atomic<int64_t> next{0};
        if (body.is_object()) body["testRequest"] = ++next;
        return body;
    }

private:
    static Reply Wrap(const httplib::Result& result) {
        Reply reply;
        if (!result) return reply;
        reply.status = result->status;
        reply.body = result->body;
        reply.functionError = result->has_header("X-Amz-Function-Error");
        return reply;
    }

    int _port;
    httplib::Client _http;
    std::function<int64_t()> _clock;
};

// A base payload as the game fills it.
inline json Payload(const std::string& uid, json extra = json::object()) {
    json payload{{"gameName", "ChessPuzzle"},
                 {"UID", uid},
                 {"FBid", uid},
                 {"guest", true},
                 {"loginType", "None"},
                 {"version", "1.0.0"},
                 {"geo", "GB"},
                 {"platform", "Android"},
                 {"IDFA", ""}};
    for (auto& [key, value] : extra.items()) payload[key] = value;
    return payload;
}

// A wallet request that adds one win's 10 (with `extra` over its fields).
inline json AddBody(const std::string& uid, json extra = json::object()) {
    json body = Payload(uid, {{"requestType", "add"}, {"amountToAdd", 10}});
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
}

// A wallet request as the game sends it: the base payload, the wallet's own fields and `type`.
inline json WalletBody(const std::string& uid, const std::string& type, json extra = json::object()) {
    json body =
        Payload(uid, {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""}, {"requestType", type}});
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
}

}  // namespace ServerTest
