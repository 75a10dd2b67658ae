// Byte and 32-bit access to accessible files (storage/accessible_header.h), the engine of
// the ResourceReader and ResourceWriter kernel classes.
//
// A file is accepted when its header starts with the magic; a ".map" file (extension
// spelled exactly so) is accepted without one and read from its first byte. Writing always
// rewrites the whole file: the old contents go when the writer opens, and the standard
// header is written first, so a ".map" file gains a header once written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/buffered_stream.h"

namespace belno::storage {

// The extension of the last path component, dot included ("" when there is none).
std::string_view FileExtension(std::string_view path);

// Opens `path` (internal form) for reading, positioned after the header. Returns null
// when the header is not valid and the file is not a ".map" file (the console says so).
// Throws EStreamError when the file cannot be opened or read. `path` is opened below
// `dir` (by default its own directory) and never leaves it (platform::ConfinedDir):
// ELeavesDirectory when it would.
std::unique_ptr<TBufferedInputStream> OpenResourceReader(const std::string& path,
                                                         const std::string& dir = {});

// Checks the header of the existing file `path`, then empties it and returns a stream
// that has the standard header already written. Returns null, leaving the file alone, when
// the header is not valid and the file is not a ".map" file. Throws EStreamError when the
// file cannot be opened (the file must exist) or emptied; confined to `dir` as the reader.
std::unique_ptr<TBufferedOutputStream> OpenResourceWriter(const std::string& path,
                                                          const std::string& dir = {});

// The next byte, or nothing at the end.
std::optional<uint8_t> ReadByte(TBufferedInputStream& in);
// The next four bytes as a little-endian signed integer; nothing when fewer were left
// (those bytes are consumed all the same).
std::optional<int32_t> ReadInt(TBufferedInputStream& in);

void WriteByte(TBufferedOutputStream& out, uint8_t b);
// Four bytes, least significant first.
void WriteInt(TBufferedOutputStream& out, int32_t n);

}  // namespace belno::storage
