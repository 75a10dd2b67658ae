// The resource markup language: its element tree, its two readers, its writer and its escapes.
//
// Every file that describes resources (the kernel resource file, module files, the project file,
// page files) and every markup value a script handles is written in one small tag language that
// looks like a sliver of XML: elements with a tag name, double-quoted attributes, nesting and
// self-closing elements; no comments, declarations, entities or CDATA. Texts are Shift-JIS byte
// strings; one character below is one byte.
//
// Two readers exist side by side:
//   ReadElementFast  a character scanner for resource files and resource texts built in memory;
//                    it never reports an error for a malformed text.
//   ReadElement      the reader of markup values that scripts handle; it decodes attribute
//                    values twice, keeps the text runs of a body and reports a text without any
//                    tag ("Tag Error") or a body without its closing tag ("invalid Tag : ...").
//
// Nesting limit. Element trees are walked recursively by the writer and by every caller that
// turns a tree into resources, so no tree may be deeper than kMaxMarkupDepth levels (the root
// is level 1). Both readers and AddElement raise EMarkupError("markup nested too deeply ...")
// instead of building anything deeper; the partly read tree is freed. The resource loader lets
// this exception propagate as a load error of the file. No real resource file comes near the
// limit.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/markup_text.h"

namespace belno {

// The deepest element tree the readers and AddElement build.
inline constexpr int kMaxMarkupDepth = 1000;

// An error of the markup layer: "Tag Error" from ReadElement, a text nested deeper than
// kMaxMarkupDepth, or a misuse of AddElement/AttrName.
class EMarkupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One element of parsed markup. An element owns its attribute lines, its text runs and its
// children: destroying it destroys its whole subtree. Elements are handed around as
// std::unique_ptr<TSGML> and never copied or moved, so a child's link to its parent stays valid.
class TSGML {
 public:
  using ChildList = std::vector<std::unique_ptr<TSGML>>;

  TSGML() = default;
  explicit TSGML(std::string tagName) : tagName_(std::move(tagName)) {}
  TSGML(const TSGML&) = delete;
  TSGML& operator=(const TSGML&) = delete;
  ~TSGML();

  // One line per attribute, in the order read or set: the name, "=", the value. The name is
  // the text before the first "=".
  const std::vector<std::string>& Attrs() const { return attrs_; }
  // Child elements in document order, or nullptr while the element has no children list (no
  // body was read and no child was added). An element with an empty body has an empty list.
  const ChildList* Children() const { return children_.get(); }
  // The text runs met in the body before each tag (ReadElement fills them; nothing writes them).
  const std::vector<std::string>& Texts() const { return texts_; }
  const std::string& TagName() const { return tagName_; }
  // The element this one is a child of, or nullptr for a root.
  const TSGML* Parent() const { return parent_; }

  void SetTagName(std::string tagName) { tagName_ = std::move(tagName); }

  // The value of the first attribute line whose name equals `name` ignoring letter case; ""
  // when there is none.
  std::string GetAttr(std::string_view name) const;
  // Removes the first attribute line whose name equals `name` exactly (case-sensitive),
  // wherever it stands, then appends `name` "=" `value` at the end.
  void SetAttr(std::string_view name, std::string_view value);

  size_t AttrCount() const { return attrs_.size(); }
  // The name / value part of attribute line `i` (from 0); EMarkupError when out of range.
  std::string AttrName(size_t i) const;
  std::string AttrValue(size_t i) const;

  // Creates the children list when absent and appends `child`, whose ownership passes to this
  // element; returns the child. Raises EMarkupError, leaving `child` with the caller, when the
  // child is null or already has a parent, when it is this element or one of its ancestors, or
  // when the tree would grow deeper than kMaxMarkupDepth.
  TSGML* AddElement(std::unique_ptr<TSGML>&& child);

  // Number of levels from this element down to its deepest descendant (a leaf has 1).
  int Height() const;
  // Level of this element in its tree (a root has 1).
  int Level() const;

 private:
  friend class TSGMLBuilder;

  std::vector<std::string> attrs_;
  std::unique_ptr<ChildList> children_;
  std::vector<std::string> texts_;
  std::string tagName_;
  TSGML* parent_ = nullptr;
};

// True for the five tags that never have a body, whatever their closing looks like: "class",
// "globalvalue", "link", "generator", "cpattern" (exact comparison).
bool IsBodilessTag(std::string_view tagName);

// The character scanner. Reads one element from the zero-terminated text at `cursor` and leaves
// the cursor behind it. Returns nullptr, with the cursor at the end of the text, when no further
// "<" comes; returns nullptr with the cursor on the "<" of a closing tag ("</"), which belongs to
// the enclosing element. A text that ends early yields the element as far as it was read; an
// attribute cut off inside its value is dropped. Attribute values are percent-decoded: "%" and
// two hexadecimal digits (either case) give that byte, "%" and two other characters give byte 0.
// Raises only EMarkupError, for nesting deeper than kMaxMarkupDepth.
std::unique_ptr<TSGML> ReadElementFast(const char*& cursor);
// The same on a byte string: reading starts at `pos` and stops at the end of `text` or at its
// first zero byte, whichever comes first.
std::unique_ptr<TSGML> ReadElementFast(std::string_view text, size_t& pos);

// The pattern-based reader. Reads one element starting with the first tag at or after `pos`
// and leaves `pos` behind it. Attribute values pass through UnescapeMarkup twice; each text
// run of a body passes through it once and is kept in Texts. Raises EMarkupError("Tag Error")
// when no tag follows `pos`, or for nesting deeper than kMaxMarkupDepth; either way `pos` stays
// where it was. A body without its closing tag shows "invalid Tag : " and the
// rest of the text in a message box (once per read), keeps what was read, and leaves `pos` at
// the end of the text. The outermost read of more than 100 remaining bytes prints the console
// lines "sgml.create" and "/sgml.create" around itself. User-interface thread only.
std::unique_ptr<TSGML> ReadElement(std::string_view text, size_t& pos);

// The element and its subtree as text: `indent`, "<", the tag name, then " name=\"value\"" for
// every attribute line with a non-empty name and a non-empty value; "/>" when there are no
// children; otherwise ">" CR LF, each child written with `indent` plus one space, one after the
// other, and `indent` "</" tag name ">". Values go through EscapeMarkup (and byte 0 becomes
// "%00"), so a value holding a double quote or a "%" reads back unchanged instead of breaking the
// rest of the file. Names and tag names are written as stored. Texts are never written.
std::string WriteElement(const TSGML& element, std::string_view indent);

}  // namespace belno
