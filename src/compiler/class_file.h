// The class file: a compiled class record saved for the next run.
//
// Layout (32-bit little-endian integers; a string is its length + 1, the bytes and a
// zero byte; a string list is a count and the strings):
//
//   version 11600 | source time (packed date-time) | superclass path |
//   own member names (count, names) | own methods (count, records) | main code |
//   source digest | file check
//
// A method record is its kind ("TNormalFunction", "TConstructor", "TDestructor",
// "TNativeFunction"), its name and, except for natives, its parameter list, local list
// and code. A code record is the symbol information, the source points and the code
// bytes as written in the run that compiled them (TCompiledInfo).
//
// The last two words guard the cache: the source digest is the CRC-32 of the source
// text the class was compiled from, so an edit that keeps the file's two-second time
// stamp still counts as a change; the file check is the CRC-32 of every byte before it,
// so a damaged file is never taken for a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/version.h"

namespace belno {

class TRTTI;

// Class files are never written (nor read) beyond this size.
inline constexpr size_t kMaxClassFileBytes = size_t(64) << 20;

// The class file of the compiled `cls`, whose source had the packed time `sourceTime`
// and the text `source`. Raises std::runtime_error when the record cannot be saved so
// that it could be read back (its superclass is not reachable by its path).
std::string WriteClassFile(const TRTTI* cls, int32_t sourceTime, std::string_view source);

// Reads a class file into `cls`, which is compiled from it on true. False, without a
// message, when the file belongs to another format version, to another time stamp of
// the source or to another source text, or when the superclass is not compiled yet;
// the record is then as after Uncompile. Raises std::runtime_error when the file is
// damaged or cannot be used (a missing superclass, a name relinking cannot find, code
// that fails the checks of VerifyLoadedCode); the record may then hold a partial read
// and must be uncompiled.
bool ReadClassFile(TRTTI* cls, const std::string& bytes, int32_t sourceTime,
                   std::string_view source);

}  // namespace belno
