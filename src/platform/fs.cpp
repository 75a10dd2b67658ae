#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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

namespace {

// Reads the open file `fd` to its end into `out` (untouched on failure); its stat in
// `info` when not null. A directory is refused as Windows would (opening one succeeds on
// Linux).
bool ReadAll(int fd, std::string& out, struct stat* info) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (info) *info = st;
  // Read straight into the text, sized by the file (plus room to see its end in the
  // same read); a file that grows meanwhile is read to its new end.
  std::string data;
  size_t used = 0;
  size_t room = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
  for (;;) {
    if (data.size() < used + room) data.resize(used + room);
    const ssize_t n = read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A regular file reads short only at its end: no second read to see it.
    if (S_ISREG(st.st_mode) && used < data.size()) break;
    if (used == data.size()) room = std::max<size_t>(65536, data.size());
  }
  data.resize(used);
  out = std::move(data);
  return true;
}

// Writes `data` to `f` (null: not opened) and closes it; false when any of it failed.
bool WriteAndClose(FILE* f, std::string_view data) {
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

bool ReadWholeFile(std::string_view winPath, std::string& out, struct stat* info) {
  if (winPath.empty()) return false;
  // The path as written opens nearly every file; only when it does not is the path looked
  // up (letter case) and opened again, as ToPosixPath would have named it.
  const std::string utf8 = SjisToUtf8(winPath);
  int fd = utf8.empty() ? -1 : open(LiteralPosix(utf8).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open(ToPosixPath(winPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, out, info);
  close(fd);
  return ok;
}

bool WriteWholeFile(std::string_view winPath, std::string_view data) {
  return WriteAndClose(OpenFile(winPath, "wb"), data);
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

// --- Confinement to one directory --------------------------------------------------

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one lookup

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

// The spelling of `name` in the directory `dir`: as written when it exists, else the entry
// of the same name ignoring letter case, else as written (so that it can be created).
std::string EntryName(int dir, const std::string& name) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return name;
  int copy = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return name;
  DIR* d = fdopendir(copy);
  if (!d) {
    close(copy);
    return name;
  }
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
        EqualIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// A walk below a directory held open. Each step opens one component of the directory
// reached so far with O_NOFOLLOW, so the walk itself meets every link; a link is followed
// by walking its (relative) target from where it lies, and ".." steps back along the walk.
// Nothing can take it above its start: that is refused with EXDEV.
class Walk {
 public:
  // `separators` are the characters that separate components of `path` (UTF-8).
  Walk(int start, std::string_view path, const char* separators) : dirs_{start} {
    Push(path, separators);
  }
  ~Walk() {
    for (size_t i = 1; i < dirs_.size(); ++i) CloseFd(dirs_[i]);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The directory reached, and whether it is the start itself.
  int Dir() const { return dirs_.back(); }
  bool AtStart() const { return dirs_.size() == 1; }

  // Walks every component but the last one, which it puts in `name` (its spelling on
  // disk); `name` is empty when the path ends at a directory of the walk ("a\.."). False,
  // with errno, when a component is missing or no directory, or the walk would leave.
  bool ToLast(std::string& name) {
    while (!todo_.empty()) {
      std::string comp = std::move(todo_.back());
      todo_.pop_back();
      if (comp == "..") {
        if (AtStart()) {
          errno = EXDEV;
          return false;
        }
        CloseFd(dirs_.back());
        dirs_.pop_back();
        continue;
      }
      std::string real = EntryName(Dir(), comp);
      if (todo_.empty()) {
        name = std::move(real);
        return true;
      }
      int fd = openat(Dir(), real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        dirs_.push_back(fd);
        continue;
      }
      const int err = errno;
      if (err != ELOOP && err != ENOTDIR) return false;
      if (!FollowLink(real)) {
        if (errno == EINVAL) errno = err;  // no link: a file where a directory was named
        return false;
      }
    }
    name.clear();
    return true;
  }

  // Puts the target of the link `name` (in Dir()) before the components left, to be
  // walked from Dir(). False (errno) when it is no link (EINVAL), too many links were
  // followed (ELOOP), or its target is absolute (EXDEV: it names no place of the walk).
  bool FollowLink(const std::string& name) {
    char buf[PATH_MAX];
    const ssize_t n = readlinkat(Dir(), name.c_str(), buf, sizeof buf);
    if (n < 0) return false;
    if (n == static_cast<ssize_t>(sizeof buf)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (++links_ > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    if (n == 0 || buf[0] == '/') {
      errno = EXDEV;
      return false;
    }
    Push(std::string_view(buf, static_cast<size_t>(n)), "/");
    return true;
  }

 private:
  // Puts the components of `path` before those left ("" and "." dropped).
  void Push(std::string_view path, const char* separators) {
    std::vector<std::string> comps;
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = path.find_first_of(separators, i);
      if (j == std::string_view::npos) j = path.size();
      std::string_view comp = path.substr(i, j - i);
      if (!comp.empty() && comp != ".") comps.emplace_back(comp);
      i = j + 1;
    }
    todo_.insert(todo_.end(), comps.rbegin(), comps.rend());
  }

  std::vector<int> dirs_;          // dirs_[0] is the start, borrowed; the others are owned
  std::vector<std::string> todo_;  // components left, the next one last
  int links_ = 0;
};

// A path below a confined directory as the walk takes it: UTF-8, "\" and "/" separating.
constexpr const char* kWinSeparators = "\\/";

// The part of `winPath` below `winDir` (letter case ignored), nothing when it does not
// start with that directory; empty for the directory itself.
std::optional<std::string> PathBelow(std::string_view winPath, std::string_view winDir) {
  const std::string path = LiteralPosix(SjisToUtf8(winPath)),
                    dir = LiteralPosix(SjisToUtf8(winDir));
  if (dir.empty() || path.size() < dir.size() ||
      !EqualIgnoringCase(path.substr(0, dir.size()), dir))
    return std::nullopt;
  if (path.size() == dir.size()) return std::string();
  if (dir == "/") return path.substr(1);
  if (path[dir.size()] != '/') return std::nullopt;
  return path.substr(dir.size() + 1);
}

}  // namespace

ConfinedDir::ConfinedDir(ConfinedDir&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ConfinedDir& ConfinedDir::operator=(ConfinedDir&& other) noexcept {
  if (this != &other) {
    CloseFd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ConfinedDir::~ConfinedDir() {
  CloseFd(fd_);
}

ConfinedDir ConfinedDir::Open(std::string_view winDir) {
  ConfinedDir dir;
  if (!winDir.empty())
    dir.fd_ = open(ToPosixPath(winDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dir;
}

ConfinedDir ConfinedDir::Sub(std::string_view winName, bool create) const {
  ConfinedDir sub;
  const std::string name = SjisToUtf8(winName);
  if (fd_ < 0 || name.empty() || name == "." || name == ".." ||
      name.find_first_of(kWinSeparators) != std::string::npos) {
    errno = EINVAL;
    return sub;
  }
  const std::string real = EntryName(fd_, name);
  if (create) mkdirat(fd_, real.c_str(), 0777);  // what is there already is checked below
  sub.fd_ = openat(fd_, real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub.fd_ < 0 && errno == ELOOP) errno = EXDEV;  // a link, wherever it leads
  return sub;
}

bool ConfinedDir::Stat(std::string_view rel, struct stat& st, bool* strictlyBelow) const {
  if (fd_ < 0) return false;
  Walk walk(fd_, SjisToUtf8(rel), kWinSeparators);
  for (;;) {
    std::string name;
    if (!walk.ToLast(name)) return false;
    if (name.empty()) {
      if (strictlyBelow) *strictlyBelow = !walk.AtStart();
      return fstat(walk.Dir(), &st) == 0;
    }
    if (fstatat(walk.Dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
      if (strictlyBelow) *strictlyBelow = true;
      return true;
    }
    if (!walk.FollowLink(name)) return false;
  }
}

bool ConfinedDir::FileExists(std::string_view rel) const {
  struct stat st;
  return Stat(rel, st) && S_ISREG(st.st_mode);
}

FILE* ConfinedDir::OpenFile(std::string_view rel, const char* mode) const {
  const bool writing = mode[0] == 'w';
  if (fd_ < 0 || rel.empty() || (!writing && mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  Walk walk(fd_, SjisToUtf8(rel), kWinSeparators);
  const int access = (writing ? O_WRONLY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool throughLink = false;  // a link's target is opened, never made
  int fd = -1;
  for (;;) {
    std::string name;
    if (!walk.ToLast(name)) return nullptr;
    if (name.empty()) {
      errno = EISDIR;
      return nullptr;
    }
    fd = openat(walk.Dir(), name.c_str(), access);
    // O_EXCL with O_NOFOLLOW: whatever appeared there meanwhile is not opened.
    if (fd < 0 && errno == ENOENT && writing && !throughLink)
      fd = openat(walk.Dir(), name.c_str(), access | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) break;
    if (errno != ELOOP || !walk.FollowLink(name)) return nullptr;
    throughLink = true;
  }
  struct stat st = {};
  // Nothing but a regular file is opened (a FIFO would block the caller), and it is
  // emptied only once that is known.
  const bool ok = fstat(fd, &st) == 0;
  if (!ok || !S_ISREG(st.st_mode) || (writing && ftruncate(fd, 0) != 0)) {
    const int err = errno;
    close(fd);
    errno = !ok ? err : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EACCES : err;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, writing ? "wb" : "rb");
  if (!f) close(fd);
  return f;
}

bool ConfinedDir::RemoveFile(std::string_view rel) const {
  struct stat st;
  bool below = false;
  // The entry must lie inside (a link: where it leads), and it goes itself.
  if (!Stat(rel, st, &below) || !below) return false;
  Walk walk(fd_, SjisToUtf8(rel), kWinSeparators);
  std::string name;
  return walk.ToLast(name) && !name.empty() && unlinkat(walk.Dir(), name.c_str(), 0) == 0;
}

bool ConfinedDir::RenameFile(std::string_view from, std::string_view to) const {
  struct stat st;
  bool below = false;
  if (!Stat(from, st, &below) || !below) return false;
  Walk src(fd_, SjisToUtf8(from), kWinSeparators), dst(fd_, SjisToUtf8(to), kWinSeparators);
  std::string srcName, dstName;
  if (!src.ToLast(srcName) || !dst.ToLast(dstName) || srcName.empty() || dstName.empty())
    return false;
  // Windows does not replace an existing file on a move.
  if (renameat2(src.Dir(), srcName.c_str(), dst.Dir(), dstName.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;  // a file system without the flag
  if (fstatat(dst.Dir(), dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return false;
  return renameat(src.Dir(), srcName.c_str(), dst.Dir(), dstName.c_str()) == 0;
}

bool ConfinedDir::ReadWholeFile(std::string_view rel, std::string& out) const {
  FILE* f = OpenFile(rel, "rb");
  if (!f) return false;
  const bool ok = ReadAll(fileno(f), out, nullptr);
  std::fclose(f);
  return ok;
}

bool ConfinedDir::WriteWholeFile(std::string_view rel, std::string_view data) const {
  return WriteAndClose(OpenFile(rel, "wb"), data);
}

bool ConfinedDir::OpenAtomic(std::string_view rel, TAtomicFile& file) const {
  if (fd_ < 0 || rel.empty()) {
    errno = EINVAL;
    return false;
  }
  Walk walk(fd_, SjisToUtf8(rel), kWinSeparators);
  for (;;) {
    std::string name;
    if (!walk.ToLast(name)) return false;
    if (name.empty()) {
      errno = EISDIR;
      return false;
    }
    struct stat st;
    if (fstatat(walk.Dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (!walk.FollowLink(name)) return false;
      continue;
    }
    std::string error;
    return file.OpenAt(walk.Dir(), name, error);
  }
}

std::optional<std::string> RealPosixPath(std::string_view winPath) {
  return RealPosix(ToPosixPath(winPath));
}

bool LiesInside(std::string_view winPath, std::string_view winDir) {
  const auto rel = PathBelow(winPath, winDir);
  struct stat st;
  bool below = false;
  return rel && ConfinedDir::Open(winDir).Stat(*rel, st, &below) && below;
}

FILE* OpenFileInside(std::string_view winPath, std::string_view winDir, const char* mode) {
  const auto rel = PathBelow(winPath, winDir);
  if (!rel) {
    errno = winPath.empty() || winDir.empty() ? EINVAL : EXDEV;
    return nullptr;
  }
  return ConfinedDir::Open(winDir).OpenFile(*rel, mode);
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
