// `--input` files: any text is read or refused with a message naming the line; every
// event read is written back by Format into a line that reads back as the same event.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/input_script.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInputScript script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!script.Parse(text, "in.txt", error)) {
    if (error.rfind("in.txt:", 0) != 0) std::abort();
    return 0;
  }
  std::string lines;
  for (const TInputScript::Event& e : script.Events()) lines += TInputScript::Format(e) + "\n";
  TInputScript again;
  if (!again.Parse(lines, "again.txt", error)) std::abort();
  std::string twice;
  for (const TInputScript::Event& e : again.Events()) twice += TInputScript::Format(e) + "\n";
  if (twice != lines) std::abort();
  return 0;
}
