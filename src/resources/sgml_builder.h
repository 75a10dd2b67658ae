// What the markup readers need of TSGML beyond its public operations. The readers bound the
// nesting depth themselves while they descend, so appending a child here skips AddElement's
// walk over the ancestors (which would make reading quadratic in the depth).
#pragma once

#include <memory>
#include <string>

#include "resources/sgml.h"

namespace belno {

class TSGMLBuilder {
 public:
  // Appends a raw attribute line "name=value"; duplicates are kept (GetAttr finds the first).
  static void AppendAttrLine(TSGML& e, std::string line) { e.attrs_.push_back(std::move(line)); }
  static void CreateChildList(TSGML& e) {
    if (!e.children_) e.children_ = std::make_unique<TSGML::ChildList>();
  }
  static void AppendChild(TSGML& parent, std::unique_ptr<TSGML> child) {
    CreateChildList(parent);
    child->parent_ = &parent;
    parent.children_->push_back(std::move(child));
  }
  static void AppendText(TSGML& e, std::string text) { e.texts_.push_back(std::move(text)); }
};

// The error raised when a reader meets an element below kMaxMarkupDepth levels.
EMarkupError MarkupTooDeepError();

}  // namespace belno
