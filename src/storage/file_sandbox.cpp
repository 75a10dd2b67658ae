#include "storage/file_sandbox.h"

#include "base/paths.h"
#include "platform/fs.h"
#include "storage/stream_error.h"

namespace belno::storage {
namespace {

std::string_view OrUntitled(std::string_view name) {
  return name.empty() ? "untitled" : name;
}

}  // namespace

TFileSandbox::TFileSandbox(std::string_view baseDir) : dir_(ResolvePath("files", baseDir)) {}

std::string TFileSandbox::Flatten(std::string_view name) const {
  // Byte by byte, as the byte-wise patterns "s/\\//g", "s/://g", "s/\///g" do: the "\"
  // that is the second byte of a double-byte character goes too, so no separator of any
  // reading survives.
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
  auto file = std::make_unique<platform::TAtomicFile>();
  if (!platform::OpenAtomicInside(*path, dir_, *file) || !file->Stream()) return nullptr;
  return std::make_unique<TFileWriter>(std::move(file));
}

}  // namespace belno::storage
