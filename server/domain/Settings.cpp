#include "server/domain/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>

#include "chess/rules/FenUtility.h"
#include "rules/JsonNumber.h"
#include "server/domain/messages/Messages.h"

namespace Torvan::Server {
namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Reads the settings' values into the rules, each key exactly as written. A value of the wrong
// kind, or a number the field's type cannot hold (3000000000 or 2.5 for an int, 1e30 for any
// integer, -1 for a count), is refused with its key: the server does not start on settings that
// would turn into other values than the operator wrote.
class SettingsReader {
public:
    explicit SettingsReader(std::string path = {}) : _path(std::move(path)) {}

    // A reader of the object under `key` ("referral" within the settings), or none.
    const nlohmann::json* Object(const nlohmann::json& object, const char* key) const {
        auto it = object.find(key);
        return it != object.end() && it->is_object() ? &*it : nullptr;
    }
    SettingsReader Within(const std::string& key) const { return SettingsReader(Join(key)); }

    template <typename T>
    void operator()(const nlohmann::json& object, const char* key, T& field) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null() || !_problem.empty()) return;
        const std::string name = Join(key);
        if constexpr (std::is_same_v<T, bool>) {
            if (!it->is_boolean()) return Refuse(name, "must be true or false, not " + it->dump());
            field = it->get<bool>();
        } else if constexpr (std::is_arithmetic_v<T>) {
            Common::Result<T> number = Common::ReadNumber<T>(*it);
            if (!number) return Refuse(name, number.Error());
            field = *number;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!it->is_string()) return Refuse(name, "must be a text, not " + it->dump());
            field = it->get<std::string>();
        } else {
            static_assert(std::is_same_v<T, std::vector<std::string>>, "a settings value type");
            if (!it->is_array()) return Refuse(name, "must be a list of texts, not " + it->dump());
            std::vector<std::string> list;
            for (const auto& item : *it) {
                if (!item.is_string()) return Refuse(name, "must be a list of texts, not " + it->dump());
                list.push_back(item.get<std::string>());
            }
            field = std::move(list);
        }
    }

    void Refuse(const std::string& name, const std::string& problem) {
        if (_problem.empty()) _problem = name + ": " + problem;
    }
    // The first refused value, or empty.
    const std::string& Problem() const { return _problem; }
    void Take(const SettingsReader& inner) {
        if (_problem.empty()) _problem = inner._problem;
    }

private:
    std::string Join(const std::string& key) const { return _path.empty() ? key : _path + "." + key; }

    std::string _path;
    std::string _problem;
};

}  // namespace

Common::Result<Rules> ParseRules(const nlohmann::json& s) {
    Rules r;
    SettingsReader read;
    read(s, "walletActive", r.walletActive);
    read(s, "amountPerWin", r.amountPerWin);
    read(s, "winCooldownMs", r.winCooldownMs);
    read(s, "dailyCapBase", r.dailyCapBase);
    read(s, "adRevenueToAmount", r.adRevenueToAmount);
    read(s, "maxAdRevenuePerEvent", r.maxAdRevenuePerEvent);
    read(s, "maxAdRevenuePerDay", r.maxAdRevenuePerDay);
    read(s, "withdrawMin", r.withdrawMin);
    read(s, "withdrawDailyLimit", r.withdrawDailyLimit);
    read(s, "payoutRecoveryIntervalMs", r.payoutRecoveryIntervalMs);
    read(s, "payoutRecoveryAfterMs", r.payoutRecoveryAfterMs);
    read(s, "zebedeeSupported", r.zebedeeSupported);
    read(s, "defaultCountry", r.defaultCountry);
    read(s, "winRate", r.winRate);
    read(s, "identityPoolIds", r.identityPoolIds);
    read(s, "requireWinProof", r.requireWinProof);
    read(s, "levelsToCashOut", r.levelsToCashOut);
    read(s, "identitiesPerAddressPerMinute", r.identitiesPerAddressPerMinute);
    read(s, "identitiesPerNetworkPerMinute", r.identitiesPerNetworkPerMinute);
    if (const nlohmann::json* hold = read.Object(s, "payoutHold")) {
        SettingsReader inner = read.Within("payoutHold");
        inner(*hold, "identitiesPerAccount", r.payoutHoldIdentitiesPerAccount);
        inner(*hold, "burstIdentities", r.payoutHoldBurstIdentities);
        inner(*hold, "burstWindowMs", r.payoutHoldBurstWindowMs);
        read.Take(inner);
    }
    if (const nlohmann::json* limits = read.Object(s, "rateLimits")) {
        SettingsReader inner = read.Within("rateLimits");
        auto limit = [&](const char* key, Rules::RateLimit& field) {
            if (const nlohmann::json* entry = inner.Object(*limits, key)) {
                SettingsReader one = inner.Within(key);
                one(*entry, "identity", field.identity);
                one(*entry, "address", field.address);
                inner.Take(one);
            }
        };
        limit("feedbackPerHour", r.feedbackPerHour);
        limit("eventsPerMinute", r.eventsPerMinute);
        limit("eventBytesPerMinute", r.eventBytesPerMinute);
        limit("credentialsPerHour", r.credentialsPerHour);
        read.Take(inner);
    }
    read(s, "messageRewardMax", r.messageRewardMax);
    read(s, "credentialCacheSize", r.credentialCacheSize);
    int64_t lifetimeSeconds = r.credentialLifetimeMs / 1000;
    read(s, "credentialLifetimeSeconds", lifetimeSeconds);
    constexpr int64_t kMostSeconds = std::numeric_limits<int64_t>::max() / 1000;
    if (lifetimeSeconds > kMostSeconds || lifetimeSeconds < -kMostSeconds) {
        read.Refuse("credentialLifetimeSeconds", std::to_string(lifetimeSeconds) + " is out of range (-" +
                                                     std::to_string(kMostSeconds) + " to " +
                                                     std::to_string(kMostSeconds) + ")");
    } else {
        r.credentialLifetimeMs = lifetimeSeconds * 1000;
    }
    if (const nlohmann::json* referral = read.Object(s, "referral")) {
        SettingsReader inner = read.Within("referral");
        inner(*referral, "rewardForUser", r.referralRewardUser);
        inner(*referral, "rewardForOwner", r.referralRewardOwner);
        inner(*referral, "context", r.referralContext);
        inner(*referral, "levelsToReward", r.referralLevelsToReward);
        read.Take(inner);
    }
    if (const nlohmann::json* jackpot = read.Object(s, "jackpot")) {
        SettingsReader inner = read.Within("jackpot");
        inner(*jackpot, "cooldownMs", r.jackpotCooldownMs);
        inner(*jackpot, "notificationCount", r.jackpotNotificationCount);
        if (auto demo = jackpot->find("demoPlayers"); demo != jackpot->end() && demo->is_array()) {
            for (const auto& name : *demo) {
                // A name is shown to players: a short line of printable text only.
                if (!name.is_string()) continue;
                const std::string text = name.get<std::string>();
                const bool printable =
                    !text.empty() && text.size() <= 32 && std::none_of(text.begin(), text.end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                    });
                if (printable) r.jackpotDemoPlayers.push_back(text);
            }
        }
        if (auto options = jackpot->find("options"); options != jackpot->end() && options->is_array()) {
            for (size_t i = 0; i < options->size(); ++i) {
                const nlohmann::json& o = (*options)[i];
                if (!o.is_object()) continue;
                SettingsReader option = inner.Within("options[" + std::to_string(i) + "]");
                JackpotOption jackpotOption;
                option(o, "name", jackpotOption.name);
                option(o, "amount", jackpotOption.amount);
                option(o, "weighting", jackpotOption.weighting);
                inner.Take(option);
                if (jackpotOption.amount > 0 && jackpotOption.weighting > 0)
                    r.jackpotOptions.push_back(jackpotOption);
            }
        }
        read.Take(inner);
    }
    if (!read.Problem().empty()) return Common::Fail(read.Problem());
    return r;
}

namespace {

// The levels of levels.json: each a position with white to move and a move limit.
Common::Result<std::vector<Level>> ReadLevels(const fs::path& levelsPath) {
    std::string text;
    if (!ReadFile(levelsPath, text)) return Common::Fail("cannot read " + levelsPath.string());
    nlohmann::json levels = nlohmann::json::parse(text);
    const nlohmann::json& list = levels.is_array() ? levels : levels.at("levels");
    std::vector<Level> out;
    for (const auto& entry : list) {
        const std::string where = levelsPath.string() + ": level " + std::to_string(out.size() + 1);
        const Common::Result<int> moveLimit = Common::ReadNumber<int>(entry.at("MoveLimit"));
        if (!moveLimit) return Common::Fail(where + ": MoveLimit: " + moveLimit.Error());
        Level level{entry.at("Fen").get<std::string>(), *moveLimit};
        if (level.moveLimit < 1) return Common::Fail(where + " has no move limit");
        Chess::FenUtility::LoadedPositionInfo info;
        std::string fenError = Chess::FenUtility::TryPositionFromFen(level.fen, info);
        if (fenError.empty() && !info.whiteToMove) fenError = "black to move";
        if (!fenError.empty()) return Common::Fail(where + " (" + level.fen + "): " + fenError);
        out.push_back(std::move(level));
    }
    if (out.empty()) return Common::Fail(levelsPath.string() + ": no levels");
    return out;
}

// The documents of server/config/: the game settings and the configuration objects.
Common::Result<> ReadDocuments(const fs::path& configDir, DataPack& out) {
    std::string text;
    if (fs::is_directory(configDir)) {
        for (const auto& entry : fs::directory_iterator(configDir)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            if (!ReadFile(entry.path(), text)) return Common::Fail("cannot read " + entry.path().string());
            if (!nlohmann::json::accept(text))
                return Common::Fail(entry.path().string() + ": not valid JSON");
            if (name == "gamesettings.json") {
                out.gameSettings = text;
            } else if (name.rfind("config", 0) == 0) {
                out.configDocuments[name] = text;
            }
        }
    }
    if (out.gameSettings.empty())
        return Common::Fail("cannot read " + (configDir / "gamesettings.json").string());
    return {};
}

// The settings key "nftRegistry", else server/nfts.json; what it leaves out goes to `warnings`.
NftRegistry ReadNfts(const fs::path& root, const nlohmann::json& settings,
                     std::vector<std::string>& warnings) {
    NftRegistry nfts;
    if (auto given = settings.find("nftRegistry"); given != settings.end() && !given->is_null()) {
        nfts = ParseNftRegistry(*given, warnings);
    } else {
        fs::path nftsPath = root / "server" / "nfts.json";
        std::string text;
        if (ReadFile(nftsPath, text)) {
            // A broken registry costs the bonus, not the whole server.
            nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
            if (parsed.is_discarded()) {
                warnings.push_back(nftsPath.string() + " is not valid JSON; no NFTs are known");
            } else {
                nfts = ParseNftRegistry(parsed, warnings);
            }
        }
    }
    // A fixed address for "{base}" keeps the pictures' addresses, and so the client's cache
    // files, the same from run to run; without one each reply names the server it came to.
    if (auto base = settings.find("nftImageBase");
        base != settings.end() && base->is_string() && !base->get_ref<const std::string&>().empty()) {
        for (NftEntry& entry : nfts.entries) {
            const std::string key = "{base}";
            if (entry.image.rfind(key, 0) == 0)
                entry.image = base->get<std::string>() + entry.image.substr(key.size());
        }
    }
    return nfts;
}

// The PNG and JPEG pictures of server/static/, by file name.
Common::Result<std::map<std::string, std::string>> ReadStaticFiles(const fs::path& staticDir) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(staticDir)) return files;
    for (const auto& entry : fs::directory_iterator(staticDir)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".png" && ext != ".jpg") continue;
        std::string text;
        if (!ReadFile(entry.path(), text)) return Common::Fail("cannot read " + entry.path().string());
        files[entry.path().filename().string()] = std::move(text);
    }
    return files;
}

// The messages file is optional; when it is there, every message in it must be one the game
// can show, with its picture in the static folder. A file with a fault stops the start with the
// fault named, as a bad level pack does, rather than a server that runs without the messages
// the operator meant to send.
Common::Result<nlohmann::json> ReadMessagesFile(const fs::path& messagesPath, const MessageLimits& limits) {
    nlohmann::json messages = nlohmann::json::array();
    if (!fs::exists(messagesPath)) return messages;
    std::string text;
    if (!ReadFile(messagesPath, text)) return Common::Fail("cannot read " + messagesPath.string());
    if (std::string problem = ReadMessageList(text, limits, messages); !problem.empty()) {
        return Common::Fail(messagesPath.string() + ": " + problem);
    }
    return messages;
}

}  // namespace

Common::Result<DataPack> LoadDataPack(const std::string& dataDir, const std::string& overrideJson) {
    fs::path root = dataDir.empty() ? fs::path(CHESSPUZZLE_ASSETS_DIR) : fs::path(dataDir);
    try {
        DataPack out;
        fs::path settingsPath = root / "server" / "settings.json";
        std::string text;
        if (!ReadFile(settingsPath, text)) return Common::Fail("cannot read " + settingsPath.string());
        nlohmann::json settings = nlohmann::json::parse(text);
        if (!overrideJson.empty()) settings.merge_patch(nlohmann::json::parse(overrideJson));
        Common::Result<Rules> rules = ParseRules(settings);
        if (!rules) {
            return Common::Fail(settingsPath.string() +
                                (overrideJson.empty() ? "" : " with the settings given") + ": " +
                                rules.Error());
        }
        out.rules = std::move(*rules);

        auto levels = ReadLevels(root / "levels.json");
        if (!levels) return Common::Fail(levels.Error());
        out.levels = std::move(*levels);
        if (auto documents = ReadDocuments(root / "server" / "config", out); !documents) {
            return Common::Fail(documents.Error());
        }
        out.nfts = ReadNfts(root, settings, out.warnings);
        auto pictures = ReadStaticFiles(root / "server" / "static");
        if (!pictures) return Common::Fail(pictures.Error());
        out.staticFiles = std::move(*pictures);
        MessageLimits limits;
        limits.maxRewardAmount = out.rules.messageRewardMax;
        limits.staticFiles = &out.staticFiles;
        auto messages = ReadMessagesFile(root / "server" / "messages.json", limits);
        if (!messages) return Common::Fail(messages.Error());
        out.messages = std::move(*messages);
        return out;
    } catch (const std::exception& e) {
        return Common::Fail(std::string("bad data in ") + root.string() + ": " + e.what());
    }
}

}  // namespace Torvan::Server
