// The temporary classes of snippets whose objects outlive their snippet: they are kept
// until the last object goes and then freed, also when freeing them runs a destructor
// that evaluates snippets of its own (which come back to the list being freed).
#include <gtest/gtest.h>

#include "booted_kernel.h"
#include "compiler/eval_cache.h"
#include "resources/resource_list.h"
#include "vm/compile_class.h"
#include "vm/resource.h"
#include "vm/rtti.h"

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

// A class is destroyed with objects released but not destroyed yet: their destructors run
// first, and one that stores its object in a global keeps the class (the object is alive);
// once that reference goes too, the class is destroyed.
TEST_F(SnippetClasses, AClassWhoseDestructorRevivesAnObjectStaysUntilTheObjectGoes) {
  auto* usr = new TResourceList("revivaltest", "");
  ResourceRoot->AddChild(usr);
  auto* cls = new TRTTI("Reviving", "");
  usr->AddChild(cls);
  ASSERT_FALSE(CompileClass(cls, "extends Object;\ndestructor d() {\n  $revived = this;\n}\n"
                                 "function name() {\n  return \"alive\";\n}\n",
                            true));
  ASSERT_EQ(Eval("extends Object; $revived = null; $x = new Reviving(); $x = null;"), 0);
  EXPECT_THROW(DestroyResource(cls), std::exception);
  ASSERT_EQ(Eval("extends Object; $name = $revived.name();"), 0);
  EXPECT_EQ(Global("$name"), "alive");
  ASSERT_EQ(Eval("extends Object; $revived = null;"), 0);
  EXPECT_NO_THROW(DestroyResource(cls));
  DestroyResource(usr);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

}  // namespace
}  // namespace belno
