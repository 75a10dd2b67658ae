// Helpers for the markup tests: a compact one-line form of an element tree and tree relations.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "resources/sgml.h"

namespace belno::testing {

// tag[attr|attr](text|text){child,child}: "(...)" only when there are Texts, "{...}" only when
// the children list exists, so an empty body shows "{}" and a self-closing element nothing.
inline std::string Dump(const TSGML& e) {
  std::string out = e.TagName() + "[";
  for (size_t i = 0; i < e.Attrs().size(); ++i) {
    if (i) out += '|';
    out += e.Attrs()[i];
  }
  out += "]";
  if (!e.Texts().empty()) {
    out += "(";
    for (size_t i = 0; i < e.Texts().size(); ++i) {
      if (i) out += '|';
      out += e.Texts()[i];
    }
    out += ")";
  }
  if (e.Children()) {
    out += "{";
    for (size_t i = 0; i < e.Children()->size(); ++i) {
      if (i) out += ',';
      out += Dump(*(*e.Children())[i]);
    }
    out += "}";
  }
  return out;
}

inline std::string Dump(const std::unique_ptr<TSGML>& e) {
  return e ? Dump(*e) : "none";
}

template <typename T>
bool IsPrefixOf(const std::vector<T>& part, const std::vector<T>& whole) {
  if (part.size() > whole.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != whole[i]) return false;
  }
  return true;
}

// True when `part` is what reading a prefix of the text of `whole` may give: a tag name that is
// a prefix, complete attributes that are a prefix, and children of which all but the last are
// complete. Once a body was entered the start tag was read whole.
inline bool IsTruncationOf(const TSGML& part, const TSGML& whole, bool withTexts) {
  if (whole.TagName().compare(0, part.TagName().size(), part.TagName()) != 0) return false;
  if (!IsPrefixOf(part.Attrs(), whole.Attrs())) return false;
  if (withTexts && !IsPrefixOf(part.Texts(), whole.Texts())) return false;
  if (!part.Children()) return true;
  if (!whole.Children() || part.TagName() != whole.TagName() || part.Attrs() != whole.Attrs()) {
    return false;
  }
  const auto& pc = *part.Children();
  const auto& wc = *whole.Children();
  size_t n = pc.size();
  // A text cut right after the "<" of the closing tag gives one more, bare element.
  if (n == wc.size() + 1 && pc.back()->TagName().empty() && pc.back()->Attrs().empty() &&
      !pc.back()->Children()) {
    --n;
  }
  if (n > wc.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && Dump(*pc[i]) != Dump(*wc[i])) return false;
    if (!IsTruncationOf(*pc[i], *wc[i], withTexts)) return false;
  }
  return true;
}

// A text nested `depth` levels deep: "<a><a>...</a></a>".
inline std::string Nested(int depth, bool closed = true) {
  std::string s;
  s.reserve(static_cast<size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) s += "<a>";
  if (closed) {
    for (int i = 0; i < depth; ++i) s += "</a>";
  }
  return s;
}

// Random texts built from markup fragments and arbitrary bytes, for the fuzz loops.
class MarkupFuzzer {
 public:
  explicit MarkupFuzzer(uint32_t seed) : rng_(seed) {}

  std::string Next(size_t maxPieces) {
    static const std::vector<std::string> kPieces = {
        "<",     ">",        "/",    "\"",           "=",   " ",    "\r\n", "a",
        "B_9",   "class",    "link", "resourcelist", "%",   "%3c",  "%3C",  "%22",
        "%2522", "%25",      "%zz",  "x=\"v\"",      "=\"", "</a>", "<a>",  "/>",
        "<b/>",  "\x82\xa0", "\t"};
    std::string s;
    size_t n = Pick(maxPieces + 1);
    for (size_t i = 0; i < n; ++i) {
      if (Pick(5) == 0) {
        s += static_cast<char>(Pick(256));
      } else {
        s += kPieces[Pick(kPieces.size())];
      }
    }
    return s;
  }

  std::string RandomBytes(size_t maxLength) {
    std::string s(Pick(maxLength + 1), '\0');
    for (char& c : s) c = static_cast<char>(Pick(256));
    return s;
  }

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

}  // namespace belno::testing
