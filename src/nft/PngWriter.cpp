/*
 * Builds a whole PNG in memory from raw pixels. EncodePng lays the rows out with their filter
 * bytes, wraps them in an uncompressed zlib stream, and passes header, data and end marker through
 * Chunk, which adds length and checksum.
 */
#include "nft/PngWriter.h"

#include <array>
#include <cstdint>

namespace Torvan::Wallet::NFT {

namespace {

// Built once, on first use. Each entry is the CRC of one byte value worked out bit by bit: 128
// shifts down to 1 in seven steps, and the eighth gives 0xEDB88320.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t Crc(const std::string& bytes, size_t from) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = CrcTable()[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and the Adler-32 trailer require: 256 becomes 0, 0, 1, 0.
void Put32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts the data alone, but the checksum also covers the type. For IHDR that is a
// length of 13 and a CRC over 17 bytes.
void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    std::string body = type;
    body += data;
    out += body;
    Put32(out, Crc(body, 0));
}

}  // namespace

std::string EncodePng(const Runtime::ImagePixels& pixels) {
    // Tested before the casts below, which would turn a negative size into a huge one.
    if (pixels.width <= 0 || pixels.height <= 0) return {};
    const size_t row = static_cast<size_t>(pixels.width) * 4;
    if (pixels.rgba.size() < row * static_cast<size_t>(pixels.height)) return {};

    // The scanlines, each after its filter byte (0: none).
    std::string raw;
    raw.reserve((row + 1) * static_cast<size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(pixels.rgba.data()) + row * static_cast<size_t>(y), row);
    }

    // zlib: header, stored deflate blocks of at most 65535 bytes, Adler-32 of the raw data.
    std::string z;
    z += static_cast<char>(0x78);
    // The two header bytes read as one number must divide by 31: 0x7801 is 30721, or 31 times 991.
    z += static_cast<char>(0x01);
    size_t at = 0;
    do {
        // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465.
        // Length and complement go low byte first, unlike Put32.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        // Reducing at every step keeps both sums below 65536, so they fit side by side in the
        // 32-bit result.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, static_cast<uint32_t>(pixels.width));
    Put32(header, static_cast<uint32_t>(pixels.height));
    header += static_cast<char>(8);  // bit depth
    header += static_cast<char>(6);  // colour type: RGBA
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

}  // namespace Torvan::Wallet::NFT
