/*
 * Reads and writes the line format of input scripts. Parse cuts the text into lines and each line
 * into words, takes the step with ToInt, and hands the rest to ParseEvent, which fills one Event
 * per line. The first bad line stops parsing, leaving a message and an empty list. Format turns an
 * Event back into a line that Parse accepts. ApplyUpTo walks the step-sorted list with the next_
 * cursor, so each event is applied once, in step order.
 */
#include "host/input_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/keyboard.h"
#include "platform/text.h"

namespace belno {
namespace {

// Splits a line at blanks (spaces, tabs, a carriage return before the line feed).
std::vector<std::string_view> Words(std::string_view line) {
  // Runs of blanks collapse, so "5  down   3" gives three words. The views point into `line` and
  // live only as long as it does.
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

// The whole view must be a decimal number. "", "12x" and "+3" are refused, and so is a value
// beyond int64, because from_chars reports an error for it.
bool ToInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// The words after the step; false with `what` set on a bad line.
bool ParseEvent(std::string_view line, const std::vector<std::string_view>& w,
                TInputScript::Event& e, std::string& what) {
  using Kind = TInputScript::Kind;
  // w[1] exists because Parse has already refused lines with fewer than two words.
  const std::string_view verb = w[1];
  const size_t n = w.size();
  auto coord = [&](size_t i, int32_t& out) {
    int64_t v;
    // The range check comes before the narrowing cast, so the int32 keeps the value exactly.
    if (!ToInt(w[i], v) || v < -1000000 || v > 1000000) {
      what = "a position must be a whole number from -1000000 to 1000000";
      return false;
    }
    out = static_cast<int32_t>(v);
    return true;
  };
  auto stick = [&](size_t i) {
    int64_t v;
    if (!ToInt(w[i], v) || v < 0 || v > 1) {
      what = "the stick must be 0 or 1";
      return false;
    }
    e.stick = static_cast<int>(v);
    return true;
  };
  if (verb == "down" || verb == "up") {
    int64_t code;
    if (n != 3) {
      what = "expected \"STEP down CODE\" or \"STEP up CODE\"";
      return false;
    }
    // A key code is checked against 0..255 before it is narrowed to int.
    if (!ToInt(w[2], code) || code < 0 || code > 255) {
      what = "the key code must be a whole number from 0 to 255";
      return false;
    }
    e.kind = Kind::Key;
    e.down = verb == "down";
    e.code = static_cast<int>(code);
    return true;
  }
  if (verb == "move") {
    if (n != 4) {
      what = "expected \"STEP move X Y\"";
      return false;
    }
    e.kind = Kind::Move;
    // e.x can be set even when y is bad; the call still returns false.
    return coord(2, e.x) && coord(3, e.y);
  }
  if (verb == "press" || verb == "release") {
    // The word count and the button name are checked before the coordinates.
    if (n != 5 || (w[4] != "left" && w[4] != "right")) {
      what = "expected \"STEP " + std::string(verb) + " X Y left\" or \"... right\"";
      return false;
    }
    e.kind = verb == "press" ? Kind::Press : Kind::Release;
    e.right = w[4] == "right";
    return coord(2, e.x) && coord(3, e.y);
  }
  if (verb == "axis") {
    if (n != 5) {
      what = "expected \"STEP axis STICK X Y\"";
      return false;
    }
    e.kind = Kind::Axis;
    if (!stick(2)) return false;
    int64_t x, y;
    // Axis readings reuse e.x and e.y.
    if (!ToInt(w[3], x) || !ToInt(w[4], y) || x < 0 || x > 65535 || y < 0 || y > 65535) {
      what = "an axis must be a whole number from 0 to 65535";
      return false;
    }
    e.x = static_cast<int32_t>(x);
    e.y = static_cast<int32_t>(y);
    return true;
  }
  if (verb == "button") {
    if (n != 5 || (w[4] != "down" && w[4] != "up")) {
      what = "expected \"STEP button STICK N down\" or \"... up\"";
      return false;
    }
    e.kind = Kind::Button;
    if (!stick(2)) return false;
    int64_t b;
    // A button number must fall in 0..31.
    if (!ToInt(w[3], b) || b < 0 || b > 31) {
      what = "the button must be a whole number from 0 to 31";
      return false;
    }
    e.code = static_cast<int>(b);
    e.down = w[4] == "down";
    return true;
  }
  if (verb == "detach") {
    if (n != 3) {
      what = "expected \"STEP detach STICK\"";
      return false;
    }
    e.kind = Kind::Detach;
    return stick(2);
  }
  if (verb == "inputbox") {
    e.kind = Kind::InputBox;
    // "ok" alone sets code 1 with hasText false, so no text is put into the box.
    if (n >= 3 && w[2] == "ok") {
      e.code = 1;
      if (n > 3) {
        // The text is the rest of the line as written, inner blanks included.
        std::string_view rest = line.substr(static_cast<size_t>(w[3].data() - line.data()));
        // Trailing blanks and a carriage return are trimmed. Leading blanks are already gone
        // because w[3] starts at a non-blank.
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
          rest.remove_suffix(1);
        // Only well-formed UTF-8 is converted: anything else is refused here rather
        // than handed to the converter byte by byte.
        const bool ascii = std::all_of(rest.begin(), rest.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii && !platform::LooksLikeUtf8(rest)) {
          what = "the text of \"STEP inputbox ok TEXT\" is not valid UTF-8";
          return false;
        }
        e.hasText = true;
        // The text is stored as Shift-JIS; Format converts it back to UTF-8.
        e.text = platform::Utf8ToSjis(rest);
      }
      return true;
    }
    // "cancel" and "close" take no further words.
    if (n == 3 && (w[2] == "cancel" || w[2] == "close")) {
      e.code = w[2] == "cancel" ? 2 : 3;
      return true;
    }
    what = "expected \"STEP inputbox ok [TEXT]\", \"... cancel\" or \"... close\"";
    return false;
  }
  if (verb == "selectbox") {
    e.kind = Kind::SelectBox;
    int64_t b;
    if (n == 3 && w[2] == "close") {
      // -1 marks close, which Format prints as "close".
      e.code = -1;
      return true;
    }
    if (n == 3 && ToInt(w[2], b) && b >= 1 && b <= 4) {
      e.code = static_cast<int>(b);
      return true;
    }
    what = "expected \"STEP selectbox N\" (N from 1 to 4) or \"STEP selectbox close\"";
    return false;
  }
  what =
      "expected \"down\", \"up\", \"move\", \"press\", \"release\", \"axis\", "
      "\"button\", \"detach\", \"inputbox\" or \"selectbox\"";
  return false;
}

}  // namespace

// Every line starts with the step. `xy` is shared by the kinds that carry a position, and Axis
// prints the stick before it.
std::string TInputScript::Format(const Event& e) {
  const std::string step = std::to_string(e.step) + " ";
  const std::string xy = std::to_string(e.x) + " " + std::to_string(e.y);
  switch (e.kind) {
    case Kind::Key:
      return step + (e.down ? "down " : "up ") + std::to_string(e.code);
    case Kind::Move:
      return step + "move " + xy;
    case Kind::Press:
      return step + "press " + xy + (e.right ? " right" : " left");
    case Kind::Release:
      return step + "release " + xy + (e.right ? " right" : " left");
    case Kind::Axis:
      return step + "axis " + std::to_string(e.stick) + " " + xy;
    case Kind::Button:
      return step + "button " + std::to_string(e.stick) + " " + std::to_string(e.code) +
             (e.down ? " down" : " up");
    case Kind::Detach:
      return step + "detach " + std::to_string(e.stick);
    case Kind::InputBox:
      if (e.code == 1)
        return step + "inputbox ok" + (e.hasText ? " " + platform::SjisToUtf8(e.text) : "");
      return step + (e.code == 2 ? "inputbox cancel" : "inputbox close");
    case Kind::SelectBox:
      return step + "selectbox " + (e.code < 0 ? std::string("close") : std::to_string(e.code));
  }
  // This is reached only for a value outside the listed kinds.
  return step;
}

bool TInputScript::Parse(std::string_view text, const std::string& name, std::string& error) {
  // Resetting next_ makes a newly parsed list apply from its first event.
  events_.clear();
  next_ = 0;
  int lineNo = 0;
  size_t pos = 0;
  // The `<=` reads a last line that has no line feed. A text ending in "\n" yields one extra empty
  // line, which is skipped, and then pos passes the size.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    std::vector<std::string_view> w = Words(line);
    // "#" counts only as the first character of the first word. A comment after an event adds
    // words and fails the count check.
    if (w.empty() || w[0][0] == '#') continue;
    // The message drops a trailing carriage return, and the list is cleared so that no partial
    // script is kept.
    auto fail = [&](const std::string& what) {
      std::string shown(line);
      if (!shown.empty() && shown.back() == '\r') shown.pop_back();
      error = name + ":" + std::to_string(lineNo) + ": " + what + " (\"" + shown + "\")";
      events_.clear();
      return false;
    };
    if (w.size() < 2) return fail("expected \"STEP down CODE\" or \"STEP up CODE\"");
    int64_t step;
    // A step of 0 or below is refused.
    if (!ToInt(w[0], step) || step < 1) return fail("the step must be a whole number from 1");
    // Aggregate initialisation sets step, down and code; kind defaults to Key.
    Event e{step, false, 0};
    std::string what;
    if (!ParseEvent(line, w, e, what)) return fail(what);
    events_.push_back(e);
  }
  // A stable sort keeps file order within a step. For example, "5 down 1", "2 move 3 4", "5 up 1"
  // become the step-2 move, then the down, then the up.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Event& a, const Event& b) { return a.step < b.step; });
  return true;
}

bool TInputScript::Load(const std::string& path, std::string& error) {
  // Binary mode keeps carriage returns, which Words and fail handle.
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
  // Each call advances next_ past every event with step <= `step`. A smaller `step` than before
  // does nothing, and next_ only goes back on a new Parse.
  for (; next_ < events_.size() && events_[next_].step <= step; ++next_) {
    const Event& e = events_[next_];
    if (e.kind == Kind::Key) {
      platform::SetKeyDown(e.code, e.down);
    } else {
      ApplyScriptedInput(e);
    }
  }
}

}  // namespace belno
