/*
 * Computes the CRC-16 declared in crc16.h with eight lookup tables built at compile time. crc16
 * folds eight input bytes per loop step through the tables and finishes the leftover bytes one at
 * a time with the first table. Passing a previous result as crc continues a checksum across calls,
 * as Crc16::update does.
 */
#include "dos/crc16.h"

#include <array>

namespace tess::lzh {
namespace {

// Eight tables let the main loop fold eight bytes per step.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        // t[0][i] is the bitwise reflected CRC of byte i: eight shifts, XORing in 0xA001 whenever
        // a 1 bit falls out.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        t[0][i] = static_cast<std::uint16_t>(c);
    }
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

// constexpr builds the tables during compilation, so no setup runs at startup.
constexpr Tables kTables = makeTables();

}  // namespace

std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned c = crc;
    while (size >= 8) {
        // The first two bytes are XORed into the 16-bit register, so its low and high halves use
        // tables 7 and 6. The other six bytes do not touch the register and use tables 5 down to
        // 0.
        c ^= p[0] | (p[1] << 8);
        c = kTables[7][c & 0xFF] ^ kTables[6][c >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
            kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return static_cast<std::uint16_t>(c);
}

}  // namespace tess::lzh
