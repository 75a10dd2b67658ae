/*
 * Exercises the resource tree built by the fixture: case-insensitive path lookup, creation of $
 * globals, path helpers, unique sibling names, multi-pass initialisation through the compile hook,
 * removal, iteration and visiting, and the reference counts of script wrappers and global values.
 * The fixture installs its tree as ResourceRoot and GlobalValueList and sends every evaluated
 * snippet into a static list, so tests can check exactly which script text the tree asked to run.
 * The fixture resets only the snippet hook, so a test that replaces the compile or console hook
 * clears it itself before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/console.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "resources/unique_name.h"
#include "support/vm_fixture.h"
#include "vm/alias.h"
#include "vm/compile_class.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"

namespace belno {
namespace {

using testing::MakeClass;

// A kernel-like tree: root { usrglobal, classes { lang { Object } }, usr }.
class Tree : public testing::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    root = new TResourceList("", "");
    usrglobal = new TResourceList("usrglobal", "");
    classes = new TResourceList("classes", "");
    lang = new TResourceList("lang", "");
    usr = new TResourceList("usr", "");
    root->AddChild(usrglobal);
    root->AddChild(classes);
    classes->AddChild(lang);
    root->AddChild(usr);
    // Lookups that create $ globals and other code that reaches the tree through these globals see
    // this tree; the dollar test shows new globals landing under usrglobal.
    ResourceRoot = root;
    GlobalValueList = usrglobal;
    // The list is static and outlives each test, so it must be emptied here or snippets from an
    // earlier test would leak into the next test's expectations.
    snippets.clear();
    ScriptHooks().evalSnippet = &RecordSnippet;
  }
  void TearDown() override {
    ScriptHooks().evalSnippet = nullptr;
    DestroyResource(root);
    // Destroying the root must also clear the global that points at it, so no later code is left
    // holding a freed tree.
    EXPECT_EQ(ResourceRoot, nullptr);
    VmTest::TearDown();
  }
  static int RecordSnippet(const std::string& text) {
    snippets.push_back(text);
    return 0;
  }
  // Static so that the plain function RecordSnippet and captureless lambdas, which is all the hook
  // accepts, can reach it.
  static inline std::vector<std::string> snippets;

  TResourceList *root, *usrglobal, *classes, *lang, *usr;
};

TEST_F(Tree, FindPathWalksNamesIgnoringCase) {
  TRTTI* object = MakeClass("ObjectT", {});
  lang->AddChild(object);
  EXPECT_EQ(root->FindPath("classes.lang.ObjectT"), object);
  EXPECT_EQ(root->FindPath("CLASSES.Lang.objectt"), object);
  // An empty path yields the node it is asked on, and a trailing dot adds nothing, so "classes."
  // stops at classes.
  EXPECT_EQ(root->FindPath(""), root);
  EXPECT_EQ(lang->FindPath(""), lang);
  EXPECT_EQ(root->FindPath("classes.nothing.ObjectT"), nullptr);
  EXPECT_EQ(root->FindPath("nothing"), nullptr);
  EXPECT_EQ(root->FindPath("classes."), classes);
  // Short class names resolve at the root only.
  EXPECT_EQ(root->FindPath("objectt"), object);
  EXPECT_EQ(classes->FindPath("objectt"), nullptr);
  // Letters in double-byte names are not folded.
  auto* jp = new TResourceList("x\x83\x41", "");
  usr->AddChild(jp);
  // The name matches when only the first letter changes case, but a change to the trailing byte
  // does not match.
  EXPECT_EQ(usr->FindChild("x\x83\x61"), nullptr);
  EXPECT_EQ(usr->FindChild("X\x83\x41"), jp);
}

TEST_F(Tree, DollarNamesAreCreatedOnceAtTheRoot) {
  TResource* g = root->FindPath("$lives");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(root->FindPath("$LIVES"), g);
  // The upper-case lookup found the same global rather than making a second one, so usrglobal
  // holds just one child.
  EXPECT_EQ(usrglobal->Children.size(), 1u);
  EXPECT_EQ(g->Parent, usrglobal);
  EXPECT_EQ(usr->FindPath("$other"), nullptr) << "only the root creates globals";
  // Names that markup could not carry are kept exactly.
  TResource* odd = root->FindPath("$a\"b%41");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->Name, "$a\"b%41");
  EXPECT_EQ(root->FindPath("$a\"b%41"), odd);
  // Two globals in all: $lives and the odd name, with the repeated lookup creating nothing.
  EXPECT_EQ(usrglobal->Children.size(), 2u);
}

TEST_F(Tree, PathHelpers) {
  EXPECT_EQ(ParentPath("project.pages.title"), "project.pages");
  EXPECT_EQ(ParentPath("usr"), "");
  EXPECT_EQ(LastComponent("project.pages.title"), "title");
  EXPECT_EQ(LastComponent("usr"), "usr");
  EXPECT_EQ(LastComponent(""), "");
  TRTTI* cls = MakeClass("Obj", {});
  lang->AddChild(cls);
  EXPECT_EQ(FullPath(cls), "classes.lang.Obj");
  EXPECT_EQ(FullPath(root), "");
  auto* loose = new TResourceList("loose", "");
  // A resource with no parent has a full path of its own name alone.
  EXPECT_EQ(FullPath(loose), "loose");
  // Never added to the tree, so the root's destruction in TearDown would not reach it.
  DestroyResource(loose);
}

TEST_F(Tree, ListPathsWritesRootThenEveryPath) {
  lang->AddChild(MakeClass("Obj", {}));
  TStringList lines;
  // The root is written as "<root>" and the rest depth first, which is why classes.lang.Obj comes
  // before usr.
  root->ListPaths(lines, "");
  const TStringList expected = {"<root>",       "usrglobal",        "classes",
                                "classes.lang", "classes.lang.Obj", "usr"};
  EXPECT_EQ(lines, expected);
}

TEST_F(Tree, MakeUniqueNameCountsOnFromTheLargestNumber) {
  auto* pages = new TResourceList("pages", "");
  usr->AddChild(pages);
  pages->AddChild(new TResourceList("page", ""));
  pages->AddChild(new TResourceList("page_3", ""));
  // The next number is one above the largest suffix among siblings with the same base: page and
  // page_3 give page_4.
  EXPECT_EQ(MakeUniqueName(pages, "page"), "page_4");
  // Matching ignores case, but the result keeps the caller's spelling.
  EXPECT_EQ(MakeUniqueName(pages, "PAGE_3"), "PAGE_4");
  EXPECT_EQ(MakeUniqueName(pages, "title"), "title");
  auto* other = new TResourceList("other", "");
  usr->AddChild(other);
  other->AddChild(new TResourceList("page_2", ""));
  EXPECT_EQ(MakeUniqueName(other, "page_2"), "page_3");
  other->AddChild(new TResourceList("page_99999999999999999999999", ""));
  // The suffix exceeds 64-bit range (about 1.8e19), so the increment is done on the digits,
  // carrying 99999999999999999999999 into 100000000000000000000000.
  EXPECT_EQ(MakeUniqueName(other, "page_2"), "page_100000000000000000000000");
}

TEST_F(Tree, TwoClassesWaitingForEachOtherAreACircularReference) {
  // A compiler that leaves both classes pending: each waits for the other.
  CompileClassHooks().compile = [](TRTTI*, const std::string&, bool) { return false; };
  lang->AddChild(new TRTTI("A", ""));
  lang->AddChild(new TRTTI("B", ""));
  try {
    root->Initialize();
    FAIL() << "no error";
  } catch (const EResourceError& e) {
    EXPECT_EQ(std::string(e.what()), SJ("循環参照があります"));
  }
  CompileClassHooks().compile = nullptr;
}

TEST_F(Tree, InitialisationRunsPassesUntilNothingIsPending) {
  // The superclass compiles in the first pass; the subclass waits one pass for it.
  static int compilations;
  // Static so the captureless hook can count; reset because a static local keeps its value between
  // runs.
  compilations = 0;
  CompileClassHooks().compile = [](TRTTI* cls, const std::string&, bool) {
    ++compilations;
    // Trace: pass one compiles Sub (added first), finds Base uncompiled and leaves Sub pending;
    // Base then compiles. Pass two compiles Sub. That makes three calls, and Base is not compiled
    // again.
    if (cls->Name == "Sub" && !cls->SuperClass) {
      cls->SuperClass = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("classes.lang.Base"));
      if (!cls->SuperClass->Compiled) return false;
    }
    cls->Compiled = true;
    // The hook returns false in this test and in the circular one, yet only the circular one
    // throws, so pending is judged by the Compiled flag.
    return false;
  };
  lang->AddChild(new TRTTI("Sub", ""));
  lang->AddChild(new TRTTI("Base", ""));
  auto* score = new TGlobalValue("$score", "", "5");
  usr->AddChild(score);
  usr->AddChild(new TGlobalValue("$empty", "", ""));
  EXPECT_TRUE(root->Initialize());
  EXPECT_EQ(compilations, 3);
  // The initial value is assigned in every pass.
  const std::vector<std::string> expected = {"$score=5;", "$score=5;"};
  EXPECT_EQ(snippets, expected);
  CompileClassHooks().compile = nullptr;
}

TEST_F(Tree, AFailedClassFailsTheInitialisation) {
  std::vector<std::string> lines;
  ConsoleHooks().lineListener = [&](const std::string& l) { lines.push_back(l); };
  // With no compile hook installed, compiling the class fails.
  lang->AddChild(new TRTTI("Broken", ""));  // no compiler: fails
  try {
    root->Initialize();
    FAIL();
  } catch (const EResourceError& e) {
    EXPECT_EQ(std::string(e.what()), SJ("初期化に失敗しました"));
  }
  ConsoleHooks().lineListener = nullptr;
  // The failure is also written to the console, where the listener caught it before being removed.
  EXPECT_NE(std::find(lines.begin(), lines.end(), SJ("初期化に失敗しました")), lines.end());
}

TEST_F(Tree, AMissingClassSourceIsReportedAndCountsAsFailed) {
  lang->AddChild(new TRTTI("Gone", "\\nonexistent\\dir\\Gone.belno"));
  EXPECT_THROW(root->Initialize(), EResourceError);
  ASSERT_EQ(boxes.size(), 1u);
  // The backslashes of the stored path are shown as slashes in the one reported message.
  EXPECT_EQ(boxes[0], "/nonexistent/dir/Gone.belno" + SJ("が見つかりません"));
}

TEST_F(Tree, RemovingAndIterating) {
  auto* a = new TResourceList("a", "");
  auto* b = new TResourceList("b", "");
  auto* c = new TResourceList("c", "");
  usr->AddChild(a);
  usr->AddChild(b);
  usr->AddChild(c);
  // Removing a resource that is not a child changes nothing, so lang keeps its parent.
  usr->RemoveChild(lang);  // not a child: nothing
  EXPECT_EQ(lang->Parent, classes);
  auto it = usr->CreateIterator();
  std::vector<std::string> seen;
  while (it->HasNext()) {
    TResource* r = it->Next();
    seen.push_back(r->Name);
    // Removing through the iterator drops b from the list without skipping c, which is still
    // visited.
    if (r == b) it->Remove();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(usr->Children.size(), 2u);
  EXPECT_EQ(usr->Children[1], c);
  EXPECT_EQ(root->CreateIterator()->Next(), usrglobal);
  EXPECT_EQ(a->CreateIterator()->Next(), nullptr);
  // A class is not a list and gives no iterator, while an empty list gives one whose Next yields
  // null.
  EXPECT_EQ(MakeClass("Leaf", {})->CreateIterator(), nullptr) << "only lists iterate";
  // Moving a resource to another list takes it out of the first.
  a->AddChild(c);
  EXPECT_EQ(usr->Children.size(), 1u);
  EXPECT_EQ(c->Parent, a);
  // The Leaf class was never put in the tree, so it is fetched through its alias and destroyed
  // here.
  DestroyResource(Aliases().Get("Leaf"));
}

TEST_F(Tree, VisitorsSeeEveryResourceInTreeOrder) {
  lang->AddChild(MakeClass("Obj", {}));
  struct Names : TResourceIterator {
    std::vector<std::string> names;
    void Visit(TResource* r) override { names.push_back(r->Name); }
  } visitor;
  classes->Accept(visitor);
  // Accept visits the node it is called on first, then its descendants depth first.
  EXPECT_EQ(visitor.names, (std::vector<std::string>{"classes", "lang", "Obj"}));
}

TEST_F(Tree, ScriptObjectsAreMadeOnceAndToldWhenTheirResourceGoes) {
  // The interpreter's part, played here: the wrapper is an object of a class.
  static TRTTI* wrapperClass;
  wrapperClass = MakeClass("BuiltInResource", {"res"});
  lang->AddChild(wrapperClass);
  ScriptHooks().evalSnippet = [](const std::string& text) {
    snippets.push_back(text);
    // Only the wrapper-making snippet gets this treatment: the instance takes $_1 into its first
    // field and goes into $_2, and the local reference is dropped so only the resource and $_2
    // hold it.
    if (text == "$_2=new BuiltInResource($_1);") {
      TInstance* w = wrapperClass->NewInstance();
      TValue v = TValue::Null();
      StoreObject(&v, w);
      AssignValue(&w->Fields()[0], FindGlobal("$_1"));
      SetGlobal("$_2", &v);
      StoreNull(&v);
    }
    return 0;
  };
  auto* page = new TResourceList("page", "");
  usr->AddChild(page);
  TValue* wrapper = page->ScriptObject();
  ASSERT_EQ(wrapper->tag, vkObject);
  EXPECT_EQ(ObjectOf(*wrapper)->Fields()[0].tag, vkHost);
  EXPECT_EQ(HostOf(ObjectOf(*wrapper)->Fields()[0]), page);
  EXPECT_EQ(ObjectOf(*wrapper)->refCount, 2);  // the resource and $_2
  // The wrapper is made once: a second request returns the same value and runs no new snippet.
  EXPECT_EQ(page->ScriptObject(), wrapper);
  EXPECT_EQ(snippets.size(), 1u);
  TInstance* w = ObjectOf(*wrapper);
  usr->RemoveChild(page);
  EXPECT_EQ(snippets.back(), "$_1.onDestroy();");
  // Removing the resource hands its reference to $_1 for the onDestroy call, so the count stays at
  // two.
  EXPECT_EQ(w->refCount, 2) << "the wrapper now lives in $_1 and $_2";
  StoreNull(FindGlobal("$_1"));
  StoreNull(FindGlobal("$_2"));
  wrapperClass->ForgetObjects();
}

TEST_F(Tree, AWrapperThatCannotBeMadeIsNotTakenFromAnEarlierRun) {
  TValue old = TValue::Null();
  StoreString(&old, "someone else's wrapper");
  SetGlobal("$_2", &old);
  StoreNull(&old);
  auto* page = new TResourceList("page", "");
  usr->AddChild(page);
  TValue* wrapper = page->ScriptObject();  // the snippet makes nothing
  // The stale string left in $_2 is not taken as the wrapper when the snippet makes nothing.
  EXPECT_EQ(wrapper->tag, vkNull);
}

TEST_F(Tree, ForgettingObjectsDropsReferencesWithoutReleasing) {
  TValue s = TValue::Null();
  StoreString(&s, "held");
  auto* g = new TGlobalValue("$held", "", "");
  usr->AddChild(g);
  AssignValue(&g->Value, &s);
  AssignValue(&usr->ObjectValue, &s);
  // Three holders: s, the global's value and the list's object value.
  EXPECT_EQ(ObjectOf(s)->refCount, 3);
  root->ForgetObjects();
  EXPECT_EQ(g->Value.tag, vkNull);
  EXPECT_EQ(usr->ObjectValue.tag, vkNull);
  EXPECT_EQ(ObjectOf(s)->refCount, 3) << "nothing is released";
  // ForgetObjects left the count at three, so it is set back to one by hand for StoreNull to free
  // the string.
  ObjectOf(s)->refCount = 1;
  StoreNull(&s);
}

TEST_F(Tree, DestroyingAGlobalReleasesItsValue) {
  TValue s = TValue::Null();
  StoreString(&s, "kept");
  auto* g = new TGlobalValue("$g", "", "");
  usr->AddChild(g);
  AssignValue(&g->Value, &s);
  EXPECT_EQ(ObjectOf(s)->refCount, 2);
  usr->RemoveChild(g);
  // Destroying the removed global released its hold, leaving only s.
  EXPECT_EQ(ObjectOf(s)->refCount, 1);
  StoreNull(&s);
}

TEST_F(Tree, AListWithALiveClassStaysIntact) {
  TRTTI* cls = MakeClass("Alive", {});
  auto* kept = new TResourceList("kept", "");
  lang->AddChild(cls);
  lang->AddChild(kept);
  TValue v = TValue::Null();
  StoreObject(&v, cls->NewInstance());
  // A live instance of a class in lang makes the removal throw, and nothing in lang is removed:
  // the class and its sibling list are both still found.
  EXPECT_THROW(classes->RemoveChild(lang), EResourceError);
  EXPECT_EQ(root->FindPath("classes.lang.Alive"), cls);
  EXPECT_EQ(root->FindPath("classes.lang.kept"), kept);
  StoreNull(&v);
}

}  // namespace
}  // namespace belno
