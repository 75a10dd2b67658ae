#include "lang/language_definition.h"

#include <gtest/gtest.h>

#include "lang/yup.h"

namespace belno::lang {
namespace {

uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Token kinds and rule names are looked up by these exact strings: the texts are carried
// byte for byte, and any edit to them must be deliberate. The fingerprints were taken
// from the texts as they were checked line by line.
TEST(LanguageDefinition, TextsAreCarriedExactly) {
  struct Text {
    std::string_view text;
    const char* root;
    size_t lines;
    uint64_t fingerprint;
  } texts[] = {
      {LexicalDefinition(), "Lexical", 144, 0x905686e492574343ull},
      {GrammarDefinition(), "Grammar", 210, 0xd125819f9930afbcull},
  };
  for (const Text& t : texts) {
    std::vector<std::string> lines = SplitLines(t.text);
    ASSERT_EQ(lines.size(), t.lines) << t.root;
    EXPECT_EQ(lines.front(), t.root);
    EXPECT_EQ(lines.back(), "@");
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty()) << t.root;
      EXPECT_NE(line.back(), ' ') << t.root << ": " << line;
      EXPECT_EQ(line.find('\t'), std::string::npos) << t.root << ": " << line;
    }
    EXPECT_EQ(Fnv1a(t.text), t.fingerprint) << t.root;
  }
}

}  // namespace
}  // namespace belno::lang
