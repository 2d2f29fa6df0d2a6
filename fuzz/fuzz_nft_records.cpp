// The backend's NFT records: registry entries as the server reads them (bad ones left out, the
// kept ones sound), and the NFT part of a wallet payload (address, chosen NFT, signature) as the
// proof and the reply read it: no input ever proves an address or verifies an NFT.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/eth/Eth.h"
#include "server/domain/nft/Nft.h"
#include "server/domain/nft/NftRegistry.h"
#include "server/store/Store.h"

using namespace Torvan::Server;
using nlohmann::json;

namespace {

// Parses the document as a registry and holds the result to its rules. Any JSON value is accepted
// here, including numbers and null, which take the no-list branch.
void CheckRegistry(const json& document) {
    std::vector<std::string> warnings;
    NftRegistry registry = ParseNftRegistry(document, warnings);
    // Picks the list the parser is expected to read: the "nfts" member when an object has one,
    // even if it is no array, otherwise the document itself.
    const json* list = document.is_object() && document.contains("nfts") ? &document["nfts"] : &document;
    if (list->is_array()) {
        // Each element must end up as one entry or one warning: three elements with one bad give 2
        // + 1 = 3. A silent drop or a second warning for the same element breaks the sum.
        FUZZ_CHECK(registry.entries.size() + warnings.size() == list->size(), "every entry is kept or named");
    } else {
        FUZZ_CHECK(registry.entries.empty() && warnings.size() == 1, "no list: nothing kept, one warning");
    }
    std::set<std::string> ids;
    for (const NftEntry& entry : registry.entries) {
        // The insert reports false for an id already in the set, so a duplicate that was kept
        // stops the run here.
        FUZZ_CHECK(!entry.id.empty() && ids.insert(entry.id).second, "ids are present and unique");
        // Normalizing a stored owner again must change nothing, so owners can be compared as plain
        // strings.
        FUZZ_CHECK(Torvan::Eth::NormalizeAddress(entry.owner) == entry.owner,
                   "owners are lower-case addresses");
        FUZZ_CHECK(entry.earningsMultiplier >= 1 && entry.earningsMultiplier <= kMaxNftMultiplier,
                   "multipliers within 1..100");
        // Both ends are excluded: a guild split of 0 or 1 fails, while 0.5 passes.
        const bool split = entry.partnerSplit > 0 && entry.partnerSplit < 1;
        switch (entry.kind) {
            case NftKind::Personal:
                FUZZ_CHECK(entry.partnerId.empty() && entry.partnerSplit == 0, "personal: no partner");
                break;
            case NftKind::Partner:
                FUZZ_CHECK(!entry.partnerId.empty() && entry.partnerSplit == 0,
                           "partner: a partner, no split");
                break;
            case NftKind::Guild:
                FUZZ_CHECK(!entry.partnerId.empty() && split, "guild: a partner and a split");
                break;
        }
    }
}

// A missing key and a value of another type both give an empty string, so {"nftID": 5} reads like
// a payload without an NFT.
std::string Field(const json& payload, const char* key) {
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Opened on the first call and shared by all later inputs, which is why the transaction below must
// leave nothing behind.
Store& Database() {
    static std::unique_ptr<Store> store = [] {
        auto opened = OpenStore("", 1);
        FUZZ_CHECK(opened.Ok(), opened.Error());
        return std::move(*opened);
    }();
    return *store;
}

void CheckPayload(const json& payload) {
    if (!payload.is_object()) return;
    NftClaim claim{Field(payload, "walletAddress"), Field(payload, "nftID")};
    const std::string signature = Field(payload, "nftSignature");
    NftRegistry registry;
    std::vector<std::string> warnings;
    // Registry and claim come from the same input, so a claim can name an entry that really is
    // listed. Without the key the registry stays empty and the checks still run.
    if (auto it = payload.find("nftRegistry"); it != payload.end())
        registry = ParseNftRegistry(*it, warnings);

    Database().Transact(TxKind::Write, [&](SqlSession& s) {
        // Issued before the proof attempt, so the refusal is tested with a challenge outstanding
        // for the same identity.
        IssueNftChallenge(s, "fuzz", "identity", 0);
        const std::string why = ProveNftAddress(s, "fuzz", "identity", claim.walletAddress, signature, 1);
        FUZZ_CHECK(!why.empty(), "a signature no key made proves nothing");
        FUZZ_CHECK(!NftAddressProven(s, "identity", claim.walletAddress), "nothing bound");
        FUZZ_CHECK(VerifiedNft(s, registry, "identity", claim) == nullptr, "nothing verified");
        FUZZ_CHECK(CreditNftBonus(s, registry, "fuzz", "identity", claim, 10, 1) == 0, "no bonus");
        json info = NftServerInfo(s, registry, 10, "fuzz", "identity", claim, "http://host", 0);
        // Even a malformed address must give an object; only the empty one gives null.
        FUZZ_CHECK(claim.walletAddress.empty() == info.is_null(), "nft is null exactly without an address");
        if (!info.is_null()) {
            FUZZ_CHECK(info["addressProven"] == false && info["validNFTConnected"] == false, "unproven");
            FUZZ_CHECK(info["validNFTs"].empty(), "an unproven address lists nothing");
        }
        return false;  // leave the database as it was for the next input
    });
    // Recovery of any text as a signature either names a signer or says why not.
    Torvan::Eth::Recovered recovered = Torvan::Eth::RecoverPersonalSigner(claim.nftId, signature);
    // Comparing the two flags with != demands that exactly one text is filled: both or neither
    // fails.
    FUZZ_CHECK(recovered.address.empty() != recovered.error.empty(), "an address or an error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line skips.
    const json document = json::parse(FuzzText(data, size), nullptr, false);
    if (document.is_discarded()) return 0;
    CheckRegistry(document);
    CheckPayload(document);
    return 0;
}
