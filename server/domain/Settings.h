#pragma once
// The server's own rules and the documents it serves, loaded once at start from the data
// folder (assets/ by default): levels.json, server/settings.json, server/config/*.json,
// server/messages.json and server/nfts.json.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/Result.h"
#include "server/domain/nft/NftRegistry.h"

namespace Torvan::Server {

struct JackpotOption {
    std::string name;
    int amount = 0;
    double weighting = 1;
};

struct Rules {
    bool walletActive = true;
    int amountPerWin = 10;            // credited per won level
    int64_t winCooldownMs = 30000;    // wait between two paid wins
    int dailyCapBase = 500;           // winnable per player and UTC day before ad funding
    double adRevenueToAmount = 1000;  // cap added per 1.0 of reported ad revenue
    double maxAdRevenuePerEvent = 0.1;
    double maxAdRevenuePerDay = 1.0;  // reports beyond this fund no more winnings that day
    int withdrawMin = 100;
    // Paid out per player and UTC day at most; 0: no limit. A withdrawal over it pays up to it
    // and leaves the rest in the balance.
    int64_t withdrawDailyLimit = 0;
    // Payouts whose outcome is unknown are looked up at the provider by the recovery pass, at
    // start and every payoutRecoveryIntervalMs, once they are payoutRecoveryAfterMs old: longer
    // than any provider call may take, so a payout still being paid is never given back.
    int64_t payoutRecoveryIntervalMs = 60 * 1000;
    int64_t payoutRecoveryAfterMs = 2 * 60 * 1000;
    bool zebedeeSupported = true;
    std::string defaultCountry = "GB";
    double winRate = 1.0;
    int64_t credentialLifetimeMs = 3600 * 1000;
    // Issued credentials a server keeps in memory (a miss reads the store).
    int credentialCacheSize = 65536;
    int referralRewardUser = 50;   // paid to the player who redeems a code
    int referralRewardOwner = 50;  // paid to the code's owner at their next "get"
    std::string referralContext = "Sats";
    int64_t jackpotCooldownMs = 24 * 3600 * 1000;
    std::vector<JackpotOption> jackpotOptions;
    int jackpotNotificationCount = 5;
    // Named demo players whose simulated jackpot wins fill the feed up to its count, so a lone
    // player sees the toasts (off when empty). They are notifications only: nothing is credited.
    std::vector<std::string> jackpotDemoPlayers;
    std::vector<std::string> identityPoolIds;  // empty: any well-formed pool id
    // "add" credits only a win proven by its moves (see WinProof.h); the game sends them. Off
    // for older clients that do not: then a proof that is sent is still checked, and
    // levelReached follows the client's lastLevel as before; on, levelReached rises only with
    // proven wins.
    bool requireWinProof = true;
    // Levels a player must have won, each win proven by its moves and credited, before any
    // withdrawal is paid (bonuses included); 0: no such rule. A proven win is the only thing a
    // fresh identity cannot collect without playing.
    int levelsToCashOut = 10;
    // Levels the referred player must have won (as above) before either side of a referral is
    // paid; 0: both are paid when the code is redeemed.
    int referralLevelsToReward = 3;
    // New identities one client address may create per minute.
    int identitiesPerAddressPerMinute = 60;
    // New identities one network (an IPv4 /24, an IPv6 /64: what one household or one rented
    // host holds) may create per minute, its addresses together.
    int identitiesPerNetworkPerMinute = 120;
    // Payouts held for an operator's review instead of paid (`chesspuzzle-server payouts`): to a
    // payout account that more than this many identities have been paid to (or are being paid
    // to) within a day, ...
    int payoutHoldIdentitiesPerAccount = 2;
    // ... and of an identity created in a burst: more than this many identities created from its
    // network within the window before or after it.
    int payoutHoldBurstIdentities = 20;
    int64_t payoutHoldBurstWindowMs = 3600 * 1000;
    // What one identity and one client address may send, counted in the store per window.
    struct RateLimit {
        int64_t identity = 0;  // 0: no limit
        int64_t address = 0;
    };
    RateLimit feedbackPerHour{10, 60};                 // messages
    RateLimit eventsPerMinute{300, 1200};              // analytics events
    RateLimit eventBytesPerMinute{256 << 10, 1 << 20}; // their size
    RateLimit credentialsPerHour{30, 1200};            // credentials issued
    // The most one message may pay (each reward's amount, and an instant reward's sum).
    int messageRewardMax = 1000;
};

struct Level {
    std::string fen;
    int moveLimit = 0;
};

struct DataPack {
    Rules rules;
    std::vector<Level> levels;
    std::map<std::string, std::string> configDocuments;  // object key ("config1.0.0.json") -> text
    std::string gameSettings;                            // the game settings document text
    nlohmann::json messages = nlohmann::json::array();   // the message catalogue
    std::map<std::string, std::string> staticFiles;      // server/static/ pictures by file name
    // server/nfts.json, or the settings key "nftRegistry" when given (a list of entries).
    NftRegistry nfts;
    // What was left out while reading (bad NFT registry entries); the server logs each line.
    std::vector<std::string> warnings;
};

// Reads the data folder. `overrideJson` is merged over settings.json. The data, or an error text
// naming the file and the problem (for settings, the key and why its value is refused). A
// messages file that does not pass the message reader (Messages.h) is such an error: the server
// does not start on it.
Common::Result<DataPack> LoadDataPack(const std::string& dataDir, const std::string& overrideJson);

// Reads the rules from a settings object (missing keys keep their defaults). A value of the wrong
// kind or a number its rule's type cannot hold is refused, naming the key ("amountPerWin:
// 3000000000 is out of range (-2147483648 to 2147483647)").
Common::Result<Rules> ParseRules(const nlohmann::json& settings);

}  // namespace Torvan::Server
