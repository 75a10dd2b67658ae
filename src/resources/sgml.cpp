/*
 * Implements the TSGML element operations and the bodiless-tag test that the markup readers share.
 * Attributes are stored as "name=value" lines, and each lookup splits a line at its first "=" on
 * demand. AddElement checks the tree's shape (no cycle, no second parent, depth within
 * kMaxMarkupDepth) before handing the child to TSGMLBuilder. The destructor dismantles a subtree
 * iteratively, so tearing it down never recurses by depth.
 */
#include "resources/sgml.h"

#include <algorithm>
#include <array>

#include "resources/sgml_builder.h"

namespace belno {

namespace {

// Bytes 0x81-0x9F and 0xE0-0xFC start a double-byte character; for example, 0x82 starts one and
// 0x41 does not.
bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares two Shift-JIS names ignoring the case of ASCII letters. The second byte of a
// double-byte character may look like an ASCII letter, so it is compared exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A lead byte in the last position has no partner, so it falls through to the single-byte
    // comparison.
    if (IsSjisLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view NamePart(std::string_view line) {
  return line.substr(0, line.find('='));
}

std::string_view ValuePart(std::string_view line) {
  size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

}  // namespace

EMarkupError MarkupTooDeepError() {
  return EMarkupError("markup nested too deeply (more than " + std::to_string(kMaxMarkupDepth) +
                      " levels)");
}

TSGML::~TSGML() {
  // Takes the subtree apart with a work list instead of letting each child's destructor
  // recurse, so tearing down never depends on the depth of the tree.
  if (!children_) return;
  // Because each node's children are moved out before the node is dropped, the node's own
  // destructor finds children_ null and returns at the check above.
  ChildList pending = std::move(*children_);
  children_.reset();
  while (!pending.empty()) {
    std::unique_ptr<TSGML> node = std::move(pending.back());
    pending.pop_back();
    if (node->children_) {
      for (auto& child : *node->children_) pending.push_back(std::move(child));
      node->children_.reset();
    }
  }
}

std::string TSGML::GetAttr(std::string_view name) const {
  for (const std::string& line : attrs_) {
    if (SameNameIgnoringCase(NamePart(line), name)) return std::string(ValuePart(line));
  }
  return "";
}

void TSGML::SetAttr(std::string_view name, std::string_view value) {
  auto it = std::find_if(attrs_.begin(), attrs_.end(),
                         [&](const std::string& line) { return NamePart(line) == name; });
  // Erasing and then appending moves a replaced attribute to the end: setting b in [a=1, b=2, c=3]
  // gives [a=1, c=3, b=new].
  if (it != attrs_.end()) attrs_.erase(it);
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  attrs_.push_back(std::move(line));
}

std::string TSGML::AttrName(size_t i) const {
  if (i >= attrs_.size()) {
    throw EMarkupError("attribute index " + std::to_string(i) + " out of range (" +
                       std::to_string(attrs_.size()) + " attributes)");
  }
  return std::string(NamePart(attrs_[i]));
}

std::string TSGML::AttrValue(size_t i) const {
  if (i >= attrs_.size()) {
    throw EMarkupError("attribute index " + std::to_string(i) + " out of range (" +
                       std::to_string(attrs_.size()) + " attributes)");
  }
  return std::string(ValuePart(attrs_[i]));
}

int TSGML::Height() const {
  // Trees are never deeper than kMaxMarkupDepth, so recursion here is bounded.
  int below = 0;
  if (children_) {
    for (const auto& child : *children_) below = std::max(below, child->Height());
  }
  return below + 1;
}

int TSGML::Level() const {
  int level = 1;
  for (const TSGML* p = parent_; p; p = p->parent_) ++level;
  return level;
}

TSGML* TSGML::AddElement(std::unique_ptr<TSGML>&& child) {
  if (!child) throw EMarkupError("no element to add");
  if (child->parent_) throw EMarkupError("the element to add already has a parent");
  int level = 1;
  // Level starts at 1 for this element and grows by one per ancestor; under a root, the loop ends
  // with level 2. Finding the child among these ancestors would create a cycle.
  for (const TSGML* p = this; p; p = p->parent_, ++level) {
    if (p == child.get()) throw EMarkupError("an element cannot be added inside itself");
  }
  // `level` is now the level the child would take.
  if (level - 1 + child->Height() > kMaxMarkupDepth) throw MarkupTooDeepError();
  TSGML* added = child.get();
  TSGMLBuilder::AppendChild(*this, std::move(child));
  return added;
}

bool IsBodilessTag(std::string_view tagName) {
  static constexpr std::array<std::string_view, 5> kBodiless = {"class", "globalvalue", "link",
                                                                "generator", "cpattern"};
  return std::find(kBodiless.begin(), kBodiless.end(), tagName) != kBodiless.end();
}

}  // namespace belno
