// Markup elements handed to scripts (CMML objects).
//
// A script holds an element as a host reference to its handle. Handles are uncounted:
// a tree that a script made stays until the script frees it, and freeing a tree ends
// the handles of all its elements. Every reference a script hands back is checked
// against the live handles before it is used, so a forged or stale one is an error
// instead of a crash.
#pragma once

#include <memory>
#include <string>

#include "resources/sgml.h"
#include "vm/value.h"

namespace belno {

class TMarkupHandle : public THostObject {
 public:
  std::string HostClassName() const override { return "TSGML"; }
  TSGML& Element() const { return *element_; }

 private:
  friend TMarkupHandle* MarkupHandleFor(TSGML* element);
  friend TMarkupHandle* AdoptMarkupTree(std::unique_ptr<TSGML> root);
  friend void FreeMarkupTree(TMarkupHandle* handle);
  explicit TMarkupHandle(TSGML* element) : element_(element) {}

  TSGML* element_;
  std::unique_ptr<TSGML> owned_;  // the whole tree, for the handle of a script-made root
};

// The one handle of `element` (made on first use). The element stays owned by its tree.
TMarkupHandle* MarkupHandleFor(TSGML* element);
// A handle that owns `root` and its subtree, freed by FreeMarkupTree.
TMarkupHandle* AdoptMarkupTree(std::unique_ptr<TSGML> root);
// Frees the tree when `handle` is the one that owns it (AdoptMarkupTree), and every
// handle of its elements; any other handle is left alone.
void FreeMarkupTree(TMarkupHandle* handle);
// The live handle `v` names, or nullptr.
TMarkupHandle* MarkupHandleOf(const TValue* v);
size_t LiveMarkupHandleCount();

}  // namespace belno
