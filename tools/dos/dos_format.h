#pragma once
// The small rules of DOS formats that every tool stand-in shares: little-endian header
// fields, the packed DOS date and time, and the last component of a stored name.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "util/text.h"

namespace tess::dos {

// Little-endian fields at a pointer, and appended to a header being built.
inline std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t get64(const unsigned char* p) {
    return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}
inline void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// DOS date and time, local time: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | seconds / 2.
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;

    int year() const { return (date >> 9) + 1980; }
    int month() const { return (date >> 5) & 0x0f; }
    int day() const { return date & 0x1f; }
    int hour() const { return time >> 11; }
    int minute() const { return (time >> 5) & 0x3f; }
    int second() const { return (time & 0x1f) * 2; }
};
// Times before 1980 become 1 January 1980 00:00:00, after 2107 the last stamp DOS can hold
// (31 December 2107 23:59:58); odd seconds round down.
DosStamp toDosStamp(std::time_t t);
// nullopt for a stamp whose fields are out of range.
std::optional<std::time_t> fromDosStamp(DosStamp s);

// What follows the last '\' or '/' of a stored name (all of it when it has none).
inline std::string_view lastComponent(std::string_view name) { return afterLast(name, "/\\"); }

}  // namespace tess::dos
