/*
 * Keeps the settings lines in one static vector for the whole process. LoadCookies fills it from a
 * file, GetCookie and SetCookie find lines by the text before '=' compared after SjisLower, and
 * CookieLines hands out the lines in order.
 */
#include "storage/cookies.h"

#include "base/paths.h"
#include "platform/fs.h"
#include "platform/sjis.h"

namespace belno {
namespace {

std::vector<std::string>& Store() {
  static std::vector<std::string> lines;
  return lines;
}

// The line's value when it holds the setting `name`; the name is compared as the
// whole text before the value, so "a" never finds "env:ab=...".
bool ValueOf(std::string_view line, std::string_view name, std::string_view& value) {
  const std::string key = "env:" + std::string(name) + "=";
  if (line.size() < key.size()) return false;
  // Both sides pass through SjisLower, so letter case is ignored; "ENV:Volume=3" matches the name
  // "volume" with the value "3".
  if (platform::SjisLower(line.substr(0, key.size())) != platform::SjisLower(key)) return false;
  value = line.substr(key.size());
  return true;
}

}  // namespace

void LoadCookies(std::string_view file, std::string_view dir) {
  std::vector<std::string>& lines = Store();
  lines.clear();
  // Without dir, the file's own parent directory is the root the file must stay inside.
  const std::string within = dir.empty() ? ParentDir(file) : std::string(dir);
  std::string data;
  // A path outside the root or a file that cannot be read returns with the store already cleared.
  if (!IsInsideDir(file, within) ||
      !platform::ConfinedDir::Open(within).ReadWholeFile(RelativePath(file, within), data))
    return;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n' && data[i] != '\r') continue;
    lines.push_back(data.substr(start, i - start));
    // CR LF counts as one line end, and a lone CR or LF each ends a line, so "a\r\rb" gives "a",
    // "" and "b".
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end is kept; a trailing line end adds no empty line.
  if (start < data.size()) lines.push_back(data.substr(start));
}

std::string GetCookie(std::string_view name) {
  std::string_view value;
  // The first matching line wins.
  for (const std::string& line : Store())
    if (ValueOf(line, name, value)) return std::string(value);
  return std::string();
}

void SetCookie(std::string_view name, std::string_view value) {
  std::vector<std::string>& lines = Store();
  std::string_view old;
  // Removes every earlier line for the name, so the appended line, placed last, is the only one.
  std::erase_if(lines, [&](const std::string& line) { return ValueOf(line, name, old); });
  lines.push_back("env:" + std::string(name) + "=" + std::string(value));
}

const std::vector<std::string>& CookieLines() {
  return Store();
}

}  // namespace belno
