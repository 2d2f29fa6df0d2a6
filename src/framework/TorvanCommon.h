#pragma once
// TorvanCommon: the framework's process-wide hub. It holds the server call registry (every
// request to the backend goes through CallServer), the two remote documents (game
// configuration and game settings) with their subscribers, the loading-complete and in-review
// flags, the game's name and a few plain signals other subsystems raise or hear.
//
// Document hubs: a subscriber that registers before a document arrives is called when it
// arrives; one that registers later is called at once and not kept. A subscriber that throws
// is logged and the others still run. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Debug.h"
#include "framework/Json.h"
#include "framework/ServerCalls.h"
#include "framework/Settings.h"
#include "runtime/Hub.h"

namespace Torvan {

// The top-level keys of the game configuration that the framework reads.
struct BaseConfig {
    bool isLive = false;
    bool mustUpdate = false;
    bool isInReview = false;
    std::optional<std::string> updateLink;
    std::optional<std::string> awsQualifier;
    std::optional<std::string> httpQualifier;
    TORVAN_RECORD(BaseConfig, isLive, mustUpdate, isInReview, updateLink, awsQualifier, httpQualifier)
};

namespace detail {
inline void NoOp() {}
}  // namespace detail

class TorvanCommon {
public:
    using ServerRequestType = Torvan::ServerRequestType;
    using StringCallback = std::function<void(const std::string&)>;
    using BoolCallback = std::function<void(bool)>;

    // ---- the game ----
    static inline std::string GameName;

    // ---- server call registry ----
    static void SetServerInterface(std::shared_ptr<IServerFunctions> serverFunction);
    // The registered implementation, or null (after logging the not-initialised error).
    static IServerFunctions* TryGetServerFunctions(ServerRequestType type);
    static void SetAWSQualifier(const Qualifier& qualifier);
    static void SetHttpQualifier(const Qualifier& qualifier);

    static void CallServer(ServerRequestType type, const std::string& endpoint,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, qualifier);
    }
    static void CallServerWithoutBasePayload(ServerRequestType type, const std::string& endpoint,
                                             const Json::Value& payload, const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, payload, qualifier);
    }
    template <WirePayload P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, payload, qualifier);
    }
    static void CallServer(ServerRequestType type, const std::string& endpoint, RawCallback callback,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, std::move(callback), qualifier);
    }
    template <WirePayload P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           RawCallback callback, const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, payload, std::move(callback), qualifier);
    }
    static void CallServer(ServerRequestType type, const std::string& endpoint, ErrorCallback callback,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, std::move(callback), qualifier);
    }
    template <WirePayload P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           ErrorCallback callback, const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Call(endpoint, payload, std::move(callback), qualifier);
    }
    template <class T>
    static void CallServer(ServerRequestType type, const std::string& endpoint, TypedCallback<T> callback,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type))
            f->template Call<T>(endpoint, std::move(callback), qualifier);
    }
    template <class T, WirePayload P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type))
            f->template Call<T>(endpoint, payload, std::move(callback), qualifier);
    }
    static void CallServer_Get(ServerRequestType type, const std::string& endpoint, RawCallback callback,
                               const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->Get(endpoint, std::move(callback), qualifier);
    }
    template <class T>
    static void CallServer_Get(ServerRequestType type, const std::string& endpoint, TypedCallback<T> callback,
                               const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type))
            f->template Get<T>(endpoint, std::move(callback), qualifier);
    }
    // Fire-and-forget POST outside the registry; a callback is never invoked (logged as such).
    static void Post(const std::string& url, const std::string& body,
                     const std::function<void()>& callback = {});

    // ---- remote documents ----
    // The texts (absent until a loader sets them).
    static const std::optional<std::string>& GameConfig() { return _gameConfig; }
    static const std::optional<std::string>& GameSettings() { return _gameSettings; }
    // Set by the loaders: stores the text and calls the pending subscribers. Setting the
    // configuration first updates InReview and both qualifiers from it.
    static void SetGameConfig(const std::string& text);
    static void SetGameSettings(const std::string& text);

    // Registers for a document: called at once when it is present (non-empty), else when it
    // arrives. The same string callback is not queued twice; pass an id to tell callbacks
    // apart (a std::function has no identity of its own), else every call queues.
    static void GetGameConfig(StringCallback callback, const void* identity = nullptr);
    static void GetGameSettings(StringCallback callback, const void* identity = nullptr);
    // Typed variants: the text read as T (logged and skipped when it cannot be read).
    template <class T>
    static void GetGameConfig(std::function<void(const T&)> callback) {
        AddTyped<T>(_gameConfig, _onGameConfigSet, std::move(callback), "GameConfig");
    }
    template <class T>
    static void GetGameSettings(std::function<void(const T&)> callback) {
        AddTyped<T>(_gameSettings, _onGameSettingsSet, std::move(callback), "GameSettings");
    }

    // ---- loading and review flags ----
    static bool LoadingComplete() { return _loadingComplete; }
    static void SetLoadingComplete(bool value);
    static void GetGameLoaded(BoolCallback callback);

    static bool InReview() { return _inReview; }
    static bool InReviewSet() { return _inReviewSet; }
    static void SetInReview(bool value);
    static void GetInReview(BoolCallback callback);
    static inline Runtime::Signal<bool> OnReviewSet{"TorvanCommon.OnReviewSet"};

    // ---- other members other subsystems raise or hear ----
    static inline Runtime::Signal<const std::string&> OnReferralDetected{"TorvanCommon.OnReferralDetected"};
    static inline Runtime::Signal<const std::string&> OnMessageData{"TorvanCommon.OnMessageData"};
    static inline Runtime::Signal<const std::string&> OnWalletData{"TorvanCommon.OnWalletData"};
    static inline bool CanShowMessages = true;
    // ---- player statistics (the message rules read them) ----
    // Behind PackageDefines::UseStats: switched off, GetCurrentStatValue is -1 for every name and
    // the session prefix is absent (each logs why), GotStats stays false and the signals are never
    // raised. Switched on, the values come from the statistics source that provides them.
    static bool StatsEnabled() { return _statsEnabled; }
    static void SetStatsEnabledForTests(bool enabled) { _statsEnabled = enabled; }
    static inline bool GotStats = false;
    static inline Runtime::Signal<> OnStatsSet{"TorvanCommon.OnStatsSet"};
    // (prop, from, to) when a statistic grows.
    static inline Runtime::Signal<const std::string&, float, float> OnStatValueIncreased{
        "TorvanCommon.OnStatValueIncreased"};
    static float GetCurrentStatValue(const std::string& prop);
    static std::optional<std::string> GetStatsSessionPrefix();
    // Provided by the statistics source while statistics are on.
    static inline Runtime::Query<float(const std::string&)> StatValue{"TorvanCommon.StatValue"};
    static inline Runtime::Query<std::string()> StatsSessionPrefix{"TorvanCommon.StatsSessionPrefix"};

    // Loading popup commands (no-ops until a loading popup connector assigns them).
    static inline Runtime::Command<> ShowLoading{"TorvanCommon.ShowLoading", detail::NoOp};
    static inline Runtime::Command<> HideLoading{"TorvanCommon.HideLoading", detail::NoOp};

    // Analytics locations (kept by TorvanEvents).
    static std::vector<std::optional<std::string>> SessionLocations();
    static std::optional<std::string> GetCurrentLocation();

    // Back to the state of a fresh process (tests).
    static void ResetForTests();

private:
    struct Pending {
        StringCallback callback;
        const void* identity = nullptr;
    };
    static void Deliver(std::vector<Pending> list, const std::string& text, const char* what);
    // Delivers the document now when it is known, else keeps the callback until it is
    // set; a callback already waiting under the same identity is not added twice.
    static void DeliverOrWait(const std::optional<std::string>& document, std::vector<Pending>& pending,
                              StringCallback callback, const void* identity, const char* what);

    template <class T>
    static void AddTyped(const std::optional<std::string>& document, std::vector<Pending>& pending,
                         std::function<void(const T&)> callback, const char* what) {
        StringCallback wrapper = [callback = std::move(callback), what](const std::string& text) {
            auto parsed = Json::Parse<T>(text);
            if (!parsed || !*parsed) {
                Debug::Log(std::string("[TorvanCommon] ") + what + " could not be read: " +
                               (parsed.Ok() ? std::string("empty document") : parsed.Error()),
                           LogLevel::Error);
                return;
            }
            callback(**parsed);
        };
        if (document && !document->empty()) {
            Deliver({Pending{wrapper, nullptr}}, *document, what);
        } else {
            pending.push_back(Pending{std::move(wrapper), nullptr});
        }
    }

    static inline std::map<ServerRequestType, std::shared_ptr<IServerFunctions>> _serverFunctions;
    static inline std::optional<std::string> _gameConfig;
    static inline std::optional<std::string> _gameSettings;
    static inline bool _loadingComplete = false;
    static inline bool _inReview = false;
    static inline bool _inReviewSet = false;
    static inline std::vector<Pending> _onGameConfigSet;
    static inline std::vector<Pending> _onGameSettingsSet;
    static inline std::vector<BoolCallback> _onGameLoadingComplete;
    static inline bool _statsEnabled = PackageDefines::UseStats;
};

}  // namespace Torvan
