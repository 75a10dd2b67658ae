/*
 * Tests streams over a C FILE that move data through a 4096-byte buffer: output reaches the file
 * only when a byte arrives after a full buffer, on Close or on destruction, and input refills as
 * reads cross the buffer's end. A null file reads and writes nothing, while write and read errors
 * throw EStreamError rather than passing for success or end of file.
 */
#include "storage/buffered_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "storage/stream_error.h"
#include "temp_dir.h"

namespace belno::storage {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + i / 256);
  return s;
}

TEST(BufferedStreamTest, OutputReachesTheFileOnlyInWholeBuffers) {
  testing::TempDir tmp;
  auto out = std::make_unique<TBufferedOutputStream>(std::fopen(tmp.Posix("o").c_str(), "wb"));
  std::string data = Pattern(10000);
  out->Write(data.data(), 4096);
  EXPECT_EQ(out->Pos(), 4096);
  // 4096 bytes fill the buffer exactly, and Pos() counts within the buffer, so it stays 4096 until
  // the next byte flushes the buffer and restarts it at 1.
  EXPECT_EQ(tmp.Get("o").size(), 0u);  // a full buffer waits for the next byte
  out->Write(data.data() + 4096, 1);
  EXPECT_EQ(tmp.Get("o").size(), 4096u);
  EXPECT_EQ(out->Pos(), 1);
  out->Write(data.data() + 4097, data.size() - 4097);
  out->Close();
  EXPECT_FALSE(out->IsOpen());
  EXPECT_EQ(tmp.Get("o"), data);
  out->Write("x", 1);  // nothing once closed
  out->Close();
  EXPECT_EQ(tmp.Get("o"), data);
}

TEST(BufferedStreamTest, DestructionFlushes) {
  testing::TempDir tmp;
  {
    TBufferedOutputStream out(std::fopen(tmp.Posix("o").c_str(), "wb"));
    out.Write("abc", 3);
  }
  EXPECT_EQ(tmp.Get("o"), "abc");
}

TEST(BufferedStreamTest, ReadsAcrossBufferBoundaries) {
  testing::TempDir tmp;
  // Sizes around the 4096-byte buffer, read in chunks of 7 that do not divide it, so some reads
  // span two buffers.
  for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 10001u}) {
    std::string data = Pattern(size);
    tmp.Put("i", data);
    TBufferedInputStream in(std::fopen(tmp.Posix("i").c_str(), "rb"));
    // Eof is already true for an empty file before any Read.
    EXPECT_EQ(in.Eof(), size == 0);
    std::string got;
    char chunk[7];
    while (int32_t n = in.Read(chunk, sizeof chunk)) got.append(chunk, n);
    EXPECT_EQ(got, data) << size;
    EXPECT_TRUE(in.Eof());
    EXPECT_EQ(in.Read(chunk, 1), 0);
    EXPECT_EQ(in.Read(chunk, 1), 0);  // stays at the end
  }
}

TEST(BufferedStreamTest, ShortReadAtTheEndConsumesWhatWasLeft) {
  testing::TempDir tmp;
  tmp.Put("i", "abcdef");
  TBufferedInputStream in(std::fopen(tmp.Posix("i").c_str(), "rb"));
  char b[4] = {};
  EXPECT_EQ(in.Read(b, 4), 4);
  EXPECT_EQ(in.Read(b, 4), 2);
  EXPECT_EQ(std::string(b, 2), "ef");
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(in.Read(b, 1), 0);
}

TEST(BufferedStreamTest, ClosedOrMissingStreamReadsNothing) {
  TBufferedInputStream none(nullptr);
  char b;
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.Read(&b, 1), 0);
  TBufferedOutputStream nowhere(nullptr);
  nowhere.Write("x", 1);
  EXPECT_EQ(nowhere.Pos(), 0);
  EXPECT_NO_THROW(nowhere.Close());
}

TEST(BufferedStreamTest, WriteFailureIsReportedNotSwallowed) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  TBufferedOutputStream out(full);
  out.Write("abc", 3);
  // /dev/full opens but every write to it fails, and the three bytes reach it only when Close
  // flushes them.
  EXPECT_THROW(out.Close(), EStreamError);
  EXPECT_FALSE(out.IsOpen());  // the file is closed all the same
}

TEST(BufferedStreamTest, ReadErrorIsNotTakenForTheEnd) {
  testing::TempDir tmp;
  // A directory opens with fopen on Linux but fails to read (EISDIR).
  FILE* dir = std::fopen(tmp.Posix().c_str(), "rb");
  ASSERT_NE(dir, nullptr);
  // The constructor already reads, so the error is thrown while the stream is built.
  EXPECT_THROW(TBufferedInputStream in(dir), EStreamError);
}

}  // namespace
}  // namespace belno::storage
