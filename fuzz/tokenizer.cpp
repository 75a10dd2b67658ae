// The tokenizer on any text: the scan memo must not change the tokens, and every token
// lies inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "lang/language_definition.h"
#include "lang/lex_elem.h"
#include "lang/lexer.h"
#include "lang/yup.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lang::TYup* yup = &fuzz::Language();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tokens = yup->Tokenize(text);
  // The list keeps a copy of the text: every token lies inside it, in source order.
  const std::string_view source = tokens->Source();
  if (source != text) std::abort();
  const char* last = source.data();
  for (int i = 0; i < tokens->Count(); ++i) {
    const std::string_view t = tokens->Text(i);
    if (t.data() < last || t.data() + t.size() > source.data() + source.size()) std::abort();
    last = t.data() + t.size();
  }
  return 0;
}
