// The parser on the tokens of any text, as compilation does it: comments dropped, then the
// whole token list parsed (a syntax error gives no tree, never a crash or a deep recursion).
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "lang/language_definition.h"
#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "lang/yup.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lang::TYup* yup = &fuzz::Language();
  auto tokens = yup->Tokenize(std::string_view(reinterpret_cast<const char*>(data), size));
  lang::DropComments(*tokens);
  auto tree = lang::TYup::Parse(*tokens);
  (void)tree;
  return 0;
}
