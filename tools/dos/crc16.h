#pragma once
// CRC-16 as LHA archives use it: polynomial 0xA001 (reflected 0x8005), initial value 0.

#include <cstddef>
#include <cstdint>

namespace tess::lzh {

std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc = 0);

class Crc16 {
public:
    void update(const void* data, std::size_t size) { crc_ = crc16(data, size, crc_); }
    std::uint16_t value() const { return crc_; }

private:
    std::uint16_t crc_ = 0;
};

}  // namespace tess::lzh
