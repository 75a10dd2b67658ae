// The body of a String: the host object a String instance's "_body" field names.
#pragma once

#include <cstdint>
#include <string>

#include "vm/value.h"

namespace belno {

class TfString final : public THostObject {
 public:
  // Throws ERuntimeError when the text passes the string limits.
  explicit TfString(std::string text);
  ~TfString() override;
  TfString(const TfString&) = delete;
  TfString& operator=(const TfString&) = delete;

  std::string HostClassName() const override { return "TfString"; }

  std::string Text;  // Shift-JIS bytes

 private:
  size_t counted_;  // the size counted against the string limits
};

// Live TfString objects, for the collector's statistics line.
int32_t TfStringLiveCount();

// Caches keyed by the text of String objects (the by-value hash tables' index) rely on a
// String keeping its text. A String takes a new text only in ways that report here:
// - NoteStringTextChange: a native gave a String a new body. Caches made before are
//   checked again.
// - NoteStringBodyExposed: a script took hold of a String's body slot itself (a member
//   reference to "_body" from outside the String class, or reflection), after which any
//   String may take any text at any time: such caches are never trusted again.
// A String losing its text (its body freed or cleared) need not report: a cache checks
// the text of what it finds.
uint64_t StringTextEpoch();
void NoteStringTextChange();
bool StringBodiesExposed();
void NoteStringBodyExposed();

}  // namespace belno
