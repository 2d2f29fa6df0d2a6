// Keccak-256 (rate 1088 bits, capacity 512), the permutation Keccak-f[1600] written out from
// its published description. OpenSSL 3.0 offers only SHA3, whose padding differs.
#include "platform/eth/Eth.h"

#include <cstring>

namespace Torvan::Eth {
namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offsets and the lane order of the combined rho and pi steps.
constexpr int kRotations[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
// The walk starts at lane 1 and comes back to it with the last entry. Lane 0 is absent because it
// neither moves nor rotates. Entries pair by index with kRotations, so the two tables must keep
// the same order.
constexpr int kPiLanes[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                              15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

// n must lie in 1..63: at 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int n) {
    return (x << n) | (x >> (64 - n));
}

void KeccakF1600(uint64_t state[25]) {
    for (uint64_t roundConstant : kRoundConstants) {
        uint64_t column[5];
        for (int x = 0; x < 5; ++x)
            column[x] = state[x] ^ state[x + 5] ^ state[x + 10] ^ state[x + 15] ^ state[x + 20];
        for (int x = 0; x < 5; ++x) {
            // column was filled before this loop changes state, so each d mixes the old parities
            // of both neighbours; (x + 4) % 5 is x - 1 with wrap-around.
            const uint64_t d = column[(x + 4) % 5] ^ Rotl(column[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5) state[y + x] ^= d;
        }
        uint64_t carried = state[1];
        for (int i = 0; i < 24; ++i) {
            const int lane = kPiLanes[i];
            // The old value is saved because it is what moves on: lane 1 goes to 10 rotated by 1,
            // then the old lane 10 goes to 7 rotated by 3.
            const uint64_t next = state[lane];
            state[lane] = Rotl(carried, kRotations[i]);
            carried = next;
        }
        for (int y = 0; y < 25; y += 5) {
            uint64_t row[5];
            // Each new lane needs its two neighbours unmodified, hence the copy.
            for (int x = 0; x < 5; ++x) row[x] = state[y + x];
            for (int x = 0; x < 5; ++x) state[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
        }
        state[0] ^= roundConstant;
    }
}

// Lanes are little-endian 64-bit words.
void AbsorbBlock(uint64_t state[25], const uint8_t* block, size_t rate) {
    // A rate of 136 fills lanes 0 to 16; lanes 17 to 24 are the capacity and take no input
    // directly.
    for (size_t i = 0; i < rate / 8; ++i) {
        uint64_t lane = 0;
        for (int b = 7; b >= 0; --b) lane = (lane << 8) | block[i * 8 + static_cast<size_t>(b)];
        state[i] ^= lane;
    }
    KeccakF1600(state);
}

}  // namespace

Hash256 Keccak256(std::string_view data) {
    constexpr size_t kRate = 136;
    uint64_t state[25] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t left = data.size();
    while (left >= kRate) {
        AbsorbBlock(state, bytes, kRate);
        bytes += kRate;
        left -= kRate;
    }
    uint8_t last[kRate] = {};
    if (left > 0) std::memcpy(last, bytes, left);
    // left is 0 to 135 here, so the padding fits. XOR lets both marks share a byte: with 135 bytes
    // left it becomes 0x81. Empty input, or an exact multiple of 136, ends in a block of padding
    // alone.
    last[left] ^= 0x01;
    last[kRate - 1] ^= 0x80;
    AbsorbBlock(state, last, kRate);

    Hash256 out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8)));
    return out;
}

}  // namespace Torvan::Eth
