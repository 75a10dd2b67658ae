// Writing small test pictures as real BMP and PNG files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "graphics/screen.h"
#include "graphics/surface.h"

namespace belno::testing {

// A 24-bit bottom-up BMP of the whole surface.
inline void WriteBmp(const graphics::TSurface& s, const std::string& path) {
  const int w = s.Width(), h = s.Height();
  const int rowBytes = (w * 3 + 3) & ~3;
  std::string data;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = s.Pixel(x, y);
      data += static_cast<char>(p & 0xFF);
      data += static_cast<char>((p >> 8) & 0xFF);
      data += static_cast<char>((p >> 16) & 0xFF);
    }
    data.append(rowBytes - w * 3, '\0');
  }
  auto le32 = [](uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  std::string file = "BM" + le32(54 + data.size()) + le32(0) + le32(54);
  file += le32(40) + le32(w) + le32(h) + le16(1) + le16(24) + le32(0) + le32(data.size()) +
          le32(2835) + le32(2835) + le32(0) + le32(0);
  std::ofstream(path, std::ios::binary) << file << data;
}

inline void WritePngFile(const graphics::TSurface& s, const std::string& path) {
  std::string error;
  graphics::WritePng(s, s.ClientRect(), path, error);
}

// A surface of w x h filled with raw colour `raw`.
inline graphics::TSurface Filled(int w, int h, uint32_t raw) {
  graphics::TSurface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, raw);
  return s;
}

// Draws the one-pixel frame of a pattern whose frame corners are (l, t) and (r, b).
inline void Frame(graphics::TSurface& s, int l, int t, int r, int b, uint32_t raw) {
  for (int x = l; x <= r; ++x) s.SetPixel(x, t, raw), s.SetPixel(x, b, raw);
  for (int y = t; y <= b; ++y) s.SetPixel(l, y, raw), s.SetPixel(r, y, raw);
}

}  // namespace belno::testing
