#pragma once
// The server call layer: every request to the backend goes through TorvanCommon::CallServer.
// The backend has two faces, picked with ServerRequestType: cloud functions called by name
// (AWS) and the HTTP API called by address (HTTP). One implementation of IServerFunctions is
// registered per type (the first registration wins); calls for a type with none are logged
// and dropped, and their callbacks never run.
//
// Callback conventions (what every caller relies on):
//  - raw (error, text): success: error empty, text = reply body. Failure: error non-empty;
//    over HTTP the text is empty, over AWS it is the full reply text.
//  - typed (error, response): success: error empty, response = the reply read as T.
//    Failure: error non-empty and no response.
//  - error-only (error): over HTTP only on failure; over AWS on every reply (empty on success).
//  - no callback: send and forget.
// An error is "null" when empty: a caller treats the reply as a success when it is empty.
// No layer here retries, queues or times out a request.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/BasePayload.h"
#include "framework/Json.h"
#include "platform/Http.h"

namespace Torvan {

enum class ServerRequestType : int { AWS = 0, HTTP = 1 };
const char* ServerRequestTypeName(ServerRequestType type);

using Qualifier = std::optional<std::string>;  // absent = null
using RawCallback = std::function<void(const std::string& error, const std::string& text)>;
using ErrorCallback = std::function<void(const std::string& error)>;
template <class T>
using TypedCallback = std::function<void(const std::string& error, const std::optional<T>& response)>;

// Anything that can be a request body: a record, a list of records, or untyped JSON.
template <class P>
concept WirePayload = Json::Record<P> || std::is_same_v<P, Json::Value>;

// What an implementation hands back for one request.
struct ServerReply {
    bool failed = false;  // the error path was taken (the error text may still be empty)
    std::string error;
    std::string text;  // the body (over HTTP empty on failure)
};

class IServerFunctions {
public:
    virtual ~IServerFunctions() = default;

    virtual ServerRequestType ServerFunctionType() const = 0;
    const Qualifier& GetQualifier() const { return _qualifier; }
    void SetQualifier(Qualifier qualifier) { _qualifier = std::move(qualifier); }

    // A fresh base payload, filled now.
    static BasePayload Payload() { return BasePayload(); }

    // 3, 4: typed reply.
    template <class T, WirePayload P>
    void Call(const std::string& endpoint, const P& payload, TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "POST", Json::Dump(Json::ToValue(payload)), Typed<T>(std::move(callback)), qualifier);
    }
    template <class T>
    void Call(const std::string& endpoint, TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        Call<T>(endpoint, Payload(), std::move(callback), qualifier);
    }
    // 5, 6: raw reply.
    template <WirePayload P>
    void Call(const std::string& endpoint, const P& payload, RawCallback callback, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "POST", Json::Dump(Json::ToValue(payload)), Raw(std::move(callback)), qualifier);
    }
    void Call(const std::string& endpoint, RawCallback callback, const Qualifier& qualifier = {}) {
        Call(endpoint, Payload(), std::move(callback), qualifier);
    }
    // 7, 8: error only.
    template <WirePayload P>
    void Call(const std::string& endpoint, const P& payload, ErrorCallback callback, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "POST", Json::Dump(Json::ToValue(payload)), ErrorOnly(std::move(callback)), qualifier);
    }
    void Call(const std::string& endpoint, ErrorCallback callback, const Qualifier& qualifier = {}) {
        Call(endpoint, Payload(), std::move(callback), qualifier);
    }
    // 9, 10: no callback (the payload may be untyped JSON).
    template <WirePayload P>
    void Call(const std::string& endpoint, const P& payload, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "POST", Json::Dump(Json::ToValue(payload)), nullptr, qualifier);
    }
    // 11.
    void Call(const std::string& endpoint, const Qualifier& qualifier = {}) { Call(endpoint, Payload(), qualifier); }
    // 12, 13: GET.
    void Get(const std::string& endpoint, RawCallback callback, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "GET", std::string(), Raw(std::move(callback)), qualifier);
    }
    template <class T>
    void Get(const std::string& endpoint, TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        Dispatch(endpoint, "GET", std::string(), Typed<T>(std::move(callback)), qualifier);
    }

    // Runs one request: `done` (may be empty) gets the reply on the main thread.
    virtual void Dispatch(const std::string& endpoint, const std::string& method, const std::string& body,
                          std::function<void(const ServerReply&)> done, const Qualifier& qualifier) = 0;

protected:
    // Whether an error-only callback also hears successful replies.
    virtual bool ErrorCallbackOnSuccess() const = 0;

private:
    static std::function<void(const ServerReply&)> Raw(RawCallback callback) {
        if (!callback) return nullptr;
        return [callback = std::move(callback)](const ServerReply& reply) { callback(reply.error, reply.text); };
    }
    std::function<void(const ServerReply&)> ErrorOnly(ErrorCallback callback) {
        if (!callback) return nullptr;
        bool onSuccess = ErrorCallbackOnSuccess();
        return [callback = std::move(callback), onSuccess](const ServerReply& reply) {
            if (onSuccess || reply.failed) callback(reply.error);
        };
    }
    template <class T>
    static std::function<void(const ServerReply&)> Typed(TypedCallback<T> callback) {
        if (!callback) return nullptr;
        return [callback = std::move(callback)](const ServerReply& reply) {
            if (reply.failed || !reply.error.empty()) {
                callback(reply.error, std::nullopt);
                return;
            }
            auto parsed = Json::Parse<T>(reply.text);
            if (!parsed.Ok()) {
                callback(parsed.Error(), std::nullopt);
                return;
            }
            callback(std::string(), *parsed);
        };
    }

    Qualifier _qualifier;
};

// The HTTP face: POST (JSON body) or GET to an absolute address, through the platform HTTP.
class TorvanHTTPRequestHandler {
public:
    struct ErrorMessage {
        std::string message;
        TORVAN_RECORD(ErrorMessage, message)
    };
    // Runs one request; `done` gets (failed, error, body).
    void Send(const std::string& url, const std::string& method, const std::string& body,
              std::function<void(const ServerReply&)> done);

    // Asynchronous hook that may add headers (a signature) before a request leaves.
    using Signer = std::function<void(Platform::HttpRequest request, std::function<void(Platform::HttpRequest)> send)>;
    static void SetSigner(Signer signer);
};

class TorvanHTTP final : public IServerFunctions {
public:
    // Registers itself as the HTTP implementation (the first one registered stays in use).
    static std::shared_ptr<TorvanHTTP> Create();

    ServerRequestType ServerFunctionType() const override { return ServerRequestType::HTTP; }
    void Dispatch(const std::string& endpoint, const std::string& method, const std::string& body,
                  std::function<void(const ServerReply&)> done, const Qualifier& qualifier) override;

    // The endpoint with "{0}" replaced by the qualifier argument, else the default qualifier,
    // when that value is neither null nor empty; otherwise the endpoint unchanged.
    static std::string ComposeEndpoint(const std::string& endpoint, const Qualifier& argument, const Qualifier& fallback);

protected:
    bool ErrorCallbackOnSuccess() const override { return false; }

private:
    TorvanHTTPRequestHandler _handler;
};

}  // namespace Torvan
