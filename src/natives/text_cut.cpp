#include "natives/text_cut.h"

namespace belno::natives {

size_t CharOffset(std::string_view text, int64_t n) {
  size_t pos = 0;
  for (int64_t i = 0; i < n && pos < text.size(); ++i)
    pos += StartsTwoByteChar(static_cast<unsigned char>(text[pos])) ? 2 : 1;
  return pos < text.size() ? pos : text.size();
}

int32_t CharCount(std::string_view text) {
  int32_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n)
    pos += StartsTwoByteChar(static_cast<unsigned char>(text[pos])) ? 2 : 1;
  return n;
}

std::string_view CutBytes(std::string_view text, int64_t from, int64_t to) {
  int64_t start = from;
  // The count is kept from the given start (even a negative one); "to the end" is
  // INT64_MAX, so the difference saturates instead of overflowing.
  int64_t count;
  if (__builtin_sub_overflow(to, from, &count)) count = to < 0 ? INT64_MIN : INT64_MAX;
  if (start < 0) start = 0;
  const auto length = static_cast<int64_t>(text.size());
  if (start >= length || count < 0) return {};
  if (count > length - start) count = length - start;
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

std::string_view CutChars(std::string_view text, int64_t from, int64_t to) {
  const size_t b = CharOffset(text, from);
  // The walk to `to` goes on from `from` rather than from the start again.
  const int64_t first = from > 0 ? from : 0;
  const size_t a = to >= first ? b + CharOffset(text.substr(b), to - first) : CharOffset(text, to);
  return CutBytes(text, static_cast<int64_t>(b), static_cast<int64_t>(a));
}

}  // namespace belno::natives
