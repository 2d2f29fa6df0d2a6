/*
 * Sends server calls over the platform's HTTP transport and turns each response into a ServerReply
 * holding either text or an error. Dispatch fills the endpoint's placeholder and hands over to
 * Send, which builds the request, passes it through the signer if one is set, and reports through
 * one reply handler. The signer is shared by all handlers.
 */
#include "framework/ServerCalls.h"

#include "framework/Account.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "platform/Device.h"

namespace Torvan {

namespace {

// Created on first use, so it can be set during static initialisation too; Send treats an unset
// signer as no signing.
TorvanHTTPRequestHandler::Signer& SignerSlot() {
    static TorvanHTTPRequestHandler::Signer signer;
    return signer;
}

}  // namespace

const char* ServerRequestTypeName(ServerRequestType type) {
    switch (type) {
        case ServerRequestType::AWS:
            return "AWS";
        case ServerRequestType::HTTP:
            return "HTTP";
    }
    return "Unknown";
}

// Account and device values are taken at construction; a payload built before a login keeps the
// earlier ones.
BasePayload::BasePayload()
    : gameName(TorvanCommon::GameName),
      UID(Account::UID()),
      FBid(Account::UID()),
      guest(!Account::LoggedInSocial()),
      loginType(Account::LoginTypeString()),
      version(Platform::GetDevice().AppVersion()),
      geo(Account::Country()),
      IDFA(Account::IDFA()) {}

void TorvanHTTPRequestHandler::SetSigner(Signer signer) { SignerSlot() = std::move(signer); }

void TorvanHTTPRequestHandler::Send(const std::string& url, const std::string& method, const std::string& body,
                                    std::function<void(const ServerReply&)> done) {
    Platform::HttpRequest request;
    request.method = method;
    request.url = url;
    if (method != "GET") {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
    }

    auto onReply = [done = std::move(done)](const Platform::HttpResponse& response) {
        ServerReply reply;
        if (response.transportFailed) {
            reply.failed = true;
            reply.error = response.error.empty() ? std::string("Network error") : response.error;
            Debug::Log("Error While Sending: " + reply.error, LogLevel::Message);
        } else if (response.status >= 400) {
            reply.failed = true;
            // A blank, null or unreadable body all end as nullopt here, so a 500 with the body
            // "oops" reports "HTTP 500".
            auto parsed = Json::Parse<ErrorMessage>(response.body).ValueOr(std::nullopt);
            // A body that is not a JSON object with a non-empty "message" still reports an error.
            if (parsed && !parsed->message.empty()) {
                reply.error = parsed->message;
            } else {
                reply.error = "HTTP " + std::to_string(response.status);
            }
        } else {
            // Any status below 400 counts as success, redirects included, and the body is passed
            // on unparsed.
            Debug::Log("Received: " + response.body, LogLevel::Message);
            reply.text = response.body;
        }
        if (done) done(reply);
    };

    Platform::IHttp* http = Platform::GetHttp();
    if (!http) {
        // A made-up failure takes the normal reply path, so the callback runs before Send returns.
        Platform::HttpResponse response;
        response.transportFailed = true;
        response.error = "No HTTP transport is installed";
        onReply(response);
        return;
    }
    // Good for one call only, because it moves the reply handler out. The transport must still
    // exist when a signer calls it later.
    auto send = [http, onReply = std::move(onReply)](Platform::HttpRequest ready) mutable {
        http->Send(std::move(ready), std::move(onReply));
    };
    // With a signer, nothing is sent and no reply comes until it calls the continuation.
    if (SignerSlot()) {
        SignerSlot()(std::move(request), std::move(send));
    } else {
        send(std::move(request));
    }
}

std::shared_ptr<TorvanHTTP> TorvanHTTP::Create() {
    auto http = std::shared_ptr<TorvanHTTP>(new TorvanHTTP());
    TorvanCommon::SetServerInterface(http);
    return http;
}

std::string TorvanHTTP::ComposeEndpoint(const std::string& endpoint, const Qualifier& argument,
                                        const Qualifier& fallback) {
    static const std::string kPlaceholder = "{0}";
    if (endpoint.find(kPlaceholder) == std::string::npos) return endpoint;
    // An argument that is set but empty still wins over the fallback, and the endpoint then keeps
    // its "{0}".
    const Qualifier& chosen = argument ? argument : fallback;
    if (!chosen || chosen->empty()) return endpoint;
    std::string out;
    size_t pos = 0;
    // Searching resumes after the placeholder in the endpoint, so a "{0}" inside the qualifier is
    // not replaced again: "a/{0}/b/{0}" with "x" gives "a/x/b/x".
    for (size_t hit; (hit = endpoint.find(kPlaceholder, pos)) != std::string::npos; pos = hit + kPlaceholder.size()) {
        out.append(endpoint, pos, hit - pos);
        out += *chosen;
    }
    out.append(endpoint, pos, std::string::npos);
    return out;
}

void TorvanHTTP::Dispatch(const std::string& endpoint, const std::string& method, const std::string& body,
                          std::function<void(const ServerReply&)> done, const Qualifier& qualifier) {
    _handler.Send(ComposeEndpoint(endpoint, qualifier, GetQualifier()), method, body, std::move(done));
}

}  // namespace Torvan
