// ReadElementFast: the character scanner that reads every resource file.
//
// It never reports an error: a text that ends early yields what was read so far, and a stray
// closing tag ends the enclosing body. The scanner never looks past the end of the text, even
// where the markup says to step over characters that are not there.

#include <cstring>

#include "resources/sgml.h"
#include "resources/sgml_builder.h"

namespace belno {

namespace {

class FastScanner {
 public:
  FastScanner(const char* begin, const char* end) : p_(begin), end_(end) {}

  const char* Position() const { return p_; }

  // Reads one element at nesting level `level` (the outermost is 1).
  std::unique_ptr<TSGML> Read(int level) {
    while (!AtEnd() && *p_ != '<') ++p_;
    if (AtEnd()) return nullptr;
    ++p_;
    if (!AtEnd() && *p_ == '/') {
      --p_;  // the enclosing element's closing tag: the caller steps over it
      return nullptr;
    }
    if (level > kMaxMarkupDepth) throw MarkupTooDeepError();

    auto element = std::make_unique<TSGML>();
    SkipBlanks();
    element->SetTagName(ReadName());
    SkipBlanks();

    bool hasBody = false;
    for (;;) {
      if (AtEnd()) return element;
      if (*p_ == '>') {
        ++p_;
        hasBody = true;
        break;
      }
      if (*p_ == '/') {
        Advance(2);  // "/>"
        break;
      }
      if (!ReadAttribute(*element)) return element;
      SkipBlanks();
    }

    if (hasBody && !IsBodilessTag(element->TagName())) {
      TSGMLBuilder::CreateChildList(*element);
      while (auto child = Read(level + 1)) TSGMLBuilder::AppendChild(*element, std::move(child));
      // The closing tag; its name is not checked.
      while (!AtEnd() && *p_ != '>') ++p_;
      Advance(1);
    }
    return element;
  }

 private:
  bool AtEnd() const { return p_ >= end_; }

  void Advance(size_t n) {
    while (n-- > 0 && !AtEnd()) ++p_;
  }

  static bool IsBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
  }

  static bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(*p_)) ++p_;
  }

  std::string ReadName() {
    const char* start = p_;
    while (!AtEnd() && IsNameChar(*p_)) ++p_;
    return std::string(start, p_);
  }

  // Reads name, anything up to a double quote, and the quoted value; appends the attribute
  // line. False when the text ends first (the attribute is dropped).
  bool ReadAttribute(TSGML& element) {
    std::string line = ReadName();
    line += '=';
    while (!AtEnd() && *p_ != '"') ++p_;  // normally "=" and blanks, but whatever stands here
    if (AtEnd()) return false;
    ++p_;
    for (;;) {
      if (AtEnd()) return false;
      char c = *p_;
      if (c == '"') {
        ++p_;
        TSGMLBuilder::AppendAttrLine(element, std::move(line));
        return true;
      }
      if (c == '%') {
        // "%" and the two characters after it, whatever they are, give one byte.
        if (end_ - p_ < 3) {
          p_ = end_;
          return false;
        }
        int hi = HexDigit(p_[1]);
        int lo = HexDigit(p_[2]);
        line += (hi < 0 || lo < 0) ? '\0' : static_cast<char>(hi * 16 + lo);
        p_ += 3;
      } else {
        line += c;
        ++p_;
      }
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::unique_ptr<TSGML> ReadElementFast(const char*& cursor) {
  if (!cursor) return nullptr;
  FastScanner scanner(cursor, cursor + std::strlen(cursor));
  // The cursor follows the scanner even when an exception leaves the read unfinished.
  struct Sync {
    const char*& cursor;
    const FastScanner& scanner;
    ~Sync() { cursor = scanner.Position(); }
  } sync{cursor, scanner};
  return scanner.Read(1);
}

std::unique_ptr<TSGML> ReadElementFast(std::string_view text, size_t& pos) {
  if (pos > text.size()) pos = text.size();
  // The text is zero-terminated: a zero byte ends it like the end of the string.
  size_t end = text.find('\0', pos);
  if (end == std::string_view::npos) end = text.size();
  const char* base = text.data();
  FastScanner scanner(base + pos, base + end);
  struct Sync {
    size_t& pos;
    const char* base;
    const FastScanner& scanner;
    ~Sync() { pos = static_cast<size_t>(scanner.Position() - base); }
  } sync{pos, base, scanner};
  return scanner.Read(1);
}

}  // namespace belno
