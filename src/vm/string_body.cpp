#include "vm/string_body.h"

namespace belno {
namespace {
int32_t liveStrings = 0;
}

TfString::TfString(std::string text) : Text(std::move(text)) {
  ++liveStrings;
}
TfString::~TfString() {
  --liveStrings;
}

int32_t TfStringLiveCount() {
  return liveStrings;
}

}  // namespace belno
