#include "vm/string_body.h"

#include "vm/runtime_error.h"

namespace belno {
namespace {
int32_t liveStrings = 0;
uint64_t textEpoch = 0;
bool bodiesExposed = false;
size_t liveStringBytes = 0;

// String texts live outside the script arena, so they have limits of their own: one
// text, and all texts together. A script that doubles a string without end gets a
// run-time error instead of the machine's memory.
constexpr size_t kMaxStringBytes = size_t(64) << 20;
constexpr size_t kMaxAllStringBytes = size_t(256) << 20;

size_t CheckedSize(const std::string& text) {
  if (text.size() > kMaxStringBytes)
    throw ERuntimeError("string too long: more than 64 MB");
  if (liveStringBytes + text.size() > kMaxAllStringBytes)
    throw ERuntimeError("script memory exhausted: strings hold more than 256 MB");
  return text.size();
}
}  // namespace

TfString::TfString(std::string text) : Text(std::move(text)), counted_(CheckedSize(Text)) {
  ++liveStrings;
  liveStringBytes += counted_;
}
TfString::~TfString() {
  --liveStrings;
  liveStringBytes -= counted_;
}

int32_t TfStringLiveCount() {
  return liveStrings;
}

uint64_t StringTextEpoch() {
  return textEpoch;
}

void NoteStringTextChange() {
  ++textEpoch;
}

bool StringBodiesExposed() {
  return bodiesExposed;
}

void NoteStringBodyExposed() {
  bodiesExposed = true;
  ++textEpoch;
}

}  // namespace belno
