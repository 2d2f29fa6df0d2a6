/*
 * Turns secp256k1 keys and signatures into Ethereum addresses and back-checks them, with
 * libsecp256k1 for the curve work and Keccak256 for hashing. Signing runs from message to prefixed
 * digest to a 65-byte r, s, v string, and recovery takes the same digest and such a string back to
 * an address. Both directions share one lazily created context and build addresses through
 * AddressFromPublicKey, so their results compare equal as text. Bad input is reported by return
 * value: an empty string, nullopt, or a Recovered with its error set.
 */
#include "platform/eth/Eth.h"
#include "rules/Hex.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cstring>

namespace Torvan::Eth {
namespace {

// One context for the whole process: after creation (and the blinding seed) libsecp256k1
// only reads it, so threads may share it.
const secp256k1_context* Context() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const secp256k1_context* const context = [] {
        secp256k1_context* created = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        unsigned char seed[32];
        // Blinding protects signing against side channels; without random bytes it still works.
        if (RAND_bytes(seed, sizeof seed) == 1) {
            if (secp256k1_context_randomize(created, seed) != 1) {
                // A failed seed leaves the context as it was: still correct, just unblinded.
            }
        }
        OPENSSL_cleanse(seed, sizeof seed);
        return created;
    }();
    return context;
}

using Common::HexDigitValue;

// Only the pointer is passed on and the length is lost, so callers check the size before
// libsecp256k1 reads a fixed 32 or 64 bytes.
const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string AddressOfKey(const secp256k1_pubkey& key) {
    unsigned char serialized[65];
    size_t length = sizeof serialized;
    secp256k1_ec_pubkey_serialize(Context(), serialized, &length, &key, SECP256K1_EC_UNCOMPRESSED);
    // The first of the 65 bytes is the 0x04 format tag, which is not part of what gets hashed.
    return AddressFromPublicKey(std::string_view(reinterpret_cast<const char*>(serialized + 1), 64));
}

}  // namespace

std::string ToHex(std::string_view bytes) {
    return Common::ToHex(bytes);
}

std::optional<std::string> FromHex(std::string_view hex) {
    // One prefix at most is dropped: "0x0x12" still reaches the decoder with an 'x' in it.
    if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
    Common::Result<std::string> bytes = Common::FromHex(hex);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::string AddressFromPublicKey(std::string_view publicKey64) {
    if (publicKey64.size() != 64) return {};
    const Hash256 hash = Keccak256(publicKey64);
    return "0x" + ToHex(std::string_view(reinterpret_cast<const char*>(hash.data()) + 12, 20));
}

bool IsAddress(std::string_view text) {
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    for (size_t i = 2; i < text.size(); ++i)
        if (HexDigitValue(text[i]) < 0) return false;
    return true;
}

std::string NormalizeAddress(std::string_view text) {
    if (!IsAddress(text)) return {};
    std::string out = "0x";
    // IsAddress has already ruled out negative digit values, so the table index is 0 to 15; 'B'
    // gives 11 and so 'b'.
    for (size_t i = 2; i < text.size(); ++i)
        out.push_back(static_cast<char>("0123456789abcdef"[HexDigitValue(text[i])]));
    return out;
}

Hash256 PersonalSignDigest(std::string_view message) {
    // The literal is split because 'E' is a hex digit: written as one, the escape would read on as
    // \x19E. The length counts bytes, not characters, so "hello" adds "5".
    std::string prefixed =
        "\x19"
        "Ethereum Signed Message:\n" +
        std::to_string(message.size());
    prefixed.append(message);
    return Keccak256(prefixed);
}

std::string AddressFromPrivateKey(std::string_view privateKey32) {
    // The size test must come first, since the verify call reads 32 bytes whatever the view holds.
    if (privateKey32.size() != 32 || secp256k1_ec_seckey_verify(Context(), Bytes(privateKey32)) != 1)
        return {};
    secp256k1_pubkey key;
    if (secp256k1_ec_pubkey_create(Context(), &key, Bytes(privateKey32)) != 1) return {};
    return AddressOfKey(key);
}

std::string SignDigest(const Hash256& digest, std::string_view privateKey32) {
    if (privateKey32.size() != 32 || secp256k1_ec_seckey_verify(Context(), Bytes(privateKey32)) != 1)
        return {};
    secp256k1_ecdsa_recoverable_signature signature;
    if (secp256k1_ecdsa_sign_recoverable(Context(), &signature, digest.data(), Bytes(privateKey32), nullptr,
                                         nullptr) != 1)
        return {};
    unsigned char compact[64];
    int recoveryId = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(Context(), compact, &recoveryId, &signature);
    std::string out(reinterpret_cast<const char*>(compact), sizeof compact);
    // Recovery id 0 is stored as 27 (0x1b) and 1 as 28 (0x1c).
    out.push_back(static_cast<char>(27 + recoveryId));
    return out;
}

std::string PersonalSign(std::string_view message, std::string_view privateKey32) {
    const std::string signature = SignDigest(PersonalSignDigest(message), privateKey32);
    // Without the empty test a refused key would come back as "0x" and not as an empty string.
    return signature.empty() ? std::string() : "0x" + ToHex(signature);
}

Recovered RecoverAddress(const Hash256& digest, std::string_view signature65) {
    if (signature65.size() != 65)
        return {{}, "a signature is 65 bytes, this one has " + std::to_string(signature65.size())};
    int recoveryId = static_cast<unsigned char>(signature65[64]);
    // 28 becomes 1, while 29 becomes 2 and is refused below.
    if (recoveryId >= 27) recoveryId -= 27;
    if (recoveryId != 0 && recoveryId != 1)
        return {{}, "the signature's recovery byte v must be 0, 1, 27 or 28"};

    // r or s of zero or not below the curve order fail to parse.
    secp256k1_ecdsa_signature plain;
    if (secp256k1_ecdsa_signature_parse_compact(Context(), &plain, Bytes(signature65)) != 1)
        return {{}, "the signature's r or s is out of range"};
    secp256k1_ecdsa_signature lowS;
    // Normalize returns 1 when s was in the upper half; only that answer matters here, and lowS
    // itself is not used.
    if (secp256k1_ecdsa_signature_normalize(Context(), &lowS, &plain) == 1)
        return {{}, "the signature's s is in the upper half of the curve order"};

    secp256k1_ecdsa_recoverable_signature signature;
    // The same 64 bytes are parsed again because recovery needs the type that also carries the
    // recovery id.
    if (secp256k1_ecdsa_recoverable_signature_parse_compact(Context(), &signature, Bytes(signature65),
                                                            recoveryId) != 1)
        return {{}, "the signature's r or s is out of range"};
    secp256k1_pubkey key;
    // Success means only that some key fits: a signature over another digest usually yields a
    // different address, not an error, so the caller has to compare the address with the expected
    // one.
    if (secp256k1_ecdsa_recover(Context(), &key, &signature, digest.data()) != 1)
        return {{}, "no public key matches the signature"};
    return {AddressOfKey(key), {}};
}

Recovered RecoverPersonalSigner(std::string_view message, std::string_view signatureHex) {
    const std::optional<std::string> signature = FromHex(signatureHex);
    if (!signature) return {{}, "the signature is not hex"};
    return RecoverAddress(PersonalSignDigest(message), *signature);
}

}  // namespace Torvan::Eth
