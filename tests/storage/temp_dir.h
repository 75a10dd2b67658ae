// A scratch directory for one test, removed afterwards; paths in internal form.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs.h"

namespace belno::testing {

// Owns one mkdtemp directory for a test's lifetime; copying is deleted so that only one object
// removes it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/belno-storage-XXXXXX";
    // mkdtemp rewrites the XXXXXX of tmpl in place, so posix_ copies the created path.
    posix_ = mkdtemp(tmpl);
  }
  // remove_all deletes the whole tree, including files the code under test created.
  ~TempDir() { std::filesystem::remove_all(posix_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Posix() const { return posix_; }
  std::string Posix(const std::string& rel) const { return posix_ + "/" + rel; }
  // Internal form ("\" separators) of the directory or of a path below it.
  std::string Win() const { return platform::ToWindowsPath(posix_); }
  std::string Win(const std::string& rel) const {
    return platform::ToWindowsPath(posix_ + "/" + rel);
  }

  // Missing parent directories are made first, so a rel such as "Data/Save.DAT" works. Binary mode
  // keeps CR LF and zero bytes unchanged.
  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Posix(rel)).parent_path());
    std::ofstream(Posix(rel), std::ios::binary) << bytes;
  }
  // Returns every byte of the file, or an empty string if it cannot be opened.
  std::string Get(const std::string& rel) const {
    std::ifstream in(Posix(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // symlink_status does not follow links, so a dangling link counts as present. Errors land in ec
  // and read as absent instead of throwing.
  bool Has(const std::string& rel) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(Posix(rel), ec));
  }

 private:
  std::string posix_;
};

}  // namespace belno::testing
