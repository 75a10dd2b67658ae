#include "storage/file_sandbox.h"

#include "platform/fs.h"
#include "storage/stream_error.h"

namespace belno::storage {
namespace {

// --- Path arithmetic on internal paths ("\" separators, letter case ignored) ----------

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string StripTrailingBackslash(std::string_view path) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

std::string Lower(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '\\') return true;
  char d = LowerAscii(path[0]);
  return path.size() >= 3 && d >= 'a' && d <= 'z' && path[1] == ':' && path[2] == '\\';
}

std::string ParentDir(std::string_view path) {
  std::string p = StripTrailingBackslash(path);
  size_t cut = p.rfind('\\');
  p.erase(cut == std::string::npos ? 0 : cut + 1);
  return StripTrailingBackslash(p);
}

// Pieces of `path` are applied to `base` one by one: ".." goes up, "." stays.
std::string ResolvePath(std::string_view path, std::string_view base) {
  if (path.empty()) return {};
  if (IsAbsolutePath(path)) return std::string(path);
  if (base.empty()) return {};
  std::string r = StripTrailingBackslash(base);
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view piece = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece == "..")
      r = ParentDir(r);
    else if (piece != ".")
      r.append(1, '\\').append(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return r;
}

bool IsInsideDir(std::string_view path, std::string_view dir) {
  std::string p = Lower(StripTrailingBackslash(path)), d = Lower(StripTrailingBackslash(dir));
  return p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '\\');
}

bool SamePath(std::string_view a, std::string_view b) {
  return Lower(StripTrailingBackslash(a)) == Lower(StripTrailingBackslash(b));
}

std::string_view OrUntitled(std::string_view name) {
  return name.empty() ? "untitled" : name;
}

}  // namespace

TFileSandbox::TFileSandbox(std::string_view baseDir) : dir_(ResolvePath("files", baseDir)) {}

std::string TFileSandbox::Flatten(std::string_view name) const {
  std::string flat;
  flat.reserve(name.size());
  for (char c : name)
    if (c != '\\' && c != ':' && c != '/') flat += c;
  return ResolvePath(flat, dir_);
}

std::optional<std::string> TFileSandbox::Confine(std::string_view name) const {
  if (dir_.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path = Flatten(name);
  // Only "." (the directory itself) and ".." (its parent) can fail these once flattened.
  if (path.empty() || !IsInsideDir(path, dir_) || SamePath(path, dir_)) return std::nullopt;
  return path;
}

bool TFileSandbox::FileExists(std::string_view name) const {
  auto path = Confine(name);
  return path && platform::LiesInside(*path, dir_) && platform::FileExists(*path);
}

bool TFileSandbox::MoveFile(std::string_view from, std::string_view to) const {
  auto src = Confine(from), dst = Confine(to);
  if (!src || !dst || !platform::LiesInside(*src, dir_)) return false;
  // Renaming moves the entry itself (a link stays a link), and never onto an existing name.
  return platform::RenameFile(*src, *dst);
}

bool TFileSandbox::DeleteFile(std::string_view name) const {
  auto path = Confine(name);
  return path && platform::LiesInside(*path, dir_) && platform::RemoveFile(*path);
}

std::unique_ptr<TFileReader> TFileSandbox::OpenReader(std::string_view name) const {
  auto path = Confine(OrUntitled(name));
  if (!path || !platform::FileExists(*path)) return nullptr;
  FILE* f = platform::OpenFileInside(*path, dir_, "rb");
  if (!f) return nullptr;
  try {
    return std::make_unique<TFileReader>(f);  // fills its buffer at once
  } catch (const EStreamError&) {
    return nullptr;  // the reader closed the file; unreadable counts as cannot be opened
  }
}

std::unique_ptr<TFileWriter> TFileSandbox::OpenWriter(std::string_view name) const {
  if (dir_.empty() || !platform::CreateDirectory(dir_)) return nullptr;
  auto path = Confine(OrUntitled(name));
  if (!path) return nullptr;
  FILE* f = platform::OpenFileInside(*path, dir_, "wb");
  if (!f) return nullptr;
  return std::make_unique<TFileWriter>(f);
}

}  // namespace belno::storage
