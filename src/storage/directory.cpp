#include "storage/directory.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/sjis.h"

namespace belno {
namespace {

using platform::SjisCharLength;

// Windows lists a directory in the order of its names compared without letter case;
// readdir's order is arbitrary, so the listing is sorted the same way to keep the
// order (in which modules load, for example) the same from run to run.
bool ListedBefore(const std::string& a, const std::string& b) {
  std::string la = platform::SjisLower(a), lb = platform::SjisLower(b);
  return la != lb ? la < lb : a < b;
}

}  // namespace

bool MatchesWildcard(std::string_view mask, std::string_view name) {
  if (mask == "*.*") mask = "*";
  const std::string m = platform::SjisLower(mask), n = platform::SjisLower(name);
  // Iterative matching with one backtrack point for the last "*": linear-ish, no recursion.
  size_t mi = 0, ni = 0, starMask = std::string::npos, starName = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m[mi] == '*') {
      starMask = ++mi;
      starName = ni;
      continue;
    }
    if (mi < m.size()) {
      size_t mlen = SjisCharLength(m, mi), nlen = SjisCharLength(n, ni);
      if (m[mi] == '?' && mlen == 1) {
        mi += 1;
        ni += nlen;
        continue;
      }
      if (mlen == nlen && m.compare(mi, mlen, n, ni, nlen) == 0) {
        mi += mlen;
        ni += nlen;
        continue;
      }
    }
    if (starMask == std::string::npos) return false;
    mi = starMask;
    starName += SjisCharLength(n, starName);
    ni = starName;
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

TDirectory::TDirectory(std::string_view pattern) {
  size_t sep = platform::SjisFindLast(pattern, '\\');
  std::string_view dir =
      sep == std::string_view::npos ? std::string_view() : pattern.substr(0, sep);
  std::string_view mask = sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);
  // "C:\x" lists the root of C:, "\x" the root of the file system.
  std::string listed(dir);
  if (sep != std::string_view::npos && (dir.empty() || dir.back() == ':')) listed += '\\';
  for (const platform::DirEntry& e : platform::ListDirectory(listed)) {
    if (e.isDirectory)
      directories_.push_back(e.name);
    else if (MatchesWildcard(mask, e.name))
      files_.push_back(e.name);
  }
  std::sort(files_.begin(), files_.end(), ListedBefore);
  std::sort(directories_.begin(), directories_.end(), ListedBefore);
}

}  // namespace belno
