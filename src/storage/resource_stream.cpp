/*
 * Opens accessible files confined to a directory, and reads or writes bytes and little-endian
 * 32-bit integers on them. Both open paths first read and check the header. The reader reopens a
 * headerless ".map" file from its first byte, and the writer checks the existing file before
 * emptying it and writing a fresh header.
 */
#include "storage/resource_stream.h"

#include <cerrno>

#include "base/console.h"
#include "base/paths.h"
#include "platform/fs.h"
#include "storage/accessible_header.h"
#include "storage/stream_error.h"

namespace belno::storage {
namespace {

FILE* OpenOrThrow(const std::string& path, const std::string& dir, const char* mode) {
  // Cleared so that a failure setting no errno is reported as EISDIR rather than as a stale code.
  errno = 0;
  FILE* f = platform::OpenFileInside(path, dir.empty() ? ParentDir(path) : dir, mode);
  if (f) return f;
  // EXDEV means the path left the directory, and callers turn ELeavesDirectory into a refusal.
  if (errno == EXDEV) throw ELeavesDirectory(path);
  throw OpenError(path, errno != 0 ? errno : EISDIR);
}

// Reads the first 96 bytes of a fresh stream into a checked header.
TfHeader ReadHeader(TBufferedInputStream& in) {
  TfHeader header;
  in.Read(header.Text, kHeaderSize);
  CheckHeader(header);
  return header;
}

}  // namespace

std::string_view FileExtension(std::string_view path) {
  // Counts a dot only when it comes after the last "\" or ":". So "a.b\c" gives "", and "x.map"
  // gives ".map".
  size_t cut = path.find_last_of(".\\:");
  if (cut == std::string_view::npos || path[cut] != '.') return {};
  return path.substr(cut);
}

std::unique_ptr<TBufferedInputStream> OpenResourceReader(const std::string& path,
                                                         const std::string& dir) {
  auto in = std::make_unique<TBufferedInputStream>(OpenOrThrow(path, dir, "rb"));
  if (ReadHeader(*in).Valid) return in;
  // The check consumed the header bytes, so a ".map" file is reopened from its start.
  in->Close();
  if (FileExtension(path) != ".map") {
    ConsolePrint("not a valid file. read aborted");
    return nullptr;
  }
  // A ".map" file carries no header: read it from its first byte.
  return std::make_unique<TBufferedInputStream>(OpenOrThrow(path, dir, "rb"));
}

std::unique_ptr<TBufferedOutputStream> OpenResourceWriter(const std::string& path,
                                                          const std::string& dir) {
  {
    // Scoped so this stream is closed before the "wb" open empties the file.
    TBufferedInputStream in(OpenOrThrow(path, dir, "rb"));
    if (!ReadHeader(in).Valid && FileExtension(path) != ".map") {
      ConsolePrint("not a valid file. not wrote");
      return nullptr;
    }
  }
  auto out = std::make_unique<TBufferedOutputStream>(OpenOrThrow(path, dir, "wb"));
  TfHeader header;
  MakeHeader(header);
  out->Write(header.Text, kHeaderSize);
  return out;
}

std::optional<uint8_t> ReadByte(TBufferedInputStream& in) {
  uint8_t b;
  if (in.Read(&b, 1) < 1) return std::nullopt;
  return b;
}

std::optional<int32_t> ReadInt(TBufferedInputStream& in) {
  uint8_t b[4];
  if (in.Read(b, 4) < 4) return std::nullopt;
  // Least significant byte first: bytes 01 02 00 00 give 513.
  uint32_t u = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return static_cast<int32_t>(u);
}

void WriteByte(TBufferedOutputStream& out, uint8_t b) {
  out.Write(&b, 1);
}

void WriteInt(TBufferedOutputStream& out, int32_t n) {
  uint32_t u = static_cast<uint32_t>(n);
  // 513 is written as 01 02 00 00, the layout ReadInt expects.
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  out.Write(b, 4);
}

}  // namespace belno::storage
