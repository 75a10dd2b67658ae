#include "host/input_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/keyboard.h"

namespace belno {
namespace {

// Splits a line at blanks (spaces, tabs, a carriage return before the line feed).
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ToInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool TInputScript::Parse(std::string_view text, const std::string& name, std::string& error) {
  events_.clear();
  next_ = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    std::vector<std::string_view> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    auto fail = [&](const std::string& what) {
      std::string shown(line);
      if (!shown.empty() && shown.back() == '\r') shown.pop_back();
      error = name + ":" + std::to_string(lineNo) + ": " + what + " (\"" + shown + "\")";
      events_.clear();
      return false;
    };
    if (w.size() != 3) return fail("expected \"STEP down CODE\" or \"STEP up CODE\"");
    int64_t step, code;
    if (!ToInt(w[0], step) || step < 1) return fail("the step must be a whole number from 1");
    if (w[1] != "down" && w[1] != "up") return fail("expected \"down\" or \"up\"");
    if (!ToInt(w[2], code) || code < 0 || code > 255)
      return fail("the key code must be a whole number from 0 to 255");
    events_.push_back({step, w[1] == "down", static_cast<int>(code)});
  }
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Event& a, const Event& b) { return a.step < b.step; });
  return true;
}

bool TInputScript::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read input file: " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path, error);
}

void TInputScript::ApplyUpTo(int64_t step) {
  for (; next_ < events_.size() && events_[next_].step <= step; ++next_)
    platform::SetKeyDown(events_[next_].code, events_[next_].down);
}

}  // namespace belno
