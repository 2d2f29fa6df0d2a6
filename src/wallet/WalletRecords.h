#pragma once
// The records the wallet exchanges with the backend, and the small records it reads from the
// game settings document. Field names are the JSON keys.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "framework/BasePayload.h"

namespace Torvan::Wallet {

namespace NFT {
// The process-wide crypto wallet link state, owned by the NFT link controller. Absent until
// that controller has started; the address is kept in lower case.
struct Wallet {
    static inline std::optional<std::string> MetamaskWalletAddress;
    static inline std::optional<std::string> NFT_ID;
};
}  // namespace NFT

// Unix epoch milliseconds.
using EpochMs = int64_t;

// The device facts sent inside every wallet request, as one JSON string value.
struct DeviceRecord {
    int batteryStatus = 0;
    float batteryLevel = -1;
    std::string deviceModel;
    std::string deviceName;
    int deviceType = 0;
    std::string deviceUniqueIdentifier;
    std::string graphicsDeviceName;
    int graphicsMemorySize = 0;
    int systemMemorySize = 0;
    std::string operatingSystem;
    int processorCount = 0;
    std::string processorType;
    TORVAN_RECORD(DeviceRecord, batteryStatus, batteryLevel, deviceModel, deviceName, deviceType,
                  deviceUniqueIdentifier, graphicsDeviceName, graphicsMemorySize, systemMemorySize,
                  operatingSystem, processorCount, processorType)

    // Read from the platform now.
    static DeviceRecord FromPlatform();
};

struct BaseWalletPayload : BasePayload {
    std::string deviceInfo;
    std::optional<std::string> walletAddress;
    std::optional<std::string> nftID;

    BaseWalletPayload();
    TORVAN_RECORD_DERIVED(BaseWalletPayload, BasePayload, deviceInfo, walletAddress, nftID)
};

struct GetWalletPayload : BaseWalletPayload {
    std::string requestType = "get";
    TORVAN_RECORD_DERIVED(GetWalletPayload, BaseWalletPayload, requestType)
};

// The game behind a win credit: the level's number in the server's list and both sides' moves
// ("e2e4", "e7e8q"); the server replays it before it pays.
struct WinProofRecord {
    int32_t level = 0;
    std::vector<std::string> moves;
    TORVAN_RECORD(WinProofRecord, level, moves)
};

struct AddToWalletPayload : BaseWalletPayload {
    std::string requestType = "add";
    float amountToAdd = 0;
    std::optional<WinProofRecord> winProof;  // absent (null) when the credit has no game behind it
    TORVAN_RECORD_DERIVED(AddToWalletPayload, BaseWalletPayload, requestType, amountToAdd, winProof)
};

struct WithdrawWalletPayload : BaseWalletPayload {
    std::string requestType = "withdraw";
    float amount = 0;
    std::string gamertag;
    TORVAN_RECORD_DERIVED(WithdrawWalletPayload, BaseWalletPayload, requestType, amount, gamertag)
};

struct PostEventDataPayload : BaseWalletPayload {
    struct EventData {
        std::string name;
        double adRevenue = 0;
        TORVAN_RECORD(EventData, name, adRevenue)
    };
    std::string requestType = "changeLimit";
    EventData eventData;
    TORVAN_RECORD_DERIVED(PostEventDataPayload, BaseWalletPayload, requestType, eventData)
};

struct ClaimJackpotPayload : BaseWalletPayload {
    std::string requestType = "claimJackpot";
    TORVAN_RECORD_DERIVED(ClaimJackpotPayload, BaseWalletPayload, requestType)
};

// Asks the backend for a text that the linked wallet signs to prove it owns the address.
struct NFTChallengePayload : BaseWalletPayload {
    std::string requestType = "nftChallenge";
    TORVAN_RECORD_DERIVED(NFTChallengePayload, BaseWalletPayload, requestType)
};

// The wallet's signature ("0x" + r|s|v hex) of the challenge text; answered as any wallet reply.
struct NFTProvePayload : BaseWalletPayload {
    std::string requestType = "nftProve";
    std::string nftSignature;
    TORVAN_RECORD_DERIVED(NFTProvePayload, BaseWalletPayload, requestType, nftSignature)
};

struct GetReferralCodePayload : BaseWalletPayload {
    std::string requestType = "referral";
    std::string referralRequestType = "get";
    TORVAN_RECORD_DERIVED(GetReferralCodePayload, BaseWalletPayload, requestType, referralRequestType)
};

struct UseReferralCodePayload : BaseWalletPayload {
    std::string requestType = "referral";
    std::string referralRequestType = "use";
    std::string code;
    TORVAN_RECORD_DERIVED(UseReferralCodePayload, BaseWalletPayload, requestType, referralRequestType, code)
};

struct WinConfig {
    float winRate = 0;
    int amountPerWin = 0;
    int winnableAmount = 0;
    bool canPlayFeature = false;
    EpochMs nextWinTime = 0;
    TORVAN_RECORD(WinConfig, winRate, amountPerWin, winnableAmount, canPlayFeature, nextWinTime)

    EpochMs NextWinTime() const { return nextWinTime; }
};

struct NotificationData {
    int amount = 0;
    std::string title;
    std::string body;
    std::string playerName;
    std::string jackpotName;
    bool Seen = false;
    TORVAN_RECORD(NotificationData, amount, title, body, playerName, jackpotName, Seen)
};

struct NFTCashoutBreakdown {
    struct ConnectedEarnings {
        int base = 0;
        float bonus = 0;
        float total = 0;
        TORVAN_RECORD(ConnectedEarnings, base, bonus, total)
    };
    struct PartnerSplit {
        float user = 0;
        float partner = 0;
        TORVAN_RECORD(PartnerSplit, user, partner)
    };
    struct WithdrawAmounts {
        int partner = 0;
        int user = 0;
        PartnerSplit split;
        TORVAN_RECORD(WithdrawAmounts, partner, user, split)
    };
    int nftDisconnectedAmount = 0;
    int totalBaseAmount = 0;
    ConnectedEarnings nftConnectedEarnings;
    WithdrawAmounts withdrawAmounts;
    TORVAN_RECORD(NFTCashoutBreakdown, nftDisconnectedAmount, totalBaseAmount, nftConnectedEarnings,
                  withdrawAmounts)
};

struct ValidNFT {
    std::string id;
    std::string image;
    float multiplier = 0;
    TORVAN_RECORD(ValidNFT, id, image, multiplier)
};

struct NFTServerInfo {
    bool validNFTConnected = false;
    std::string walletID;
    std::string partnerID;
    std::string partnerName;
    std::string nftImage;
    float currentBonusAmount = 0;
    float nextWin = 0;
    float earningsMultiplier = 0;
    std::optional<NFTCashoutBreakdown> cashoutBreakdown;
    float currentTotalAmount = 0;
    int currentWithdrawAmount = 0;
    std::vector<ValidNFT> validNFTs;
    // The backend counts the linked address only once its key has signed the backend's
    // challenge ("nftChallenge", then "nftProve"); false means the proof is still to be made.
    bool addressProven = false;
    TORVAN_RECORD(NFTServerInfo, validNFTConnected, walletID, partnerID, partnerName, nftImage,
                  currentBonusAmount, nextWin, earningsMultiplier, cashoutBreakdown, currentTotalAmount,
                  currentWithdrawAmount, validNFTs, addressProven)
};

struct BaseResponse : BasePayload {
    bool active = false;
    float currentAmount = 0;
    std::optional<WinConfig> winConfig;
    int withdrawMin = -1;
    int nextWin_jackpotWheel = -1;
    int64_t nextWinTime_jackpotWheel = 0;
    EpochMs serverTime = 0;
    std::optional<std::vector<NotificationData>> jackpotNotifications;
    bool zebedeeSupported = false;
    std::optional<NFTServerInfo> nft;
    TORVAN_RECORD_DERIVED(BaseResponse, BasePayload, active, currentAmount, winConfig, withdrawMin,
                          nextWin_jackpotWheel, nextWinTime_jackpotWheel, serverTime, jackpotNotifications,
                          zebedeeSupported, nft)

    // The server's clock as Unix epoch milliseconds (0: the epoch itself).
    EpochMs ServerTime() const { return serverTime; }
    // The balance the wallet shows: the NFT total when it is positive, else the base balance.
    float TotalAmount() const {
        return nft && nft->currentTotalAmount > 0 ? nft->currentTotalAmount : currentAmount;
    }
};

struct GetWalletResponse : BaseResponse {
    TORVAN_RECORD_SAME_AS(BaseResponse)
};

struct WithdrawResponse : BaseResponse {
    std::string gamertag;
    int withdrawalAmount = 0;
    TORVAN_RECORD_DERIVED(WithdrawResponse, BaseResponse, gamertag, withdrawalAmount)
};

struct NFTChallengeResponse : BaseResponse {
    std::string nftChallenge;
    TORVAN_RECORD_DERIVED(NFTChallengeResponse, BaseResponse, nftChallenge)
};

struct ReferralBaseResponse : BaseResponse {
    std::string code;
    std::string context;
    int referralReward = 0;
    int newReferralCount = 0;
    TORVAN_RECORD_DERIVED(ReferralBaseResponse, BaseResponse, code, context, referralReward, newReferralCount)
};
struct GetReferralCodeResponse : ReferralBaseResponse {
    TORVAN_RECORD_SAME_AS(ReferralBaseResponse)
};
struct UseReferralCodeResponse : ReferralBaseResponse {
    TORVAN_RECORD_SAME_AS(ReferralBaseResponse)
};

struct QualifierWrapper {
    bool overrideConfigQualifier = false;
    std::string walletQualifier;
    std::string walletHTTPQualifier;
    TORVAN_RECORD(QualifierWrapper, overrideConfigQualifier, walletQualifier, walletHTTPQualifier)
};

struct WalletLinks {
    struct LightningLinks {
        std::string android;
        std::string ios;
        TORVAN_RECORD(LightningLinks, android, ios)
        // The entry of the platform this build runs on.
        const std::string& Link() const;
    };
    std::string zebedeeDownloadLink;
    LightningLinks lightningDownloadLink;
    TORVAN_RECORD(WalletLinks, zebedeeDownloadLink, lightningDownloadLink)
};

}  // namespace Torvan::Wallet
