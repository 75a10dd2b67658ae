#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/sjis.h"
#include "platform/text.h"

namespace belno::platform {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool Exists(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) == 0;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Finds the entry of `dir` whose name equals `name` ignoring letter case.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (EqualIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::optional<std::string> RealPosix(const std::string& posix) {
  if (posix.empty()) return std::nullopt;
  char* real = realpath(posix.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

// `real` and `dir` are real paths: no links, no "." or "..", no repeated "/".
bool StrictlyBelow(const std::string& real, const std::string& dir) {
  std::string prefix = dir == "/" ? dir : dir + "/";
  return real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The path with "/" separators, repeated separators made one, a trailing one dropped.
static std::string LiteralPosix(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (IsSeparator(c)) {
      if (out.empty() || out.back() != '/') out.push_back('/');
    } else {
      out.push_back(c);
    }
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

namespace {

// ToPosixPath, and when `st` is given whether the path names something (a final link
// followed) with its stat in `st`: the lookup that finds the path answers that too, so
// an existence or size question costs one system call, not two.
std::string Resolve(std::string_view winPath, struct stat* st, bool* found) {
  std::string utf8 = SjisToUtf8(winPath);
  if (found) *found = false;
  // Nearly every path is written with its real letter case: one lstat of the whole path
  // answers those, where matching component by component costs one per component.
  if (!utf8.empty()) {
    std::string literal = LiteralPosix(utf8);
    struct stat own;
    if (lstat(literal.c_str(), &own) == 0) {
      if (st) {
        if (S_ISLNK(own.st_mode)) {
          *found = stat(literal.c_str(), st) == 0;
        } else {
          *st = own;
          *found = true;
        }
      }
      return literal;
    }
  }
  std::string out;
  size_t i = 0;
  if (!utf8.empty() && IsSeparator(utf8[0])) {
    out.push_back('/');
    while (i < utf8.size() && IsSeparator(utf8[i])) ++i;
  }
  bool resolving = true;  // once a component is missing, the rest cannot exist either
  while (i < utf8.size()) {
    size_t j = i;
    while (j < utf8.size() && !IsSeparator(utf8[j])) ++j;
    std::string comp = utf8.substr(i, j - i);
    while (j < utf8.size() && IsSeparator(utf8[j])) ++j;
    i = j;
    if (comp.empty()) continue;
    std::string candidate = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
    if (resolving && comp != "." && comp != ".." && !Exists(candidate)) {
      std::string dir = out.empty() ? "." : out;
      if (auto real = FindIgnoringCase(dir, comp))
        candidate = out.empty() || out.back() == '/' ? out + *real : out + "/" + *real;
      else
        resolving = false;
    }
    out = std::move(candidate);
  }
  if (out.empty() && !utf8.empty()) out.push_back('.');
  if (st && resolving) *found = stat(out.c_str(), st) == 0;
  return out;
}

}  // namespace

std::string ToPosixPath(std::string_view winPath) {
  return Resolve(winPath, nullptr, nullptr);
}

std::string ShownPath(std::string_view winPath) {
  std::string out(winPath);
  for (size_t i = 0; i < out.size(); i += SjisCharLength(out, i))
    if (out[i] == '\\') out[i] = '/';
  return out;
}

std::string ToWindowsPath(std::string_view posixPath) {
  std::string s = Utf8ToSjis(posixPath);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

bool StatPath(std::string_view winPath, struct stat& st) {
  bool found = false;
  Resolve(winPath, &st, &found);
  return found;
}

bool FileExists(std::string_view winPath) {
  struct stat st;
  return StatPath(winPath, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view winPath) {
  struct stat st;
  return StatPath(winPath, st) && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view winPath) {
  struct stat st;
  return StatPath(winPath, st);
}

bool ReadWholeFile(std::string_view winPath, std::string& out) {
  return ReadWholeFile(winPath, out, nullptr);
}

bool ReadWholeFile(std::string_view winPath, std::string& out, struct stat* info) {
  if (winPath.empty()) return false;
  // The path as written opens nearly every file; only when it does not is the path looked
  // up (letter case) and opened again, as ToPosixPath would have named it.
  const std::string utf8 = SjisToUtf8(winPath);
  int fd = utf8.empty() ? -1 : open(LiteralPosix(utf8).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open(ToPosixPath(winPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A directory is refused as Windows would (opening one succeeds on Linux).
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  if (info) *info = st;
  // Read straight into the text, sized by the file (plus room to see its end in the
  // same read); a file that grows meanwhile is read to its new end.
  std::string data;
  size_t used = 0;
  size_t room = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
  bool ok = true;
  for (;;) {
    if (data.size() < used + room) data.resize(used + room);
    const ssize_t n = read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A regular file reads short only at its end: no second read to see it.
    if (S_ISREG(st.st_mode) && used < data.size()) break;
    if (used == data.size()) room = std::max<size_t>(65536, data.size());
  }
  close(fd);
  if (!ok) return false;
  data.resize(used);
  out = std::move(data);
  return true;
}

bool WriteWholeFile(std::string_view winPath, std::string_view data) {
  FILE* f = OpenFile(winPath, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

FILE* OpenFile(std::string_view winPath, const char* mode) {
  if (winPath.empty()) return nullptr;
  std::string posix = ToPosixPath(winPath);
  struct stat st;
  // Opening a directory "succeeds" with fopen on Linux; refuse it as Windows would.
  if (stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  return std::fopen(posix.c_str(), mode);
}

bool CreateDirectory(std::string_view winPath) {
  std::string posix = ToPosixPath(winPath);
  if (mkdir(posix.c_str(), 0777) == 0) return true;
  struct stat st;
  return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::string_view winPath) {
  std::string posix = ToPosixPath(winPath);
  struct stat st;
  if (lstat(posix.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(posix.c_str()) == 0;
}

bool RenameFile(std::string_view fromWinPath, std::string_view toWinPath) {
  std::string from = ToPosixPath(fromWinPath), to = ToPosixPath(toWinPath);
  // Windows does not replace an existing file on a move.
  if (Exists(to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<double> FileModificationTime(std::string_view winPath) {
  struct stat st;
  if (!StatPath(winPath, st)) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

std::optional<int64_t> FileSize(std::string_view winPath) {
  struct stat st;
  if (!StatPath(winPath, st) || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::vector<DirEntry> ListDirectory(std::string_view winDir) {
  std::vector<DirEntry> entries;
  std::string posix = ToPosixPath(winDir);
  DIR* d = opendir(posix.empty() ? "." : posix.c_str());
  if (!d) return entries;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    std::string full = posix + "/" + e->d_name;
    bool isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({Utf8ToSjis(e->d_name), isDir});
  }
  closedir(d);
  return entries;
}

std::optional<std::string> RealPosixPath(std::string_view winPath) {
  return RealPosix(ToPosixPath(winPath));
}

bool LiesInside(std::string_view winPath, std::string_view winDir) {
  if (winPath.empty() || winDir.empty()) return false;
  auto dir = RealPosixPath(winDir);
  auto real = RealPosixPath(winPath);
  return dir && real && StrictlyBelow(*real, *dir);
}

namespace {

// Where a confined open of `winPath` lands: the real location of an existing entry that
// lies inside, or a new name in a folder that is `winDir` or lies below it. Nothing (errno
// set) otherwise. `exists` says which.
std::optional<std::string> ConfinedTarget(std::string_view winPath, std::string_view winDir,
                                          bool writing, bool& exists) {
  auto dir = RealPosixPath(winDir);
  if (!dir) return std::nullopt;
  std::string posix = ToPosixPath(winPath);
  struct stat st;
  exists = lstat(posix.c_str(), &st) == 0;
  if (exists) {
    // An existing entry, perhaps a link: open where it really is, if that is inside.
    auto real = RealPosix(posix);
    if (!real || !StrictlyBelow(*real, *dir)) {
      errno = EACCES;
      return std::nullopt;
    }
    return real;
  }
  if (!writing || errno != ENOENT) return std::nullopt;
  size_t slash = posix.rfind('/');
  std::string parent = slash == std::string::npos ? std::string(1, '.')
                       : slash == 0               ? std::string(1, '/')
                                                  : posix.substr(0, slash);
  std::string name = slash == std::string::npos ? posix : posix.substr(slash + 1);
  auto realParent = RealPosix(parent);
  if (!realParent || (*realParent != *dir && !StrictlyBelow(*realParent, *dir)) || name.empty() ||
      name == "." || name == "..") {
    errno = EACCES;
    return std::nullopt;
  }
  return *realParent == "/" ? "/" + name : *realParent + "/" + name;
}

}  // namespace

FILE* OpenFileInside(std::string_view winPath, std::string_view winDir, const char* mode) {
  bool writing = mode[0] == 'w';
  if (winPath.empty() || winDir.empty() || (!writing && mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  bool exists = false;
  auto target = ConfinedTarget(winPath, winDir, writing, exists);
  if (!target) return nullptr;
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // O_EXCL with O_NOFOLLOW: whatever appeared at a new name meanwhile is not opened.
  flags |= exists ? (writing ? O_WRONLY | O_TRUNC : O_RDONLY) : O_WRONLY | O_CREAT | O_EXCL;
  int fd = open(target->c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, writing ? "wb" : "rb");
  if (!f) close(fd);
  return f;
}

bool OpenAtomicInside(std::string_view winPath, std::string_view winDir, TAtomicFile& file) {
  bool exists = false;
  std::string error;
  if (winPath.empty() || winDir.empty()) return false;
  auto target = ConfinedTarget(winPath, winDir, true, exists);
  // The real location is replaced: a link inside stays a link to the new file.
  return target && file.Open(*target, error);
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ToWindowsPath(".");
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  exe = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
  std::string w = ToWindowsPath(exe);
  if (w.size() > 1 && w.back() == '\\') w.pop_back();
  return w;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return std::string();
  return ToWindowsPath(buf);
}

bool SetCurrentDirectory(std::string_view winPath) {
  return chdir(ToPosixPath(winPath).c_str()) == 0;
}

}  // namespace belno::platform
