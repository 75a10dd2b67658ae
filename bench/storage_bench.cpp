/*
 * Times two paths. The first reads a 1 MiB temporary file one byte at a time through a buffered
 * input stream. The second round-trips 10,000 integers through a binary output stream, base64
 * encoding and decoding, and a binary input stream. The file comes from POSIX mkstemp and is
 * removed with unlink after timing.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "storage/base64.h"
#include "storage/binary_stream.h"
#include "storage/buffered_stream.h"

namespace {

// A save file read back byte by byte, as a script's read() loop does.
void BM_ByteWiseRead(benchmark::State& state) {
  // mkstemp rewrites the XXXXXX in place with a unique suffix, so the name must be a writable
  // array.
  char path[] = "/tmp/belno-bench-XXXXXX";
  int fd = mkstemp(path);
  std::string data(1 << 20, 'x');
  // The short-circuit skips write when mkstemp failed. A short write also skips the benchmark.
  if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    state.SkipWithError("cannot make the file");
    return;
  }
  close(fd);
  for (auto _ : state) {
    // Opening the file anew each pass makes every pass read the full megabyte from the start.
    belno::storage::TBufferedInputStream in(std::fopen(path, "rb"));
    unsigned char b;
    size_t n = 0;
    while (in.Read(&b, 1) == 1) ++n;
    benchmark::DoNotOptimize(n);
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ByteWiseRead);

// Packing game state: integers into a buffer, the buffer into text and back.
void BM_PackedIntegersRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    belno::storage::TBinaryOutputStream out;
    for (int32_t i = 0; i < 10000; ++i) out.WriteInt(i * 37);
    belno::storage::TBinaryInputStream in(
        belno::storage::DecodeBase64(belno::storage::EncodeBase64(out.Bytes())));
    int32_t sum = 0;
    // The largest sum, 37 × 49,995,000 = 1,849,815,000, stays below the int32 limit of
    // 2,147,483,647.
    for (int32_t i = 0; i < 10000; ++i) sum += in.ReadInt();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_PackedIntegersRoundTrip);

}  // namespace
