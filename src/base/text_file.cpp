#include "base/text_file.h"

#include <cerrno>
#include <cstring>

#include "base/resource_error.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace belno {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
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
    out += "\r\n";
  }
  return out;
}

std::string ReadTextFile(const std::string& path) {
  std::string data;
  errno = 0;
  // Read first, asked about only when that fails: a file that is there costs no lookup
  // of its own.
  if (!platform::ReadWholeFile(path, data)) {
    const int error = errno;
    if (!platform::FileExists(path))
      platform::ShowMessageBox(platform::ShownPath(path) + SJ("が見つかりません"));
    const char* reason = error ? std::strerror(error) : "the file cannot be read";
    throw EResourceError("Cannot open file \"" + platform::ShownPath(path) + "\". " + reason);
  }
  return SourceText(platform::WithCrLf(data), path);
}

std::string SourceText(const std::string& bytes, const std::string& path) {
  std::string text;
  platform::SourceTextError error;
  if (platform::SourceTextToSjis(bytes, text, error)) return text;
  throw EResourceError(platform::SourceTextMessage(platform::ToPosixPath(path), error));
}

}  // namespace belno
