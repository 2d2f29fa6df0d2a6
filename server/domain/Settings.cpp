#include "server/domain/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chess/rules/FenUtility.h"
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

template <typename T>
void Read(const nlohmann::json& object, const char* key, T& field) {
    auto it = object.find(key);
    if (it != object.end() && !it->is_null()) field = it->get<T>();
}

}  // namespace

Rules ParseRules(const nlohmann::json& s) {
    Rules r;
    Read(s, "walletActive", r.walletActive);
    Read(s, "amountPerWin", r.amountPerWin);
    Read(s, "winCooldownMs", r.winCooldownMs);
    Read(s, "dailyCapBase", r.dailyCapBase);
    Read(s, "adRevenueToAmount", r.adRevenueToAmount);
    Read(s, "maxAdRevenuePerEvent", r.maxAdRevenuePerEvent);
    Read(s, "maxAdRevenuePerDay", r.maxAdRevenuePerDay);
    Read(s, "withdrawMin", r.withdrawMin);
    Read(s, "withdrawDailyLimit", r.withdrawDailyLimit);
    Read(s, "payoutRecoveryIntervalMs", r.payoutRecoveryIntervalMs);
    Read(s, "payoutRecoveryAfterMs", r.payoutRecoveryAfterMs);
    Read(s, "zebedeeSupported", r.zebedeeSupported);
    Read(s, "defaultCountry", r.defaultCountry);
    Read(s, "winRate", r.winRate);
    Read(s, "identityPoolIds", r.identityPoolIds);
    Read(s, "requireWinProof", r.requireWinProof);
    Read(s, "levelsToCashOut", r.levelsToCashOut);
    Read(s, "identitiesPerAddressPerMinute", r.identitiesPerAddressPerMinute);
    Read(s, "identitiesPerNetworkPerMinute", r.identitiesPerNetworkPerMinute);
    if (auto it = s.find("payoutHold"); it != s.end() && it->is_object()) {
        Read(*it, "identitiesPerAccount", r.payoutHoldIdentitiesPerAccount);
        Read(*it, "burstIdentities", r.payoutHoldBurstIdentities);
        Read(*it, "burstWindowMs", r.payoutHoldBurstWindowMs);
    }
    if (auto it = s.find("rateLimits"); it != s.end() && it->is_object()) {
        auto limit = [&](const char* key, Rules::RateLimit& field) {
            if (auto entry = it->find(key); entry != it->end() && entry->is_object()) {
                Read(*entry, "identity", field.identity);
                Read(*entry, "address", field.address);
            }
        };
        limit("feedbackPerHour", r.feedbackPerHour);
        limit("eventsPerMinute", r.eventsPerMinute);
        limit("eventBytesPerMinute", r.eventBytesPerMinute);
        limit("credentialsPerHour", r.credentialsPerHour);
    }
    Read(s, "messageRewardMax", r.messageRewardMax);
    Read(s, "credentialCacheSize", r.credentialCacheSize);
    int64_t lifetimeSeconds = r.credentialLifetimeMs / 1000;
    Read(s, "credentialLifetimeSeconds", lifetimeSeconds);
    r.credentialLifetimeMs = lifetimeSeconds * 1000;
    if (auto it = s.find("referral"); it != s.end() && it->is_object()) {
        Read(*it, "rewardForUser", r.referralRewardUser);
        Read(*it, "rewardForOwner", r.referralRewardOwner);
        Read(*it, "context", r.referralContext);
        Read(*it, "levelsToReward", r.referralLevelsToReward);
    }
    if (auto it = s.find("jackpot"); it != s.end() && it->is_object()) {
        Read(*it, "cooldownMs", r.jackpotCooldownMs);
        Read(*it, "notificationCount", r.jackpotNotificationCount);
        if (auto demo = it->find("demoPlayers"); demo != it->end() && demo->is_array()) {
            for (const auto& name : *demo) {
                // A name is shown to players: a short line of printable text only.
                if (!name.is_string()) continue;
                const std::string text = name.get<std::string>();
                const bool printable = !text.empty() && text.size() <= 32 &&
                                       std::none_of(text.begin(), text.end(), [](char c) {
                                           return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                                       });
                if (printable) r.jackpotDemoPlayers.push_back(text);
            }
        }
        if (auto options = it->find("options"); options != it->end() && options->is_array()) {
            for (const auto& o : *options) {
                JackpotOption option;
                Read(o, "name", option.name);
                Read(o, "amount", option.amount);
                Read(o, "weighting", option.weighting);
                if (option.amount > 0 && option.weighting > 0) r.jackpotOptions.push_back(option);
            }
        }
    }
    return r;
}

std::string LoadDataPack(const std::string& dataDir, const std::string& overrideJson, DataPack& out) {
    fs::path root = dataDir.empty() ? fs::path(CHESSPUZZLE_ASSETS_DIR) : fs::path(dataDir);
    std::string text;
    try {
        fs::path settingsPath = root / "server" / "settings.json";
        if (!ReadFile(settingsPath, text)) return "cannot read " + settingsPath.string();
        nlohmann::json settings = nlohmann::json::parse(text);
        if (!overrideJson.empty()) settings.merge_patch(nlohmann::json::parse(overrideJson));
        out.rules = ParseRules(settings);

        fs::path levelsPath = root / "levels.json";
        if (!ReadFile(levelsPath, text)) return "cannot read " + levelsPath.string();
        nlohmann::json levels = nlohmann::json::parse(text);
        const nlohmann::json& list = levels.is_array() ? levels : levels.at("levels");
        out.levels.clear();
        for (const auto& entry : list) {
            Level level{entry.at("Fen").get<std::string>(), entry.at("MoveLimit").get<int>()};
            if (level.moveLimit < 1)
                return levelsPath.string() + ": level " + std::to_string(out.levels.size() + 1) +
                       " has no move limit";
            Chess::FenUtility::LoadedPositionInfo info;
            std::string fenError = Chess::FenUtility::TryPositionFromFen(level.fen, info);
            if (fenError.empty() && !info.whiteToMove) fenError = "black to move";
            if (!fenError.empty()) {
                return levelsPath.string() + ": level " + std::to_string(out.levels.size() + 1) + " (" +
                       level.fen + "): " + fenError;
            }
            out.levels.push_back(std::move(level));
        }
        if (out.levels.empty()) return levelsPath.string() + ": no levels";

        fs::path configDir = root / "server" / "config";
        out.configDocuments.clear();
        if (fs::is_directory(configDir)) {
            for (const auto& entry : fs::directory_iterator(configDir)) {
                std::string name = entry.path().filename().string();
                if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
                if (!ReadFile(entry.path(), text)) return "cannot read " + entry.path().string();
                if (!nlohmann::json::accept(text)) return entry.path().string() + ": not valid JSON";
                if (name == "gamesettings.json") {
                    out.gameSettings = text;
                } else if (name.rfind("config", 0) == 0) {
                    out.configDocuments[name] = text;
                }
            }
        }
        if (out.gameSettings.empty()) return "cannot read " + (configDir / "gamesettings.json").string();

        out.warnings.clear();
        if (auto given = settings.find("nftRegistry"); given != settings.end() && !given->is_null()) {
            out.nfts = ParseNftRegistry(*given, out.warnings);
        } else {
            fs::path nftsPath = root / "server" / "nfts.json";
            out.nfts = {};
            if (ReadFile(nftsPath, text)) {
                // A broken registry costs the bonus, not the whole server.
                nlohmann::json nfts = nlohmann::json::parse(text, nullptr, false);
                if (nfts.is_discarded()) {
                    out.warnings.push_back(nftsPath.string() + " is not valid JSON; no NFTs are known");
                } else {
                    out.nfts = ParseNftRegistry(nfts, out.warnings);
                }
            }
        }
        // A fixed address for "{base}" keeps the pictures' addresses, and so the client's cache
        // files, the same from run to run; without one each reply names the server it came to.
        if (auto base = settings.find("nftImageBase");
            base != settings.end() && base->is_string() && !base->get_ref<const std::string&>().empty()) {
            for (NftEntry& entry : out.nfts.entries) {
                const std::string key = "{base}";
                if (entry.image.rfind(key, 0) == 0)
                    entry.image = base->get<std::string>() + entry.image.substr(key.size());
            }
        }
        fs::path staticDir = root / "server" / "static";
        out.staticFiles.clear();
        if (fs::is_directory(staticDir)) {
            for (const auto& entry : fs::directory_iterator(staticDir)) {
                if (!entry.is_regular_file()) continue;
                std::string ext = entry.path().extension().string();
                if (ext != ".png" && ext != ".jpg") continue;
                if (!ReadFile(entry.path(), text)) return "cannot read " + entry.path().string();
                out.staticFiles[entry.path().filename().string()] = text;
            }
        }
        // The messages file is optional; when it is there, every message in it must be one the
        // game can show, with its picture in the static folder. A file with a fault stops the
        // start with the fault named, as a bad level pack does, rather than a server that runs
        // without the messages the operator meant to send.
        fs::path messagesPath = root / "server" / "messages.json";
        out.messages = nlohmann::json::array();
        if (fs::exists(messagesPath)) {
            if (!ReadFile(messagesPath, text)) return "cannot read " + messagesPath.string();
            MessageLimits limits;
            limits.maxRewardAmount = out.rules.messageRewardMax;
            limits.staticFiles = &out.staticFiles;
            if (std::string problem = ReadMessageList(text, limits, out.messages); !problem.empty())
                return messagesPath.string() + ": " + problem;
        }
    } catch (const std::exception& e) {
        return std::string("bad data in ") + root.string() + ": " + e.what();
    }
    return {};
}

}  // namespace Torvan::Server
