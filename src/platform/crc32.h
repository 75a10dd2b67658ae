// The CRC-32 of IEEE 802.3 (as zlib and PNG compute it): detects every change of up to
// 32 consecutive bits, so any one damaged byte of a checked file shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace belno::platform {

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);
inline uint32_t Crc32(std::string_view bytes) {
  return Crc32(bytes.data(), bytes.size());
}

}  // namespace belno::platform
