/*
 * Writes a file through a temporary sibling made with O_EXCL in the target's directory, then
 * syncs, closes and renames it over the target. Open resolves a final symbolic link into target_;
 * OpenAt duplicates a directory descriptor, so every later openat, renameat and unlinkat is
 * relative to it. Write and the optional stdio stream feed the same descriptor, and error_ keeps
 * only the first failure. Commit or Abandon, which the destructor also runs, removes any leftover
 * temporary file and releases the directory descriptor.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace belno::platform {
namespace {

std::string Reason(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

// Six letters that differ between calls and processes.
std::string Suffix() {
  static std::atomic<uint64_t> counter{0};
  // Mixing the process id, the clock and a call counter makes names from concurrent calls and
  // processes unlikely to collide; a collision still left is handled by the EEXIST retry in
  // MakeTemp.
  uint64_t v = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    // Each step takes one base-36 digit of v, so the six letters come from its low part only.
    s += kLetters[v % 36];
    v /= 36;
  }
  return s;
}

}  // namespace

TAtomicFile::~TAtomicFile() {
  Abandon();
}

bool TAtomicFile::Open(const std::string& posixPath, std::string& error) {
  // A second Open first discards any earlier temporary file and directory descriptor.
  Abandon();
  path_ = posixPath;
  target_ = posixPath;
  error_ = 0;
  if (posixPath.empty() || posixPath.back() == '/') {
    errno = EISDIR;
    error = Reason(posixPath, EISDIR);
    return false;
  }
  struct stat st;
  if (lstat(posixPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file a link points to is replaced, the link stays.
    if (char* real = realpath(posixPath.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  return MakeTemp(error);
}

bool TAtomicFile::OpenAt(int dirFd, const std::string& name, std::string& error) {
  Abandon();
  path_ = name;
  target_ = name;
  error_ = 0;
  if (name.empty() || name.find('/') != std::string::npos) {
    errno = EINVAL;
    error = Reason(name, EINVAL);
    return false;
  }
  // Duplicated so that ReleaseDir can close it without closing the caller's descriptor.
  dirFd_ = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dirFd_ < 0) {
    dirFd_ = AT_FDCWD;
    error = Reason(name, errno);
    return false;
  }
  return MakeTemp(error);
}

bool TAtomicFile::MakeTemp(std::string& error) {
  struct stat st;
  mode_t mode = 0666;
  bool keepMode = false;
  // A missing target is allowed and keeps the default 0666 mode; only an over-long name stops
  // here.
  if (fstatat(dirFd_, target_.c_str(), &st, 0) != 0) {
    // A name too long for the file system fails now, not at the rename that ends the write.
    if (errno == ENAMETOOLONG) {
      error = Reason(path_, errno);
      ReleaseDir();
      errno = ENAMETOOLONG;
      return false;
    }
  } else {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      error = Reason(path_, EISDIR);
      ReleaseDir();
      return false;
    }
    // A device or a pipe is never replaced by a file.
    if (!S_ISREG(st.st_mode)) {
      errno = EACCES;
      error = path_ + ": not a regular file";
      ReleaseDir();
      return false;
    }
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  // A name near the system's limit still leaves room for the temporary file's additions.
  const std::string name =
      (slash == std::string::npos ? target_ : target_.substr(slash + 1)).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + "." + name + "." + Suffix() + ".part";
    fd_ = openat(dirFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 keepMode ? 0600 : 0666);
    // Only a name clash retries, up to 100 times; any other failure ends the loop.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int err = errno;
    error = Reason(path_, err);
    temp_.clear();
    ReleaseDir();
    errno = err;
    return false;
  }
  // A replaced file keeps its permissions.
  if (keepMode) (void)fchmod(fd_, mode);
  return true;
}

void TAtomicFile::ReleaseDir() {
  if (dirFd_ >= 0) close(dirFd_);
  dirFd_ = AT_FDCWD;
}

bool TAtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (error_ != 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

FILE* TAtomicFile::Stream() {
  if (!stream_ && fd_ >= 0) stream_ = fdopen(fd_, "wb");
  return stream_;
}

void TAtomicFile::Fail(int errnoValue) {
  if (error_ == 0) error_ = errnoValue != 0 ? errnoValue : EIO;
}

bool TAtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    Fail(EBADF);
    error = Reason(path_, error_);
    return false;
  }
  if (stream_ && std::fflush(stream_) != 0) Fail(errno);
  if (stream_ && std::ferror(stream_)) Fail(EIO);
  // EINVAL means the descriptor does not support syncing, and it is not counted as a failure.
  if (fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
  // fclose also closes fd_, so only one of the two is called.
  const int closed = stream_ ? std::fclose(stream_) : close(fd_);
  if (closed != 0) Fail(errno);
  stream_ = nullptr;
  fd_ = -1;
  // The rename runs only when every earlier step succeeded, so the target never holds a partial
  // file.
  if (error_ == 0 && renameat(dirFd_, temp_.c_str(), dirFd_, target_.c_str()) != 0) Fail(errno);
  if (error_ != 0) {
    unlinkat(dirFd_, temp_.c_str(), 0);
    temp_.clear();
    ReleaseDir();
    error = Reason(path_, error_);
    return false;
  }
  temp_.clear();
  ReleaseDir();
  return true;
}

void TAtomicFile::Abandon() {
  if (stream_) {
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
  if (!temp_.empty()) unlinkat(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  ReleaseDir();
}

bool WriteFileAtomically(const std::string& posixPath, std::string_view data, std::string& error) {
  TAtomicFile file;
  if (!file.Open(posixPath, error)) return false;
  // A failed write is kept in error_ and reported by Commit, which then removes the temporary
  // file.
  file.Write(data.data(), data.size());
  return file.Commit(error);
}

bool CheckWritable(const std::string& posixPath, std::string& error) {
  TAtomicFile file;
  return file.Open(posixPath, error);  // the temporary file goes with `file`
}

}  // namespace belno::platform
