// Keccak-256, addresses and personal_sign signatures against published values, plus
// sign/recover round trips and the signatures recovery must refuse.
#include "platform/eth/Eth.h"

#include <gtest/gtest.h>

using namespace Torvan::Eth;

namespace {

// Gives bare hex without 0x, the form in which the expected hashes below are written.
std::string HashHex(const Hash256& hash) {
    return ToHex(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()));
}

// value() throws when the text is not valid hex, so a mistyped constant stops the test instead of
// passing as empty bytes.
std::string Bytes(std::string_view hex) {
    return FromHex(hex).value();
}

const std::string kKey = Bytes("0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
// In lower case, because the library's addresses are compared with it as plain strings.
constexpr const char* kKeyAddress = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";

}  // namespace

TEST(Eth, Keccak256Vectors) {
    // The short ones are Ethereum's published values; the long ones cross the 136-byte block
    // boundary (checked against a separate implementation of the permutation).
    const struct {
        // With blocks of 136 bytes, 135 leaves a single byte for the padding, 136 fills the block
        // so that a further one holds only padding, and 300 = 2 * 136 + 28 takes three blocks.
        std::string input;
        const char* hash;
    } cases[] = {
        {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
        {"The quick brown fox jumps over the lazy dog",
         "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
        {std::string(135, 'a'), "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446"},
        {std::string(136, 'a'), "a6c4d403279fe3e0af03729caada8374b5ca54d8065329a3ebcaeb4b60aa386e"},
        {std::string(300, 'a'), "5b7e0e47a96f32a88b4f14ca177982790807c40e1a105742ba0fc1babe1ef826"},
    };
    for (const auto& c : cases) EXPECT_EQ(HashHex(Keccak256(c.input)), c.hash) << c.input.size() << " bytes";
}

TEST(Eth, HexAndAddressForms) {
    // The prefix is optional and both letter cases are read. Empty text is a valid result of no
    // bytes, unlike the failures below: an odd number of digits, or a character that is no hex
    // digit.
    EXPECT_EQ(FromHex("0xA0ff"), std::string("\xa0\xff"));
    EXPECT_EQ(FromHex(""), std::string());
    EXPECT_FALSE(FromHex("0xabc"));
    EXPECT_FALSE(FromHex("zz"));
    EXPECT_FALSE(FromHex("0x0g"));

    EXPECT_TRUE(IsAddress("0x2C7536E3605D9C16a7a3D7b1898e529396a65c23"));
    // Unlike FromHex, an address must have its 0x. The next two are one digit short and of the
    // right length but with a g at the end.
    EXPECT_FALSE(IsAddress("2c7536e3605d9c16a7a3d7b1898e529396a65c23"));
    EXPECT_FALSE(IsAddress("0x2c7536e3605d9c16a7a3d7b1898e529396a65c2"));
    EXPECT_FALSE(IsAddress("0x2c7536e3605d9c16a7a3d7b1898e529396a65c2g"));
    EXPECT_EQ(NormalizeAddress("0x2C7536E3605D9C16a7a3D7b1898e529396a65c23"), kKeyAddress);
    // Bad input gives an empty string and no exception, so callers have to test for that.
    EXPECT_EQ(NormalizeAddress("nope"), "");
    EXPECT_EQ(AddressFromPublicKey("short"), "");
}

TEST(Eth, KnownPrivateKeyGivesItsAddress) {
    EXPECT_EQ(AddressFromPrivateKey(kKey), kKeyAddress);
    // A key has to lie from 1 to n - 1, n being the order of the curve. Zero is below that range
    // and 32 bytes of ff are above it; both give an empty address.
    EXPECT_EQ(AddressFromPrivateKey(std::string(32, '\0')), "");  // zero is not a key
    EXPECT_EQ(
        AddressFromPrivateKey(Bytes("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")), "");
    EXPECT_EQ(AddressFromPrivateKey("too short"), "");
}

TEST(Eth, PersonalSignDigestPrefixesTheByteLength) {
    // Same as hashing the prefixed text by hand; the length counts bytes, not characters.
    EXPECT_EQ(PersonalSignDigest("Hello World"), Keccak256("\x19"
                                                           "Ethereum Signed Message:\n11Hello World"));
    // One character but two bytes, so the prefix must say 2. The literal is split after \x19
    // because the E of Ethereum is itself a hex digit and would be read as part of the escape.
    EXPECT_EQ(PersonalSignDigest("\xc3\xa9"), Keccak256("\x19"
                                                        "Ethereum Signed Message:\n2\xc3\xa9"));
    EXPECT_EQ(HashHex(PersonalSignDigest("Hello World")),
              "a1de988600a42c4b4ab089b619297c17d53cffae5d5120d82d8a92d0bb3b78f2");
}

TEST(Eth, SignThenRecoverGivesTheSigner) {
    const std::string message = "Sign in to the game\nnonce: 1234";
    const std::string signature = PersonalSign(message, kKey);
    // Two characters of 0x and 130 digits for 65 bytes: r in bytes 0 to 31, s in 32 to 63 and v in
    // byte 64.
    ASSERT_EQ(signature.size(), 2u + 130u);
    EXPECT_EQ(signature.substr(0, 2), "0x");
    const std::string raw = Bytes(signature);
    EXPECT_TRUE(raw[64] == 27 || raw[64] == 28);
    EXPECT_EQ(PersonalSign(message, kKey), signature) << "deterministic nonce";

    Recovered recovered = RecoverPersonalSigner(message, signature);
    EXPECT_EQ(recovered.error, "");
    EXPECT_EQ(recovered.address, kKeyAddress);

    // v as 0/1 is the same signature.
    std::string zeroBased = raw;
    // Turns 27 into 0 or 28 into 1; both forms have to recover the same address.
    zeroBased[64] = static_cast<char>(zeroBased[64] - 27);
    EXPECT_EQ(RecoverAddress(PersonalSignDigest(message), zeroBased).address, kKeyAddress);

    // Another key signs as another address.
    const std::string other = Bytes("0x0123456789012345678901234567890123456789012345678901234567890123");
    EXPECT_EQ(AddressFromPrivateKey(other), "0xd75d2d267bef8ddb109b9b9eba8373c319e7899d");
    EXPECT_EQ(RecoverPersonalSigner(message, PersonalSign(message, other)).address,
              "0xd75d2d267bef8ddb109b9b9eba8373c319e7899d");
    EXPECT_EQ(PersonalSign(message, "bad key"), "");
}

TEST(Eth, TamperedOrMalformedSignaturesDoNotRecoverTheSigner) {
    const std::string message = "challenge 42";
    const std::string raw = Bytes(PersonalSign(message, kKey));
    const Hash256 digest = PersonalSignDigest(message);

    // A changed message, r, s or flipped recovery id gives another address (or none).
    EXPECT_NE(RecoverPersonalSigner("challenge 43", "0x" + ToHex(raw)).address, kKeyAddress);
    // Byte 5 lies in r and byte 40 in s, so each half is altered once, by its lowest bit.
    for (size_t index : {size_t{5}, size_t{40}}) {
        std::string tampered = raw;
        tampered[index] = static_cast<char>(tampered[index] ^ 0x01);
        EXPECT_NE(RecoverAddress(digest, tampered).address, kKeyAddress) << "byte " << index;
    }
    std::string flipped = raw;
    // v tells which of the two curve points with this r was meant; the other one leads to a
    // different key.
    flipped[64] = static_cast<char>(flipped[64] == 27 ? 28 : 27);
    EXPECT_NE(RecoverAddress(digest, flipped).address, kKeyAddress);

    // Refused outright, with a reason.
    const struct {
        // Each entry breaks one rule and keeps the rest of a valid signature, so the refusal comes
        // from that rule. Only 0, 1, 27 and 28 are taken as v, which is why 2 and 29 stand just
        // outside.
        const char* what;
        std::string signature;
    } refused[] = {
        {"too short", raw.substr(0, 64)},
        {"too long", raw + '\0'},
        {"v = 2", raw.substr(0, 64) + '\x02'},
        {"v = 29", raw.substr(0, 64) + '\x1d'},
        {"r = 0", std::string(32, '\0') + raw.substr(32)},
        {"s = 0", raw.substr(0, 32) + std::string(32, '\0') + raw.substr(64)},
        {"s = n (not below the order)",
         raw.substr(0, 32) + Bytes("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141") +
             raw.substr(64)},
    };
    for (const auto& c : refused) {
        Recovered recovered = RecoverAddress(digest, c.signature);
        EXPECT_EQ(recovered.address, "") << c.what;
        EXPECT_NE(recovered.error, "") << c.what;
    }

    // The high-s twin (s' = n - s, v flipped) recovers the same key mathematically, so it is
    // refused to keep a single accepted form.
    const std::string order = Bytes("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    std::string twin = raw;
    int borrow = 0;
    // Subtracts s from n by hand, from the last byte to the first, as the numbers are big-endian.
    // If the last bytes were 65 and 80, the value is -15, so 241 is stored and 1 borrowed from the
    // next byte. As s is below n, no borrow is left at the end.
    for (int i = 31; i >= 0; --i) {
        int value = static_cast<unsigned char>(order[static_cast<size_t>(i)]) -
                    static_cast<unsigned char>(raw[32 + static_cast<size_t>(i)]) - borrow;
        borrow = value < 0 ? 1 : 0;
        twin[32 + static_cast<size_t>(i)] = static_cast<char>(value + (borrow ? 256 : 0));
    }
    // Negating s mirrors the point, so v has to change with it for the twin to stand for the same
    // key.
    twin[64] = static_cast<char>(raw[64] == 27 ? 28 : 27);
    Recovered highS = RecoverAddress(digest, twin);
    EXPECT_EQ(highS.address, "");
    // The reason is checked too, so that a refusal for some other cause, such as a slip in the
    // subtraction above, does not pass.
    EXPECT_NE(highS.error.find("upper half"), std::string::npos) << highS.error;

    // Text that is not hex and empty text must both come back with an error in the result.
    EXPECT_NE(RecoverPersonalSigner(message, "0xnothex").error, "");
    EXPECT_NE(RecoverPersonalSigner(message, "").error, "");
}
