#pragma once
// Cached server getters: a getter names one endpoint, keeps the last response in a cache (its
// own, or one shared by every getter of the same response type) and tells its listeners
// whenever the cache changes. Main thread only.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>

#include "framework/Debug.h"
#include "framework/Json.h"
#include "framework/ServerCalls.h"
#include "framework/TorvanCommon.h"
#include "runtime/Hub.h"

namespace Torvan {

class AWSBridgeBase {
public:
    // Forgets every shared cache entry (tests: registered with Runtime::ResetStaticState).
    static void ClearSharedCache() { SharedCache().clear(); }

protected:
    static std::map<std::type_index, std::any>& SharedCache() {
        static std::map<std::type_index, std::any> cache;
        return cache;
    }
};

template <class TResponse>
class AWSBridge : public AWSBridgeBase {
public:
    using Callback = std::function<void(const std::optional<TResponse>&)>;
    using ErrorHandler = std::function<void(const std::string&)>;

    AWSBridge(std::string endPoint, bool shared, ServerRequestType requestType)
        : _endPoint(std::move(endPoint)), _shared(shared), _requestType(requestType) {}
    virtual ~AWSBridge() = default;

    const std::string& EndPoint() const { return _endPoint; }
    bool Shared() const { return _shared; }
    ServerRequestType RequestType() const { return _requestType; }

    // Per getter, and per response type (shared by all shared getters of that type).
    Runtime::Signal<const std::optional<TResponse>&> OnLocalCacheUpdated{"AWSBridge.OnLocalCacheUpdated"};
    static inline Runtime::Signal<const std::optional<TResponse>&> OnCacheUpdated{"AWSBridge.OnCacheUpdated"};

    std::optional<TResponse> Cache() const {
        if (!_shared) return _cache;
        auto& cache = SharedCache();
        auto it = cache.find(std::type_index(typeid(TResponse)));
        if (it == cache.end()) return std::nullopt;
        return std::any_cast<TResponse>(it->second);
    }
    void SetCache(const std::optional<TResponse>& value) {
        if (_shared) {
            if (value) {
                SharedCache()[std::type_index(typeid(TResponse))] = *value;
            } else {
                SharedCache().erase(std::type_index(typeid(TResponse)));
            }
            OnCacheUpdated.Invoke(value);
        } else {
            _cache = value;
            OnLocalCacheUpdated.Invoke(value);
        }
    }

    // Listens to cache changes (the shared or the getter's own, as the getter is) until the
    // connection goes; a component writes Listen(getter, callback).
    Runtime::Connection Connect(Callback callback) {
        if (!callback) return {};
        return _shared ? OnCacheUpdated.Connect(std::move(callback))
                       : OnLocalCacheUpdated.Connect(std::move(callback));
    }
    // The same for the life of the cache's signal.
    void Register(Callback callback) {
        if (!callback) return;
        if (_shared) {
            OnCacheUpdated.Add(std::move(callback));
        } else {
            OnLocalCacheUpdated.Add(std::move(callback));
        }
    }

protected:
    // One request: the response goes into the cache (listeners first), then to onResponse.
    template <WirePayload P>
    void Request(const P& payload, Callback onResponse, ErrorHandler onError) {
        TorvanCommon::CallServer<TResponse>(
            _requestType, _endPoint, payload,
            TypedCallback<TResponse>(
                _life.Guard([this, onResponse = std::move(onResponse), onError = std::move(onError)](
                                const std::string& error, const std::optional<TResponse>& response) {
                    if (error.empty() && response) {
                        SetCache(response);
                        if (onResponse) onResponse(response);
                        Debug::Log(Json::Write(*response), LogLevel::Message);
                    } else {
                        std::string text =
                            error.empty() ? std::string("Empty response from ") + _endPoint : error;
                        if (onError) onError(text);
                        Debug::Log(text, LogLevel::Error);
                    }
                })));
    }

public:
    // A getter that is gone ignores replies still on their way (its lifetime ends with it; the
    // derived getters end it first thing in their destructors).
    void Detach() { _life.End(); }

private:
    std::string _endPoint;
    bool _shared;
    ServerRequestType _requestType;
    std::optional<TResponse> _cache;
    Runtime::Lifetime _life;
};

template <class... Ts>
class AWSGetter;
template <class... Ts>
class AWSSetter;

template <class TResponse>
class AWSGetter<TResponse> : public AWSBridge<TResponse> {
public:
    using Base = AWSBridge<TResponse>;
    using typename Base::Callback;
    using typename Base::ErrorHandler;
    using Base::Base;
    ~AWSGetter() override { this->Detach(); }

    template <WirePayload P>
    void Get(const P& payload, Callback callback, ErrorHandler onError = {}, bool subscribe = false,
             bool forceRefresh = false) {
        if (subscribe) this->Register(callback);
        auto deliver = [callback, subscribe](const std::optional<TResponse>& value) {
            // A subscribed callback hears every cache change through its registration.
            if (!subscribe && callback) callback(value);
        };
        if (!forceRefresh) {
            if (auto cached = this->Cache()) {
                deliver(cached);
                return;
            }
        }
        this->Request(payload, deliver, std::move(onError));
    }

    template <WirePayload P>
    void GetAndRefresh(const P& payload, Callback callback, ErrorHandler onError = {}, bool subscribe = false,
                       bool forceRefresh = false) {
        if (callback) callback(this->Cache());
        Get(payload, std::move(callback), std::move(onError), subscribe, forceRefresh);
    }

    template <WirePayload P>
    void Refresh(const P& payload) {
        this->Request(payload, nullptr, nullptr);
    }
};

// The same with a freshly made payload of type TPayload for each call.
template <class TPayload, class TResponse>
class AWSGetter<TPayload, TResponse> : public AWSGetter<TResponse> {
public:
    using Base = AWSGetter<TResponse>;
    using typename Base::Callback;
    using typename Base::ErrorHandler;
    using Base::Base;
    using Base::Get;
    using Base::GetAndRefresh;
    using Base::Refresh;

    void Get(Callback callback, ErrorHandler onError = {}, bool subscribe = false, bool forceRefresh = false) {
        Base::Get(TPayload(), std::move(callback), std::move(onError), subscribe, forceRefresh);
    }
    void GetAndRefresh(Callback callback, ErrorHandler onError = {}, bool subscribe = false,
                       bool forceRefresh = false) {
        Base::GetAndRefresh(TPayload(), std::move(callback), std::move(onError), subscribe, forceRefresh);
    }
    void Refresh() { Base::Refresh(TPayload()); }
};

template <class TResponse>
class AWSSetter<TResponse> : public AWSBridge<TResponse> {
public:
    using Base = AWSBridge<TResponse>;
    using typename Base::Callback;
    using typename Base::ErrorHandler;
    AWSSetter(std::string lambdaName, bool shared, ServerRequestType requestType)
        : Base(std::move(lambdaName), shared, requestType) {}
    ~AWSSetter() override { this->Detach(); }

    template <WirePayload P>
    void Submit(const P& payload, Callback callback, ErrorHandler errorCallback = {}) {
        this->Request(payload, std::move(callback), std::move(errorCallback));
    }
};

template <class TPayload, class TResponse>
class AWSSetter<TPayload, TResponse> : public AWSSetter<TResponse> {
public:
    using Base = AWSSetter<TResponse>;
    using typename Base::Callback;
    using typename Base::ErrorHandler;
    using Base::Base;
    using Base::Submit;
    void Submit(Callback callback, ErrorHandler errorCallback = {}) {
        Base::Submit(TPayload(), std::move(callback), std::move(errorCallback));
    }
};

}  // namespace Torvan
