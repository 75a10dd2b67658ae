// The directory scripts keep their files in: "files" under the page's directory.
//
// Every name a script passes is flattened to one name inside that directory ("\", ":" and
// "/" are removed), and no name may reach anything outside it: not "." or "..", not a
// symbolic link placed in the directory that leads elsewhere, not a name with a zero byte
// (the file system would cut it short). "files" itself must be a real directory below the
// page's folder: a link there, wherever it leads, leaves the script no files at all. Each
// access opens the page's folder, then "files" without following a link, and the file
// from that descriptor (platform::ConfinedDir), so a link swapped in meanwhile is met
// where it is opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "storage/file_streams.h"

namespace belno::storage {

class TFileSandbox {
 public:
  // `baseDir` is the page's directory (internal form).
  explicit TFileSandbox(std::string_view baseDir);

  // The script-file directory: "files" resolved against the page's directory.
  const std::string& Dir() const { return dir_; }

  // The name with every "\", ":" and "/" removed, resolved against Dir(). The result can
  // be Dir() itself or its parent (for "." and ".."), or empty (for an empty name).
  std::string Flatten(std::string_view name) const;

  // 1/0 answers of the Object natives. Each is false for a name that is not confined.
  bool FileExists(std::string_view name) const;
  bool MoveFile(std::string_view from, std::string_view to) const;
  bool DeleteFile(std::string_view name) const;

  // A reader on an existing file, or null (no file, not confined, cannot be opened). The
  // directory is never created by reading. An empty name means "untitled".
  std::unique_ptr<TFileReader> OpenReader(std::string_view name) const;
  // A writer for a new or replaced file, or null; creates the directory first when it
  // does not exist. What it writes replaces the file when it is closed (until then the
  // file is as it was). An empty name means "untitled".
  std::unique_ptr<TFileWriter> OpenWriter(std::string_view name) const;

 private:
  // The flattened name when it names an entry strictly inside Dir(), else nothing.
  std::optional<std::string> Confine(std::string_view name) const;
  // The directory Dir() held open (made first when `create`); not Valid() when it is
  // missing or no real directory.
  platform::ConfinedDir Root(bool create) const;

  std::string base_;  // the page's directory
  std::string dir_;
};

}  // namespace belno::storage
