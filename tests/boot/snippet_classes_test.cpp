// The temporary classes of snippets whose objects outlive their snippet: they are kept
// until the last object goes and then freed, also when freeing them runs a destructor
// that evaluates snippets of its own (which come back to the list being freed).
#include <gtest/gtest.h>

#include "booted_kernel.h"
#include "compiler/eval_cache.h"

namespace belno {
namespace {

using testing::KernelTest;

class SnippetClasses : public KernelTest {};

TEST_F(SnippetClasses, ARetiredClassWhoseDestructorEvaluatesSnippetsIsFreed) {
  // Two snippets keep their own objects, so their classes retire; each object's
  // destructor splits a string, which evaluates a snippet of its own.
  for (const char* name : {"$keepA", "$keepB"}) {
    ASSERT_EQ(Eval(std::string("extends Object;\ndestructor d() {\n  var s;\n  s = \"a,b\";\n"
                               "  $ran = $ran + s.split(\",\").size();\n}\n") +
                   name + " = this;\n"),
              0);
  }
  ASSERT_EQ(Eval("extends Object; $ran = 0; $keepA = null; $keepB = null;"), 0);
  const int32_t before = EvalCache().Counter;
  // The next snippet frees the retired classes first: both destructors run.
  ASSERT_EQ(Eval("extends Object; $after = 1;"), 0);
  EXPECT_EQ(Global("$ran"), "4");
  EXPECT_GT(EvalCache().Counter, before + 1) << "the destructors evaluated snippets";
  EXPECT_EQ(Global("$after"), "1");
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

}  // namespace
}  // namespace belno
