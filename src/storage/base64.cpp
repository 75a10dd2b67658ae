/*
 * Encodes bytes to standard Base64 and decodes groups of four characters back. Decoding uses a
 * table built at compile time that maps each character to its 6-bit value, or to 64 when it is
 * outside the alphabet.
 */
#include "storage/base64.h"

#include <array>
#include <cstdint>

namespace belno::storage {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character -> 0..63, or 64 for anything outside the alphabet.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Every entry starts at 64, so any byte not in the alphabet, '=' included, stays marked as
  // foreign.
  for (auto& v : table) v = 64;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // Each full group of three bytes gives four 6-bit characters; "Man" is 0x4D616E, split into 19,
  // 22, 5 and 46, giving "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  // One leftover byte fills 12 bits: two characters and "=="; two leftover bytes give three
  // characters and one '='.
  if (rest == 1) {
    uint32_t n = at(i) << 16;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t n = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // A final group of fewer than four characters is never read.
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    // The cast to unsigned char keeps bytes above 127 from indexing outside the table.
    uint32_t v1 = kDecode[static_cast<unsigned char>(text[i])];
    uint32_t v2 = kDecode[static_cast<unsigned char>(text[i + 1])];
    uint32_t v3 = kDecode[static_cast<unsigned char>(text[i + 2])];
    uint32_t v4 = kDecode[static_cast<unsigned char>(text[i + 3])];
    // 64 has no bits in the masked ranges, so a foreign character adds zero bits.
    out += static_cast<char>((v1 * 4 + ((v2 >> 4) & 3)) & 0xFF);
    // Traced through "TWFu" (19, 22, 5, 46): 19*4+1 = 77, (22*16+1)&255 = 97 and (5*64+46)&255 =
    // 110, the bytes of "Man".
    out += static_cast<char>((v2 * 16 + ((v3 >> 2) & 15)) & 0xFF);
    out += static_cast<char>((v3 * 64 + (v4 & 63)) & 0xFF);
  }
  return out;
}

}  // namespace belno::storage
