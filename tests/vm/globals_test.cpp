/*
 * Checks global-variable names and their storage. IsGlobalName is compared name by name against
 * Perl running the same pattern, with the names sent as hex lines through a temporary file. The
 * GlobalsTree fixture builds a root with a "usrglobal" list set as GlobalValueList. FindGlobal,
 * SetGlobal and DeclareGlobal work on that tree, and destroying it must reset both root pointers.
 * A native written against the module interface is then registered by path and called on a
 * hand-made stack.
 */
#include "vm/globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "resources/page_loader.h"
#include "resources/resource_list.h"
#include "vm/global_value.h"
#include "vm/native.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// Two lowercase hex digits per byte, high half first: "$a" is bytes 0x24 0x61, giving "2461".
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Perl's verdict on the global-name pattern for each name.
std::vector<bool> PerlMatches(const std::vector<std::string>& names) {
  // Perl turns each hex line back into bytes with pack, so names holding line feeds or other
  // control bytes reach the regex intact. It prints 1 or 0 per line, in input order.
  std::string script =
      "perl -ne 'chomp; my $s = pack(\"H*\", $_); "
      "print(($s =~ /^\\$([\\_A-Za-z0-9]|([\\x80-\\x9f\\xa0-\\xff].))*$/) ? \"1\\n\" : \"0\\n\")'";
  std::string input;
  for (const std::string& n : names) input += Hex(n) + "\n";
  char path[] = "/tmp/belno_globalnames_XXXXXX";
  // mkstemp replaces the X's with a unique suffix and opens the file.
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  // The command runs through the shell and reads the temporary file. Each answer line is a digit
  // and a line feed, so 16 bytes hold it.
  FILE* p = popen((script + " < " + path).c_str(), "r");
  std::vector<bool> out;
  char line[16];
  while (std::fgets(line, sizeof line, p)) out.push_back(line[0] == '1');
  pclose(p);
  std::remove(path);
  return out;
}

TEST(Globals, GlobalNamesFollowThePatternExactly) {
  const std::vector<std::string> names = {
      "",          "$",     "$score", "$_1",  "$A_b9",
      "score",     "$a b",  "$a.b",   "$a-b", "$\x93\xFA\x96\x7B",
      "$\x93",      // a lead byte alone at the end
      "$\x93\n",    // the trail byte is never a line feed
      "$\xB1\xB2",  // half-width katakana pair up as two bytes
      "$\xB1",      // a lone byte of 0xA0 and above needs a companion
      "$x\n",       // "$" also matches before a final line feed
      "$x\n\n",    "\n",    "$\n",    "$x\r", "$\x81\x20",
      "$\x81$",    "$x\0y",
  };
  std::vector<bool> perl = PerlMatches(names);
  // Fewer answers than names means Perl did not run or stopped early.
  ASSERT_EQ(perl.size(), names.size()) << "perl did not answer for every name";
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(IsGlobalName(names[i]), perl[i]) << "name #" << i << " hex " << Hex(names[i]);
  EXPECT_TRUE(IsGlobalName("$score"));
  EXPECT_FALSE(IsGlobalName(""));
}

class GlobalsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = new TResourceList("", "");
    usrglobal_ = new TResourceList("usrglobal", "");
    root_->AddChild(usrglobal_);
    ResourceRoot = root_;
    GlobalValueList = usrglobal_;
  }
  void TearDown() override {
    DestroyResource(root_);
    // Destroying the root resets both ResourceRoot and GlobalValueList, which the checks require.
    EXPECT_EQ(ResourceRoot, nullptr);
    EXPECT_EQ(GlobalValueList, nullptr);
  }
  TResourceList* root_;
  TResourceList* usrglobal_;
};

TEST_F(GlobalsTree, FindGlobalCreatesAGlobalOnFirstUse) {
  // Names that do not match the pattern neither find nor create a global.
  EXPECT_EQ(FindGlobal("score"), nullptr);
  EXPECT_EQ(FindGlobal(""), nullptr);
  TValue* slot = FindGlobal("$score");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->tag, vkUnset);
  // An unset global displays as the variable word followed by its name.
  EXPECT_EQ(ValueToText(slot), SJ("変数") + "$score");
  EXPECT_EQ(FindGlobal("$SCORE"), slot) << "one global, found ignoring case";
  EXPECT_EQ(usrglobal_->Children.size(), 1u);
  TValue five = TValue::Int(5);
  EXPECT_TRUE(SetGlobal("$score", &five));
  EXPECT_EQ(FindGlobal("$score")->i, 5);
  // SetGlobal applies the same name check: it returns false and stores nothing.
  EXPECT_FALSE(SetGlobal("score", &five));
}

TEST_F(GlobalsTree, WithoutTheGlobalListThereAreNoGlobals) {
  GlobalValueList = nullptr;
  EXPECT_EQ(FindGlobal("$x"), nullptr);
  TValue v = TValue::Int(1);
  EXPECT_FALSE(SetGlobal("$x", &v));
}

TEST_F(GlobalsTree, DeclareGlobalNeedsUsrAndMakesItsGlobalList) {
  // usr is missing here, so the call must do nothing.
  DeclareGlobal("$a", true);
  EXPECT_EQ(root_->FindPath("usr.global"), nullptr) << "without usr nothing happens";
  auto* usr = new TResourceList("usr", "");
  root_->AddChild(usr);
  DeclareGlobal("$a", true);
  // A duplicate that differs only in case adds no second child.
  DeclareGlobal("$A", true);  // already there
  TResource* list = root_->FindPath("usr.global");
  ASSERT_NE(list, nullptr);
  auto* globals = dynamic_cast<TResourceList*>(list);
  ASSERT_EQ(globals->Children.size(), 1u);
  auto* g = dynamic_cast<TGlobalValue*>(globals->Children[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Name, "$a");
  EXPECT_EQ(g->InitText, "");
  // false removes the declaration; removing one that was never declared has no effect.
  DeclareGlobal("$a", false);
  EXPECT_TRUE(globals->Children.empty());
  DeclareGlobal("$never", false);
}

// A native as a module would write it: adds its two arguments.
extern "C" void AddNative(TValue* receiver, int32_t argCount, int32_t) {
  // Reaches the runtime only through the module table. With fewer than two arguments it returns
  // and leaves the receiver slot as it was.
  const TModuleInterface& m = ModuleInterface();
  if (argCount < 2) return;
  m.storeInt(m.nativeSelf(receiver),
             ValueToInt(m.nativeArg(receiver, 1)) + ValueToInt(m.nativeArg(receiver, 2)));
}

TEST_F(GlobalsTree, ModuleTableRegistersAndCallsNatives) {
  auto* classes = new TResourceList("classes", "");
  root_->AddChild(classes);
  auto* cls = new TRTTI("Calc", "");
  classes->AddChild(cls);
  cls->AddMethod(new TNativeFunction(cls, InternSymbol("add")));
  const TModuleInterface& m = ModuleInterface();
  // Path and method name both match regardless of case: "classes.calc" finds Calc and "ADD" binds
  // add.
  m.registerNative("classes.calc", "ADD", &AddNative);
  m.registerNative("classes.nothing", "add", &AddNative);  // no such class: nothing
  auto* fn = dynamic_cast<TNativeFunction*>(cls->FindMethod("add"));
  ASSERT_TRUE(fn->Bound());

  // The stack grows downward: receiver first, then the arguments below it.
  TValue stack[3] = {TValue::Int(4), TValue::Int(3), TValue::Null()};
  // stack[2] is the receiver, stack[1] is argument 1 (3) and stack[0] is argument 2 (4), so the
  // call stores 3 + 4 = 7 in the receiver slot.
  TValue* receiver = &stack[2];
  EXPECT_EQ(NativeArg(receiver, 1), &stack[1]);
  EXPECT_EQ(NativeSelf(receiver), receiver);
  fn->Proc(receiver, 2, 0);
  EXPECT_EQ(receiver->i, 7);
  *receiver = TValue::Null();
  fn->Proc(receiver, 1, 0);  // too few arguments: the receiver stays the result
  EXPECT_EQ(receiver->tag, vkNull);
  TValue copy = TValue::Null();
  // assignValue copies the int into the destination.
  m.assignValue(&copy, &stack[0]);
  EXPECT_EQ(copy.i, 4);
}

}  // namespace
}  // namespace belno
