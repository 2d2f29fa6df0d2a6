#include "framework/TorvanCommon.h"

#include "framework/AWSGetter.h"
#include "framework/TorvanEvents.h"
#include "platform/Http.h"

namespace Torvan {

namespace {

// The identity of a callback: the caller's, or the plain function it wraps.
const void* IdentityOf(const TorvanCommon::StringCallback& callback, const void* identity) {
    if (identity) return identity;
    // target() yields a pointer to the stored function pointer, hence the dereference. The same
    // free function wrapped twice gives the same address, while a lambda gives null and cannot be
    // recognised as a repeat.
    if (auto* fn = callback.target<void (*)(const std::string&)>()) return reinterpret_cast<const void*>(*fn);
    return nullptr;
}

}  // namespace

// The first handler registered for a type wins; a later one is logged and dropped, and null is
// ignored. The type is read before the pointer is moved into the map.
void TorvanCommon::SetServerInterface(std::shared_ptr<IServerFunctions> serverFunction) {
    if (!serverFunction) return;
    ServerRequestType type = serverFunction->ServerFunctionType();
    if (_serverFunctions.count(type)) {
        Debug::Log(
            std::string("Server functions already contains a handler for ") + ServerRequestTypeName(type),
            LogLevel::Message);
        return;
    }
    _serverFunctions.emplace(type, std::move(serverFunction));
}

IServerFunctions* TorvanCommon::TryGetServerFunctions(ServerRequestType type) {
    auto it = _serverFunctions.find(type);
    if (it == _serverFunctions.end() || !it->second) {
        Debug::Log(std::string("Attempted to call server function of type not initialised: ") +
                       ServerRequestTypeName(type),
                   LogLevel::Error);
        return nullptr;
    }
    // The registry keeps ownership, so the pointer must not be held past ResetForTests, which
    // empties the map.
    return it->second.get();
}

void TorvanCommon::SetAWSQualifier(const Qualifier& qualifier) {
    // Without a registered handler the qualifier is not remembered: the lookup logs an error, and
    // a handler added later does not receive it.
    if (auto* f = TryGetServerFunctions(ServerRequestType::AWS)) f->SetQualifier(qualifier);
}

void TorvanCommon::SetHttpQualifier(const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(ServerRequestType::HTTP)) f->SetQualifier(qualifier);
}

void TorvanCommon::Post(const std::string& url, const std::string& body,
                        const std::function<void()>& callback) {
    if (Platform::IHttp* http = Platform::GetHttp()) {
        Platform::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
        http->Send(std::move(request), [](const Platform::HttpResponse&) {});
    }
    if (callback) Debug::Log("Callback never called, await functionality yet to be added", LogLevel::Error);
}

// ---- documents ---------------------------------------------------------------------------

void TorvanCommon::Deliver(std::vector<Pending> list, const std::string& text, const char* what) {
    for (auto& pending : list) {
        try {
            if (pending.callback) pending.callback(text);
        } catch (const std::exception& e) {
            Debug::Log(std::string("Error on ") + what + " receiver: " + e.what(), LogLevel::Error);
        } catch (...) {
            Debug::Log(std::string("Error on ") + what + " receiver: unknown error", LogLevel::Error);
        }
    }
}

void TorvanCommon::SetGameConfig(const std::string& text) {
    _gameConfig = text;
    auto parsed = Json::Parse<BaseConfig>(text);
    if (parsed && *parsed) {
        SetInReview((*parsed)->isInReview);
        SetAWSQualifier((*parsed)->awsQualifier);
        SetHttpQualifier((*parsed)->httpQualifier);
    } else {
        Debug::Log("[TorvanCommon] The game configuration is not a JSON object: " +
                       (parsed.Ok() ? std::string("empty document") : parsed.Error()),
                   LogLevel::Error);
    }
    // A copy: subscribers may register while the walk runs (they are treated as late ones).
    Deliver(_onGameConfigSet, text, "GameConfig");
}

void TorvanCommon::SetGameSettings(const std::string& text) {
    _gameSettings = text;
    Deliver(_onGameSettingsSet, text, "GameSettings");
}

void TorvanCommon::DeliverOrWait(const std::optional<std::string>& document, std::vector<Pending>& pending,
                                 StringCallback callback, const void* identity, const char* what) {
    if (!callback) return;
    // An empty text counts as not arrived: SetGameConfig("") calls the waiting subscribers with
    // it, yet a new subscriber is queued until the next set.
    if (document && !document->empty()) {
        Deliver({Pending{std::move(callback), nullptr}}, *document, what);
        return;
    }
    // Taken before the callback is moved, which would leave nothing to inspect. Repeats are
    // filtered only among waiting callbacks; once the document is present, every call is
    // delivered.
    const void* id = IdentityOf(callback, identity);
    if (id) {
        for (const auto& waiting : pending) {
            if (waiting.identity == id) return;
        }
    }
    pending.push_back(Pending{std::move(callback), id});
}

void TorvanCommon::GetGameConfig(StringCallback callback, const void* identity) {
    DeliverOrWait(_gameConfig, _onGameConfigSet, std::move(callback), identity, "GameConfig");
}

void TorvanCommon::GetGameSettings(StringCallback callback, const void* identity) {
    DeliverOrWait(_gameSettings, _onGameSettingsSet, std::move(callback), identity, "GameSettings");
}

// ---- flags ---------------------------------------------------------------------------------

void TorvanCommon::SetLoadingComplete(bool value) {
    _loadingComplete = value;
    // A copy, because a receiver that calls GetGameLoaded while the value is false appends to the
    // member list and could invalidate the walk. Setting false runs the list too, so true, false,
    // true calls a receiver queued beforehand three times.
    std::vector<BoolCallback> list = _onGameLoadingComplete;
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            if (list[i]) list[i](value);
        } catch (const std::exception& e) {
            Debug::Log("LoadingComplete receiver #" + std::to_string(i) + " failed", LogLevel::Message);
            Debug::Log(std::string("Error on LoadingComplete receiver: ") + e.what(), LogLevel::Error);
        } catch (...) {
            Debug::Log("LoadingComplete receiver #" + std::to_string(i) + " failed", LogLevel::Message);
            Debug::Log("Error on LoadingComplete receiver: unknown error", LogLevel::Error);
        }
    }
}

void TorvanCommon::GetGameLoaded(BoolCallback callback) {
    if (!callback) return;
    if (_loadingComplete) {
        try {
            callback(true);
        } catch (const std::exception& e) {
            Debug::Log(std::string("Error on LoadingComplete receiver: ") + e.what(), LogLevel::Error);
        }
        return;
    }
    _onGameLoadingComplete.push_back(std::move(callback));
}

void TorvanCommon::SetInReview(bool value) {
    _inReview = value;
    // Kept apart from the value so that a known false differs from not yet known. Both are written
    // before Invoke, so a listener that calls GetInReview is answered at once instead of being
    // added to the signal being raised.
    _inReviewSet = true;
    OnReviewSet.Invoke(value);
}

void TorvanCommon::GetInReview(BoolCallback callback) {
    if (!callback) return;
    if (_inReviewSet) {
        try {
            callback(_inReview);
        } catch (const std::exception& e) {
            Debug::Log(std::string("Error on InReview receiver: ") + e.what(), LogLevel::Error);
        }
        return;
    }
    OnReviewSet.Add(std::move(callback));
}

std::vector<std::optional<std::string>> TorvanCommon::SessionLocations() {
    return TorvanEvents::AllRecordedLocastions();
}

std::optional<std::string> TorvanCommon::GetCurrentLocation() {
    return TorvanEvents::LastRecordedLocation();
}

float TorvanCommon::GetCurrentStatValue(const std::string& prop) {
    if (!_statsEnabled) {
        Debug::Log("USE_STATS Not defined when trying to Get current stats value", LogLevel::Message);
        return -1.0f;
    }
    return StatValue.AskOr(-1.0f, prop);
}

std::optional<std::string> TorvanCommon::GetStatsSessionPrefix() {
    if (!_statsEnabled) {
        Debug::Log("USE_STATS Not defined when trying to Get current stats value", LogLevel::Message);
        return std::nullopt;
    }
    return StatsSessionPrefix.Ask();
}

// Signals, queries and commands are left as they are. The statistics switch returns to its build
// default, which undoes SetStatsEnabledForTests.
void TorvanCommon::ResetForTests() {
    GameName.clear();
    _serverFunctions.clear();
    _gameConfig.reset();
    _gameSettings.reset();
    _loadingComplete = false;
    _inReview = false;
    _inReviewSet = false;
    _onGameConfigSet.clear();
    _onGameSettingsSet.clear();
    _onGameLoadingComplete.clear();
    CanShowMessages = true;
    GotStats = false;
    _statsEnabled = PackageDefines::UseStats;
    TorvanHTTPRequestHandler::SetSigner(nullptr);
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanCommon::ResetForTests};
// The getters' shared cache too (AWSGetter.h is header-only).
const Runtime::StaticStateReset g_sharedCacheReset{&AWSBridgeBase::ClearSharedCache};
}  // namespace

}  // namespace Torvan
