#include "storage/file_sandbox.h"

#include "base/paths.h"
#include "platform/fs.h"
#include "storage/stream_error.h"

namespace belno::storage {
namespace {

std::string_view OrUntitled(std::string_view name) {
  return name.empty() ? "untitled" : name;
}

// Byte by byte, as the byte-wise patterns "s/\\//g", "s/://g", "s/\///g" do: the "\"
// that is the second byte of a double-byte character goes too, so no separator of any
// reading survives.
std::string FlatName(std::string_view name) {
  std::string flat;
  flat.reserve(name.size());
  for (char c : name)
    if (c != '\\' && c != ':' && c != '/') flat += c;
  return flat;
}

}  // namespace

TFileSandbox::TFileSandbox(std::string_view baseDir)
    : base_(baseDir), dir_(ResolvePath("files", baseDir)) {}

std::string TFileSandbox::Flatten(std::string_view name) const {
  return ResolvePath(FlatName(name), dir_);
}

std::optional<std::string> TFileSandbox::Confine(std::string_view name) const {
  if (dir_.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string flat = FlatName(name);
  // Only "." (the directory itself) and ".." (its parent) can fail these once flattened.
  const std::string path = ResolvePath(flat, dir_);
  if (path.empty() || !IsInsideDir(path, dir_) || SamePath(path, dir_)) return std::nullopt;
  return flat;
}

platform::ConfinedDir TFileSandbox::Root(bool create) const {
  if (dir_.empty()) return {};
  return platform::ConfinedDir::Open(base_).Sub("files", create);
}

bool TFileSandbox::FileExists(std::string_view name) const {
  auto flat = Confine(name);
  return flat && Root(false).FileExists(*flat);
}

bool TFileSandbox::MoveFile(std::string_view from, std::string_view to) const {
  auto src = Confine(from), dst = Confine(to);
  // Renaming moves the entry itself (a link stays a link), and never onto an existing name.
  return src && dst && Root(false).RenameFile(*src, *dst);
}

bool TFileSandbox::DeleteFile(std::string_view name) const {
  auto flat = Confine(name);
  return flat && Root(false).RemoveFile(*flat);
}

std::unique_ptr<TFileReader> TFileSandbox::OpenReader(std::string_view name) const {
  auto flat = Confine(OrUntitled(name));
  if (!flat) return nullptr;
  FILE* f = Root(false).OpenFile(*flat, "rb");
  if (!f) return nullptr;
  try {
    return std::make_unique<TFileReader>(f);  // fills its buffer at once
  } catch (const EStreamError&) {
    return nullptr;  // the reader closed the file; unreadable counts as cannot be opened
  }
}

std::unique_ptr<TFileWriter> TFileSandbox::OpenWriter(std::string_view name) const {
  const platform::ConfinedDir root = Root(true);  // made before the name is looked at
  auto flat = Confine(OrUntitled(name));
  if (!flat) return nullptr;
  auto file = std::make_unique<platform::TAtomicFile>();
  if (!root.OpenAtomic(*flat, *file) || !file->Stream()) return nullptr;
  return std::make_unique<TFileWriter>(std::move(file));
}

}  // namespace belno::storage
