/*
 * Windows-style path arithmetic over Shift-JIS text: separators are found with the Sjis helpers,
 * so a "\" that is the second byte of a character is never split on, and comparisons lower-case
 * both sides with SjisLower. ResolvePath, RelativePath and CommonDir are built from
 * StripTrailingBackslash, ParentDir and the prefix test InsideLowered. TempFileName flattens a
 * path relative to the program directory, read from the host state, into one name inside TempDir.
 */
#include "base/paths.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/host_state.h"
#include "platform/fs.h"
#include "platform/sjis.h"

namespace belno {
namespace {

using platform::SjisFindLast;
using platform::SjisLower;

// True when the last character of `path` is a separator of its own.
bool EndsWithSeparator(std::string_view path) {
  // The last separator being the last byte means the path ends in a "\" of its own.
  return !path.empty() && SjisFindLast(path, '\\') == path.size() - 1;
}

// The components between separators; empty ones at the end are dropped, those in
// the middle kept ("a\\b\" -> "a", "", "b").
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < path.size();) {
    size_t len = platform::SjisCharLength(path, i);
    // Only a single-byte character counts, never a trail byte.
    if (len == 1 && path[i] == '\\') {
      pieces.push_back(path.substr(start, i - start));
      start = i + 1;
    }
    i += len;
  }
  pieces.push_back(path.substr(start));
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// Both already without a final "\" and lower-cased.
bool InsideLowered(std::string_view path, std::string_view dir) {
  // Requiring a separator after the prefix keeps "c:\ab" from counting as inside "c:\a".
  return path == dir || (path.size() > dir.size() && path.substr(0, dir.size()) == dir &&
                         path[dir.size()] == '\\');
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 32-bit FNV-1a with its standard offset basis and prime.
uint32_t Fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Longest temporary file name made; file systems allow 255 bytes.
constexpr size_t kMaxTempName = 200;

}  // namespace

std::string StripTrailingBackslash(std::string_view path) {
  // Only one final separator is removed.
  if (EndsWithSeparator(path)) path.remove_suffix(1);
  return std::string(path);
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path[0] == '\\') return true;
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

std::string ParentDir(std::string_view path) {
  std::string p = StripTrailingBackslash(path);
  size_t sep = SjisFindLast(p, '\\');
  if (sep == std::string::npos) return std::string();
  // Keeping the text through the separator and then stripping it gives "C:\a\b" -> "C:\a" and
  // "C:\a\" -> "C:\a" -> "C:\" -> "C:".
  p.resize(sep + 1);
  return StripTrailingBackslash(p);
}

std::string BaseName(std::string_view path) {
  size_t sep = SjisFindLast(path, '\\');
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind('.');  // "." is never the second byte of a character
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  std::string t = SjisLower(text), p = SjisLower(prefix);
  return t.size() >= p.size() && t.compare(0, p.size(), p) == 0;
}

bool IsInsideDir(std::string_view path, std::string_view dir) {
  if (dir.empty()) return false;
  return InsideLowered(SjisLower(StripTrailingBackslash(path)),
                       SjisLower(StripTrailingBackslash(dir)));
}

bool SamePath(std::string_view a, std::string_view b) {
  return SjisLower(StripTrailingBackslash(a)) == SjisLower(StripTrailingBackslash(b));
}

std::string ResolvePath(std::string_view given, std::string_view base) {
  if (given.empty()) return std::string();
  // Scripts and pages written on POSIX systems separate with "/": the same path.
  std::string path(given);
  // Steps by whole characters, so only a single-byte "/" is changed.
  for (size_t i = 0; i < path.size(); i += platform::SjisCharLength(path, i))
    if (path[i] == '/') path[i] = '\\';
  if (IsAbsolutePath(path)) return path;
  // A relative path with no base cannot be resolved.
  if (base.empty()) return std::string();
  std::string r = StripTrailingBackslash(base);
  for (std::string_view piece : SplitComponents(path)) {
    if (piece == "..") {
      r = ParentDir(r);
    } else if (piece != ".") {
      r += '\\';
      r += piece;
    }
  }
  return r;
}

std::string CommonDir(std::string_view a, std::string_view b) {
  std::string dir(a);
  // Walks a upward until one contains the other: "C:\x\y\z" and "C:\x\w" go to "C:\x\y" and then
  // "C:\x", which contains b, so "C:\x" is returned.
  while (!dir.empty() && !b.empty()) {
    if (IsInsideDir(dir, b)) return std::string(b);
    if (IsInsideDir(b, dir)) return dir;
    dir = ParentDir(dir);
  }
  return std::string();
}

std::string RelativePath(std::string_view path, std::string_view base) {
  if (path.empty()) return std::string();
  if (!IsAbsolutePath(path) || base.empty()) return std::string(path);
  const std::string p = StripTrailingBackslash(path);
  const std::string lowerPath = SjisLower(p);
  std::string b = StripTrailingBackslash(base);
  std::string out;
  // The loop ends: every turn either stops or makes the base shorter.
  for (;;) {
    if (InsideLowered(lowerPath, SjisLower(b))) {
      // For "C:\a\b\c.txt" against "C:\a\d": the first turn fails, the base becomes "C:\a" and out
      // becomes "..\"; the second turn appends "b\c.txt". A path equal to the base gives "".
      if (p.size() > b.size() + 1) out += p.substr(b.size() + 1);
      return out;
    }
    b = ParentDir(b);
    // The base ran out without sharing a directory, so the path comes back as given, final "\"
    // included.
    if (b.empty()) return std::string(path);
    out += "..\\";
  }
}

std::string ProgramDir() {
  return Host().programDir;
}

std::string TempDir() {
  return ResolvePath("Temp", ProgramDir());
}

std::string TempFileName(std::string_view path, std::string_view prefix) {
  const std::string rel = RelativePath(path, ProgramDir());
  std::string name(prefix);
  bool lost = false;  // a byte other than "\" or "." was left out
  for (size_t i = 0; i < rel.size(); ++i) {
    char c = rel[i];
    // ".." becomes "@" and both dots are consumed; a single "." or "\" is dropped without counting
    // as lost.
    if (c == '.' && i + 1 < rel.size() && rel[i + 1] == '.') {
      name += '@';
      ++i;
    } else if (c == '_' || IsAsciiLetter(c) || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c != '\\' && c != '.') {
      lost = true;
    }
  }
  if (lost || name.size() > kMaxTempName) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "_%08x", Fnv1a(rel));
    // Truncating to 191 keeps the name within 200 bytes after "_" and eight hex digits; prefix "p"
    // and "a-b" give "pab_" plus the hash.
    if (name.size() > kMaxTempName - 9) name.resize(kMaxTempName - 9);
    name += hash;
  }
  const std::string dir = TempDir();
  // Temp is made only when the program directory is known.
  if (!dir.empty() && !platform::DirectoryExists(dir)) platform::CreateDirectory(dir);
  return ResolvePath(name, dir);
}

platform::ConfinedDir OpenTempDir() {
  // An empty ConfinedDir stands for "no temp directory".
  if (ProgramDir().empty()) return {};
  return platform::ConfinedDir::Open(ProgramDir()).Sub("Temp", true);
}

std::string LastPathComponent(std::string_view path) {
  const size_t sep = SjisFindLast(path, '\\');
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

}  // namespace belno
