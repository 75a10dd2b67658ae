/*
 * Tests EncodeBase64 against the coreutils base64 tool run through popen, the lenient rules of
 * DecodeBase64, and the binary streams that pack 32-bit integers as four little-endian bytes.
 * Decoding keeps padding as zero bytes, so a round trip can add up to two trailing zeros, which
 * TBinaryInputStream then reads as zeros.
 */
#include "storage/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "storage/binary_stream.h"
#include "temp_dir.h"

namespace belno::storage {
namespace {

// Base64 of `bytes` as the coreutils tool writes it (no line wrapping).
std::string CoreutilsBase64(const std::string& bytes) {
  testing::TempDir tmp;
  tmp.Put("in.bin", bytes);
  std::string cmd = "base64 -w0 " + tmp.Posix("in.bin");
  FILE* p = popen(cmd.c_str(), "r");
  // Failures return text with characters outside the base64 alphabet, so a comparison fails
  // visibly instead of matching an empty result.
  if (!p) return "<popen failed>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return "<base64 failed>";
  return out;
}

std::string PackedInts(std::initializer_list<int32_t> values) {
  TBinaryOutputStream out;
  for (int32_t v : values) out.WriteInt(v);
  return std::string(out.Bytes());
}

TEST(Base64Test, PackedOneAndMinusOneMatchCoreutils) {
  std::string bytes = PackedInts({1, -1});
  ASSERT_EQ(bytes, std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 8));
  std::string text = EncodeBase64(bytes);
  EXPECT_EQ(text, CoreutilsBase64(bytes));
  // 8 bytes form two full groups of 3 and one of 2, giving 12 characters ending in one '='.
  EXPECT_EQ(text.size(), 12u);
  EXPECT_EQ(text.back(), '=');
  EXPECT_NE(text[10], '=');
}

TEST(Base64Test, EncodingMatchesCoreutilsForEveryTailLength) {
  std::mt19937 rng(7);
  // The lengths cover an empty input, every remainder of 3 and a longer buffer.
  for (size_t len : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u}) {
    std::string bytes(len, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(EncodeBase64(bytes), CoreutilsBase64(bytes)) << "length " << len;
  }
}

TEST(Base64Test, DecoderKeepsPaddingAsZeroBytes) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"QQ==", std::string("A\0\0", 3)},
      {"QUI=", std::string("AB\0", 3)},
      {"QUJD", "ABC"},
      {"", ""},
      {"QUJ", ""},        // an incomplete group yields nothing
      {"QUJDRA", "ABC"},  // ... also after complete ones
      {"QUJDR", "ABC"},
      {"Q\nJD",
       "@\x02"
       "C"},  // a foreign character is zero bits in its place
      {"****", std::string("\0\0\0", 3)},
      {"////", "\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
}

TEST(Base64Test, RoundTripAddsOnlyTrailingZeros) {
  std::mt19937 rng(11);
  for (size_t len = 0; len < 40; ++len) {
    std::string bytes(len, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string back = DecodeBase64(EncodeBase64(bytes));
    // 4 bytes encode to 8 characters and decode to 6 bytes, the last two zero.
    ASSERT_EQ(back.size(), (len + 2) / 3 * 3);
    EXPECT_EQ(back.substr(0, len), bytes);
    EXPECT_EQ(back.substr(len), std::string(back.size() - len, '\0'));
  }
}

TEST(BinaryStreamTest, IntegersRoundTripThroughBase64) {
  std::string text = EncodeBase64(PackedInts({1, -1}));
  TBinaryInputStream in(DecodeBase64(text));
  EXPECT_EQ(in.ReadInt(), 1);
  EXPECT_EQ(in.ReadInt(), -1);
  // 12 characters decode to 9 bytes: the ninth fills the third read, and the reads after it lie
  // past the end.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(in.ReadInt(), 0);
  EXPECT_EQ(in.Position(), in.Length());

  // The extremes check that the sign bit and every byte position survive packing and encoding.
  std::initializer_list<int32_t> values = {0, INT32_MIN, INT32_MAX, 0x12345678, -2, 255};
  TBinaryInputStream all(DecodeBase64(EncodeBase64(PackedInts(values))));
  for (int32_t v : values) EXPECT_EQ(all.ReadInt(), v);
}

TEST(BinaryStreamTest, ShortTailReadsAsZeroHighBytes) {
  TBinaryInputStream in(std::string("\x01\x02\x03\x04\x05\x06", 6));
  EXPECT_EQ(in.ReadInt(), 0x04030201);
  EXPECT_EQ(in.ReadInt(), 0x0605);  // bytes past the end are 0
  EXPECT_EQ(in.Position(), 6u);     // and the position stays at the end
  EXPECT_EQ(in.ReadInt(), 0);
  TBinaryInputStream empty("");
  EXPECT_EQ(empty.ReadInt(), 0);
}

TEST(BinaryStreamTest, GrowsTo2CPlus1WithoutLosingBytes) {
  TBinaryOutputStream out;
  EXPECT_EQ(out.Capacity(), 128u);
  for (int i = 0; i < 128; ++i) out.WriteByte(static_cast<uint8_t>(i));
  EXPECT_EQ(out.Capacity(), 128u);
  out.WriteByte(200);  // the 129th byte
  // Growth is twice the capacity plus one: 128 to 257, then 257 to 515.
  EXPECT_EQ(out.Capacity(), 257u);
  for (int i = 129; i < 258; ++i) out.WriteByte(static_cast<uint8_t>(i));
  EXPECT_EQ(out.Capacity(), 515u);
  ASSERT_EQ(out.Length(), 258u);
  std::string_view b = out.Bytes();
  for (int i = 0; i < 128; ++i) ASSERT_EQ(static_cast<uint8_t>(b[i]), i);
  EXPECT_EQ(static_cast<uint8_t>(b[128]), 200);
  EXPECT_EQ(static_cast<uint8_t>(b[257]), 257 & 0xFF);
}

TEST(BinaryStreamTest, LargeBufferEncodesLikeCoreutils) {
  TBinaryOutputStream out;
  // 100000 integers make 400000 bytes, enough to grow the output buffer many times.
  for (int32_t i = 0; i < 100000; ++i) out.WriteInt(i * 7919 - 5000000);
  ASSERT_EQ(out.Length(), 400000u);
  std::string text = EncodeBase64(out.Bytes());
  EXPECT_EQ(text, CoreutilsBase64(std::string(out.Bytes())));
  TBinaryInputStream in(DecodeBase64(text));
  for (int32_t i = 0; i < 100000; ++i) ASSERT_EQ(in.ReadInt(), i * 7919 - 5000000);
}

}  // namespace
}  // namespace belno::storage
