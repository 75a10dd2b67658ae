/*
 * Reads source text files and converts them to Shift-JIS, with a small cache of recently read raw
 * bytes keyed by device, inode, size and both timestamps. ReadTextFile fills the cache through
 * RememberFile after each successful read; RecentFileBytes answers from it only when a fresh stat
 * still matches every key. The cache is a deque with the oldest entries first, bounded to 512 KiB
 * in all and 128 KiB per file, under one mutex. Line splitting and CRLF joining live here too.
 */
#include "base/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "base/resource_error.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace belno {
namespace {

// The files ReadTextFile read last, with what identified them then. Small files only, and
// few: the kernel's sources and a project's files fit.
struct TRecentFile {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified, changed;
  std::string bytes;
};

constexpr size_t kRecentFileLimit = 128 * 1024;
constexpr size_t kRecentBytesLimit = 512 * 1024;

std::mutex recentLock;
std::deque<TRecentFile> recentFiles;
size_t recentBytes = 0;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const TRecentFile& f, const struct stat& st) {
  return f.device == st.st_dev && f.inode == st.st_ino && f.size == st.st_size &&
         SameTime(f.modified, st.st_mtim) && SameTime(f.changed, st.st_ctim);
}

void RememberFile(const struct stat& st, const std::string& bytes) {
  // Only regular files whose read length equals the stat size are kept.
  if (!S_ISREG(st.st_mode) || bytes.size() > kRecentFileLimit ||
      static_cast<off_t>(bytes.size()) != st.st_size)
    return;
  std::lock_guard<std::mutex> guard(recentLock);
  // One entry per device and inode: an older copy of the file is dropped first.
  for (auto it = recentFiles.begin(); it != recentFiles.end(); ++it) {
    if (it->device == st.st_dev && it->inode == st.st_ino) {
      recentBytes -= it->bytes.size();
      recentFiles.erase(it);
      break;
    }
  }
  // The oldest entries are evicted until the new bytes fit.
  while (!recentFiles.empty() && recentBytes + bytes.size() > kRecentBytesLimit) {
    recentBytes -= recentFiles.front().bytes.size();
    recentFiles.pop_front();
  }
  recentFiles.push_back({st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, bytes});
  recentBytes += bytes.size();
}

}  // namespace

bool RecentFileBytes(const std::string& path, std::string& bytes) {
  {
    std::lock_guard<std::mutex> guard(recentLock);
    // An empty cache skips the stat; the lock is not held during the stat.
    if (recentFiles.empty()) return false;
  }
  struct stat st;
  if (!platform::StatPath(path, st) || !S_ISREG(st.st_mode)) return false;
  std::lock_guard<std::mutex> guard(recentLock);
  for (const TRecentFile& f : recentFiles) {
    if (SameFile(f, st)) {
      bytes = f.bytes;
      return true;
    }
  }
  return false;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // "\r\n", a lone "\r" and a lone "\n" each end a line: "a\r\n\r\nb" gives "a", "", "b". A
    // final break adds no empty line, and empty text gives none.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    // Every line, the last included, gets "\r\n".
    out += "\r\n";
  }
  return out;
}

std::string ReadTextFile(const std::string& path) {
  std::string data;
  errno = 0;
  // Read first, asked about only when that fails: a file that is there costs no lookup
  // of its own.
  struct stat st;
  if (!platform::ReadWholeFile(path, data, &st)) {
    // errno is saved before FileExists can change it.
    const int error = errno;
    // A missing file also gets a message box before the exception.
    if (!platform::FileExists(path))
      platform::ShowMessageBox(platform::ShownPath(path) + SJ("が見つかりません"));
    const char* reason = error ? std::strerror(error) : "the file cannot be read";
    throw EResourceError("Cannot open file \"" + platform::ShownPath(path) + "\". " + reason);
  }
  // The cache holds the raw bytes, before CRLF conversion.
  RememberFile(st, data);
  return SourceText(platform::WithCrLf(data), path);
}

std::string SourceText(const std::string& bytes, const std::string& path) {
  std::string text;
  platform::SourceTextError error;
  // A conversion failure becomes an EResourceError naming the POSIX path.
  if (platform::SourceTextToSjis(bytes, text, error)) return text;
  throw EResourceError(platform::SourceTextMessage(platform::ToPosixPath(path), error));
}

}  // namespace belno
