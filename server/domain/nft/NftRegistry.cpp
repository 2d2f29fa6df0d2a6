/*
 * Turns a parsed JSON document into a list of checked NFT entries and looks them up by token id or
 * by owner. ParseNftRegistry finds the list, lets Check fill and judge one entry at a time and
 * keeps those it has no complaint about, so a bad entry costs a warning and not the rest of the
 * list. Check brings owner addresses into one form on the way in, and OwnedBy relies on that by
 * comparing exact strings. Look-ups return pointers into the registry's own vector, which hold
 * only while that registry lives and its entries stay unchanged.
 */
#include "server/domain/nft/NftRegistry.h"

#include <cctype>
#include <cmath>
#include <set>

#include "platform/eth/Eth.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// The limit counts bytes, so a UTF-8 letter can use up several. Reading the bytes as unsigned
// keeps those from 0x80 up out of the control range; as negative chars they would be refused.
// Empty text passes.
bool Printable(const std::string& text, size_t maxLength) {
    if (text.size() > maxLength) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Partner ids are also the file names of the partners' logos on the client.
bool PartnerIdChars(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        // The cast matters: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

// Reads an optional string member; false when it is present but not a string.
bool Text(const json& entry, const char* key, std::string& out) {
    auto it = entry.find(key);
    // An absent or null member leaves `out` untouched, so the field keeps its default and Check
    // must test required fields for emptiness itself.
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Why the entry is refused, or empty.
std::string Check(const json& item, NftEntry& entry) {
    if (!item.is_object()) return "is not an object";
    // The id is read first because ParseNftRegistry names a refused entry by whatever id was
    // filled in before the refusal.
    if (!Text(item, "id", entry.id) || entry.id.empty()) return "has no id";
    if (!Printable(entry.id, 128)) return "has an id longer than 128 characters or with control characters";
    std::string owner;
    if (!Text(item, "owner", owner)) return "has an owner that is not text";
    entry.owner = Eth::NormalizeAddress(owner);
    // A missing owner ends here too, since it is normalized as empty text.
    if (entry.owner.empty()) return "has an owner that is not an address (\"0x\" and 40 hex digits)";
    std::string kind;
    if (!Text(item, "kind", kind)) return "has a kind that is not text";
    if (kind == "personal") {
        entry.kind = NftKind::Personal;
    } else if (kind == "guild") {
        entry.kind = NftKind::Guild;
    } else if (kind == "partner") {
        entry.kind = NftKind::Partner;
    } else {
        return "has an unknown kind \"" + kind.substr(0, 32) + "\" (personal, guild or partner)";
    }
    auto multiplier = item.find("earningsMultiplier");
    if (multiplier == item.end() || !multiplier->is_number()) return "has no earningsMultiplier";
    entry.earningsMultiplier = multiplier->get<double>();
    // NaN compares false with everything, so without the isfinite test it would pass both range
    // checks. Exactly 1 is allowed and earns no bonus; 1.5 on a win of 10 earns 5, and a value
    // below 1 would make the bonus negative.
    if (!std::isfinite(entry.earningsMultiplier) || entry.earningsMultiplier < 1)
        return "has an earningsMultiplier below 1";
    if (entry.earningsMultiplier > kMaxNftMultiplier) return "has an earningsMultiplier above 100";
    if (!Text(item, "image", entry.image) || !Printable(entry.image, 2048)) return "has a bad image address";
    if (!Text(item, "partnerID", entry.partnerId)) return "has a partnerID that is not text";
    if (!Text(item, "partnerName", entry.partnerName) || !Printable(entry.partnerName, 64))
        return "has a partnerName that is not a short line of text";
    if (auto split = item.find("partnerSplit"); split != item.end() && !split->is_null()) {
        if (!split->is_number()) return "has a partnerSplit that is not a number";
        entry.partnerSplit = split->get<double>();
        if (!std::isfinite(entry.partnerSplit)) return "has a partnerSplit that is not a number";
    }
    // The client tells the kinds apart by these fields (a partner id; a partner share above
    // 0), so each kind must carry what makes it that kind.
    switch (entry.kind) {
        case NftKind::Personal:
            if (!entry.partnerId.empty() || entry.partnerSplit != 0)
                return "is personal but names a partner or a partnerSplit";
            break;
        case NftKind::Partner:
            if (!PartnerIdChars(entry.partnerId))
                return "is a partner NFT without a partnerID of [A-Za-z0-9_-]";
            if (entry.partnerSplit != 0) return "is a partner NFT with a partnerSplit (guild NFTs split)";
            break;
        case NftKind::Guild:
            if (!PartnerIdChars(entry.partnerId))
                return "is a guild NFT without a partnerID of [A-Za-z0-9_-]";
            // Both ends are excluded: 0 would look like a plain partner NFT to the client, and 1
            // would leave the player nothing of what the token earned.
            if (!(entry.partnerSplit > 0 && entry.partnerSplit < 1))
                return "is a guild NFT whose partnerSplit is not above 0 and below 1";
            break;
    }
    return {};
}

}  // namespace

const NftEntry* NftRegistry::Find(const std::string& id) const {
    for (const NftEntry& entry : entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

std::vector<const NftEntry*> NftRegistry::OwnedBy(const std::string& address) const {
    std::vector<const NftEntry*> owned;
    for (const NftEntry& entry : entries) {
        // The match is exact, so an address with upper-case hex digits finds nothing; callers pass
        // the normalized form.
        if (entry.owner == address) owned.push_back(&entry);
    }
    return owned;
}

NftRegistry ParseNftRegistry(const json& document, std::vector<std::string>& warnings) {
    NftRegistry registry;
    // A bare array is taken as the list itself. The pointer refers into `document`, so nothing is
    // copied.
    const json* list = &document;
    if (document.is_object()) {
        auto it = document.find("nfts");
        if (it == document.end()) {
            warnings.push_back("NFT registry: no \"nfts\" list; no NFTs are known");
            return registry;
        }
        list = &*it;
    }
    if (!list->is_array()) {
        warnings.push_back("NFT registry: \"nfts\" is not a list; no NFTs are known");
        return registry;
    }
    std::set<std::string> seen;
    for (size_t index = 0; index < list->size(); ++index) {
        NftEntry entry;
        std::string why = Check((*list)[index], entry);
        // An id is remembered only once its entry has passed Check, so a refused entry does not
        // block a later good one with the same id. Of two good entries the first is kept.
        if (why.empty() && !seen.insert(entry.id).second) why = "repeats an id given before";
        if (!why.empty()) {
            std::string name = entry.id.empty() ? std::string() : " \"" + entry.id.substr(0, 64) + "\"";
            warnings.push_back("NFT registry: entry " + std::to_string(index + 1) + name + " left out: it " +
                               why);
            continue;
        }
        registry.entries.push_back(std::move(entry));
    }
    return registry;
}

}  // namespace Torvan::Server
