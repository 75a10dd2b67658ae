/*
 * Reads the written replacement once into a list of items: literal runs, group references, the
 * text before or after the match, and case or quote switches. Expand walks that list for each
 * match and copies the referenced spans of the subject into the output. Case and quoting act
 * through a CaseWriter that Expand makes afresh each time, so every expansion starts plain.
 */
#include "lang/regexp_replacement.h"

#include <cctype>

namespace belno {
namespace {

// Gives the value of one hex digit, or -1, which ends a run of digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Letter case and quoting state while one replacement is written out.
class CaseWriter {
 public:
  explicit CaseWriter(std::string& out) : out_(out) {}
  void SetMode(char mode) { mode_ = mode; }
  void SetQuote(bool on) { quote_ = on; }
  void SetNext(char next) { next_ = next; }
  void Write(std::string_view text) {
    for (char c : text) {
      char how = next_ ? next_ : mode_;
      next_ = 0;
      unsigned char u = static_cast<unsigned char>(c);
      if (how == 'U' && u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
      if (how == 'L' && u >= 'A' && u <= 'Z') c = static_cast<char>(u + 32);
      // Quoting comes after the case change and puts a backslash before every byte that is not a
      // letter, digit or underscore: under \Q, "a.b" is written as "a\.b".
      if (quote_ && !(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) out_ += '\\';
      out_ += c;
    }
  }
  bool Plain() const { return !mode_ && !next_ && !quote_; }

 private:
  std::string& out_;
  char mode_ = 0;  // 'U', 'L' or 0
  char next_ = 0;  // 'U', 'L' or 0: for the next byte only
  bool quote_ = false;
};

}  // namespace

void TRegExpReplacement::AddLiteral(char c) {
  // Consecutive literal bytes join one item, so "ab\tc" becomes a single four-byte literal.
  if (items_.empty() || items_.back().kind != Kind::Literal) items_.push_back({Kind::Literal, {}});
  items_.back().text += c;
}

TRegExpReplacement::TRegExpReplacement(std::string_view w) {
  const size_t n = w.size();
  for (size_t i = 0; i < n; ++i) {
    char c = w[i];
    // A $ as the last byte falls through to the ordinary-byte path below.
    if (c == '$' && i + 1 < n) {
      char d = w[i + 1];
      if (d == '&') {
        items_.push_back({Kind::Group, {}, 0});
        ++i;
        continue;
      }
      if (d == '`' || d == '\'') {
        items_.push_back({d == '`' ? Kind::Before : Kind::After, {}});
        ++i;
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(d))) {
        size_t group = 0, j = i + 1;
        for (; j < n && std::isdigit(static_cast<unsigned char>(w[j])); ++j)
          group = group < 100000 ? group * 10 + static_cast<size_t>(w[j] - '0') : group;
        items_.push_back({Kind::Group, {}, group});
        // i lands on the last digit, and the loop's ++i moves past it.
        i = j - 1;
        continue;
      }
      if (d == '{') {
        size_t j = i + 2, group = 0;
        for (; j < n && std::isdigit(static_cast<unsigned char>(w[j])); ++j)
          group = group < 100000 ? group * 10 + static_cast<size_t>(w[j] - '0') : group;
        // Only ${digits} with at least one digit counts. For "${}" or an unclosed "${1", the $
        // stays a literal and the bytes after it are read again as ordinary bytes.
        if (j > i + 2 && j < n && w[j] == '}') {
          items_.push_back({Kind::Group, {}, group});
          i = j;
          continue;
        }
      }
      AddLiteral(c);
      continue;
    }
    if (c != '\\' || i + 1 == n) {
      AddLiteral(c);
      continue;
    }
    char d = w[++i];
    switch (d) {
      case 'n':
        AddLiteral('\n');
        break;
      case 't':
        AddLiteral('\t');
        break;
      case 'r':
        AddLiteral('\r');
        break;
      case 'f':
        AddLiteral('\f');
        break;
      case 'a':
        AddLiteral('\a');
        break;
      case 'e':
        AddLiteral('\x1b');
        break;
      case 'U':
        items_.push_back({Kind::Upper, {}});
        break;
      case 'L':
        items_.push_back({Kind::Lower, {}});
        break;
      case 'Q':
        items_.push_back({Kind::Quote, {}});
        break;
      case 'E':
        items_.push_back({Kind::EndCase, {}});
        break;
      case 'u':
        items_.push_back({Kind::UpperNext, {}});
        break;
      case 'l':
        items_.push_back({Kind::LowerNext, {}});
        break;
      case 'x': {
        int value = 0;
        if (i + 1 < n && w[i + 1] == '{') {
          size_t j = i + 2;
          for (; j < n && HexValue(w[j]) >= 0; ++j) value = (value * 16 + HexValue(w[j])) & 0xFF;
          // The closing brace is consumed when present; otherwise i stops at the last hex digit.
          // So \x{41z writes 'A' and then 'z'. Only the low byte is kept: \x{141} gives 0x41.
          i = (j < n && w[j] == '}') ? j : j - 1;
        } else {
          // Without braces, at most two hex digits are read, and \x followed by none writes a zero
          // byte.
          for (int k = 0; k < 2 && i + 1 < n && HexValue(w[i + 1]) >= 0; ++k)
            value = value * 16 + HexValue(w[++i]);
        }
        AddLiteral(static_cast<char>(value));
        break;
      }
      case '0': {
        int value = 0;
        // \0 takes at most two more octal digits: \012 is a line feed, while \08 is a zero byte
        // followed by '8'.
        for (int k = 0; k < 2 && i + 1 < n && w[i + 1] >= '0' && w[i + 1] <= '7'; ++k)
          value = value * 8 + (w[++i] - '0');
        AddLiteral(static_cast<char>(value));
        break;
      }
      default:
        // \1 to \9 are single-digit groups only, so \12 is group 1 followed by '2'.
        if (d >= '1' && d <= '9')
          items_.push_back({Kind::Group, {}, static_cast<size_t>(d - '0')});
        else
          AddLiteral(d);  // any other escaped byte stands for itself
    }
  }
}

void TRegExpReplacement::Expand(std::string_view subject, const size_t* ov, size_t pairs,
                                std::string& out) const {
  CaseWriter writer(out);
  auto span = [&](size_t from, size_t to) -> std::string_view {
    // An unset group carries offsets beyond the subject. These become an empty span instead of a
    // read outside the text.
    if (from > subject.size() || to > subject.size() || to < from) return {};
    return subject.substr(from, to - from);
  };
  for (const Item& item : items_) {
    switch (item.kind) {
      case Kind::Literal:
        // With no switch on, literal text is appended whole rather than byte by byte.
        if (writer.Plain())
          out += item.text;
        else
          writer.Write(item.text);
        break;
      case Kind::Group:
        // A group number the offset vector does not cover writes nothing.
        if (item.group < pairs) writer.Write(span(ov[2 * item.group], ov[2 * item.group + 1]));
        break;
      case Kind::Before:
        writer.Write(span(0, ov[0]));
        break;
      case Kind::After:
        writer.Write(span(ov[1], subject.size()));
        break;
      case Kind::Upper:
        writer.SetMode('U');
        break;
      case Kind::Lower:
        writer.SetMode('L');
        break;
      case Kind::Quote:
        writer.SetQuote(true);
        break;
      case Kind::EndCase:
        writer.SetMode(0);
        writer.SetQuote(false);
        break;
      case Kind::UpperNext:
        writer.SetNext('U');
        break;
      case Kind::LowerNext:
        writer.SetNext('L');
        break;
    }
  }
}

}  // namespace belno
