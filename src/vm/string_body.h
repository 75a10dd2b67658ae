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

}  // namespace belno
