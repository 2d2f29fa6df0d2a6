#pragma once
// Ethereum account signatures as wallets make them: Keccak-256, the address of a public key,
// the personal_sign digest, signing with a private key and recovering the signer's address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Torvan::Eth {

using Hash256 = std::array<uint8_t, 32>;

// Keccak-256 as Ethereum uses it: the original Keccak padding (0x01), not SHA3-256's (0x06).
Hash256 Keccak256(std::string_view data);

// Lower-case hex without a prefix, and back. FromHex accepts an optional "0x"/"0X" prefix and
// either case; it returns nullopt for an odd length or a character that is not a hex digit.
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);

// "0x" + 40 lower-case hex digits: the last 20 bytes of Keccak-256 of the 64-byte uncompressed
// public key (x ‖ y, without the 0x04 prefix). Empty when the key is not 64 bytes.
std::string AddressFromPublicKey(std::string_view publicKey64);

// True for "0x" followed by exactly 40 hex digits (either case).
bool IsAddress(std::string_view text);
// The address in the form this library writes ("0x" + lower case); empty when not an address.
std::string NormalizeAddress(std::string_view text);

// The digest personal_sign signs: Keccak-256 of "\x19Ethereum Signed Message:\n" + the
// message's byte length in decimal + the message.
Hash256 PersonalSignDigest(std::string_view message);

// The address of a 32-byte private key; empty when the key is not a valid secp256k1 key.
std::string AddressFromPrivateKey(std::string_view privateKey32);

// A 65-byte signature r ‖ s ‖ v of the digest, v = 27 + recovery id, s in the lower half of
// the curve order (deterministic nonce, RFC 6979). Empty when the private key is not valid.
std::string SignDigest(const Hash256& digest, std::string_view privateKey32);
// SignDigest of PersonalSignDigest(message), as "0x" + 130 hex digits; empty on a bad key.
std::string PersonalSign(std::string_view message, std::string_view privateKey32);

struct Recovered {
    std::string address;  // "0x" + lower-case hex; empty when error is set
    std::string error;    // why the signature was refused; empty on success
};

// The address whose key made a 65-byte signature r ‖ s ‖ v of the digest. v may be 0/1 or
// 27/28. Refused: another length, another v, r or s zero or not below the curve order, and an
// s in the upper half of the order (wallets sign with the lower one; the upper twin of a
// signature is the same signature made malleable, so only one form is accepted).
Recovered RecoverAddress(const Hash256& digest, std::string_view signature65);
// RecoverAddress of PersonalSignDigest(message) from a signature in hex ("0x" optional).
Recovered RecoverPersonalSigner(std::string_view message, std::string_view signatureHex);

}  // namespace Torvan::Eth
