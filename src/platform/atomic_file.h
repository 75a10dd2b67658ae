// Files written whole or not at all.
//
// Every file the player makes for the user (captures, recordings, the record of input,
// the games' own files) is written to a temporary file beside its target, named
// ".NAME.XXXXXX.part", and renamed over the target only once every byte has reached
// the disk. A full disk, a failed write or a crash never leaves a cut-short file in
// place of a good one: the old file stays as it was and the temporary file is removed
// (after a crash it is what remains of the unfinished write).
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace belno::platform {

class TAtomicFile {
 public:
  TAtomicFile() = default;
  ~TAtomicFile();  // a file never committed is removed
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates the temporary file beside `posixPath` (a final symbolic link is followed:
  // the file it points to is the one replaced). False with `error` ("PATH: REASON")
  // when the target is a directory or its folder cannot be written.
  bool Open(const std::string& posixPath, std::string& error);
  // The same for the entry `name` of the directory held open as `dirFd` (no link is
  // followed: the temporary file is made and renamed in that directory). errno is set
  // when it fails.
  bool OpenAt(int dirFd, const std::string& name, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }

  // The target as given, and the temporary file's path.
  const std::string& Path() const { return path_; }
  const std::string& TempPath() const { return temp_; }

  // Writes all of `data` (retrying short writes); false once any write has failed. The
  // first failure is kept and reported by Commit.
  bool Write(const void* data, size_t size);
  // A stdio stream on the temporary file, made on first use and owned here.
  FILE* Stream();
  // For a writer that reports its own failure (an encoder, a stream): Commit fails with
  // this system error.
  void Fail(int errnoValue);
  // The first system error of a write (errno), 0 while none failed.
  int Error() const { return error_; }

  // Brings every byte to the disk and renames the temporary file over the target. False
  // with `error` ("PATH: REASON", the system's text) when any of it failed; the target
  // is then as it was and the temporary file is gone.
  bool Commit(std::string& error);
  // Removes the temporary file; the target is untouched.
  void Abandon();

 private:
  // Makes the temporary file beside target_ in dirFd_.
  bool MakeTemp(std::string& error);
  void ReleaseDir();

  std::string path_;    // as given
  std::string target_;  // what the rename replaces (a final link resolved)
  std::string temp_;
  int dirFd_ = AT_FDCWD;  // or a descriptor of our own
  int fd_ = -1;
  FILE* stream_ = nullptr;
  int error_ = 0;
};

// Writes `data` to `posixPath` through a TAtomicFile. False with `error` ("PATH: REASON").
bool WriteFileAtomically(const std::string& posixPath, std::string_view data, std::string& error);

// Whether a file could be written at `posixPath` now: the temporary file is made and
// removed again. False with `error` ("PATH: REASON").
bool CheckWritable(const std::string& posixPath, std::string& error);

}  // namespace belno::platform
