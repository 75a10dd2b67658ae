/*
 * Tests TRTTI class records. They cover method tables (an override takes the inherited entry's
 * index, other additions are appended), constructor and destructor lookup through a cache, native
 * binding, instance layout from member names, and reuse of unreferenced instance blocks. They also
 * cover the refusal to destroy a class while it or a derived class still has an object, alias
 * registration, and the class-file records of methods. Classes come from MakeClass with member
 * names and an optional superclass. Tests destroy subclasses before superclasses, and some install
 * ScriptHooks().runDestructor to watch destructors run.
 */
#include "vm/rtti.h"

#include <gtest/gtest.h>

#include "base/console.h"
#include "platform/text.h"
#include "support/vm_fixture.h"
#include "vm/alias.h"
#include "vm/class_file_stream.h"
#include "vm/compile_class.h"
#include "vm/instances.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::MakeClass;
using testing::VmTest;

// Interning matches names regardless of case, so "F" below gives the same symbol as "f".
int32_t Sym(const char* name) {
  return InternSymbol(name);
}

// Makes a function record for `cls` with that name. It is not yet in any table.
TNormalFunction* Method(TRTTI* cls, const char* name) {
  return new TNormalFunction(cls, Sym(name));
}

using ClassModel = VmTest;

TEST_F(ClassModel, AnOverrideTakesItsSuperclassMethodsPlace) {
  // A baseline for checking that no function records remain afterwards.
  const int32_t functions = FunctionLiveCount();
  TRTTI* base = MakeClass("Base", {});
  base->DefineMethod(Method(base, "f"));
  base->DefineMethod(Method(base, "g"));
  TRTTI* sub = MakeClass("Sub", {}, base);
  TFunction* inheritedF = sub->FindMethod("f");
  EXPECT_EQ(inheritedF->RefCount, 2) << "both tables hold the very same function";
  // "F" is the same symbol as "f", so defining it replaces the inherited f.
  TNormalFunction* override = Method(sub, "F");
  sub->DefineMethod(override);
  // The override takes f's index, and the table keeps its two entries.
  EXPECT_EQ(sub->IndexOfMethod(override), base->MethodIndex(Sym("f")));
  EXPECT_EQ(sub->Methods.size(), 2u);
  EXPECT_EQ(sub->FindMethod("f"), override);
  int32_t hint = -1;
  // A hint of -1 means unknown. The search runs from the end and writes the found index back.
  EXPECT_EQ(sub->FindMethodFromEnd(Sym("f"), hint), override);
  EXPECT_EQ(hint, 0);
  // The replaced entry's reference from the subclass table is dropped, leaving only the base's.
  EXPECT_EQ(inheritedF->RefCount, 1);
  EXPECT_EQ(base->FindMethod("f"), inheritedF);
  DestroyResource(sub);
  DestroyResource(base);
  EXPECT_EQ(FunctionLiveCount(), functions);
}

TEST_F(ClassModel, ANativeWithAnInheritedNameIsAppended) {
  TRTTI* base = MakeClass("Base", {});
  TNormalFunction* draw = Method(base, "draw");
  base->DefineMethod(draw);
  TRTTI* sub = MakeClass("Sub", {}, base);
  auto* native = new TNativeFunction(sub, Sym("draw"));
  // AddMethod appends the native even though its name is inherited. Name lookup still finds the
  // earlier entry at index 0.
  sub->AddMethod(native);
  EXPECT_EQ(sub->FindMethod("draw"), draw);
  EXPECT_EQ(sub->MethodIndex("draw"), 0);
  int32_t hint = 0;  // a hint that holds the name is taken as it is
  EXPECT_EQ(sub->FindMethodFromEnd(Sym("draw"), hint), draw);
  hint = -1;
  // Searching from the end reaches the appended native at index 1 first.
  EXPECT_EQ(sub->FindMethodFromEnd(Sym("draw"), hint), native);
  EXPECT_EQ(hint, 1);
  hint = 1;
  EXPECT_EQ(sub->FindMethodFromEnd(Sym("missingMethod"), hint), nullptr);
  // A miss returns null and resets the hint to -1.
  EXPECT_EQ(hint, -1);
  EXPECT_EQ(sub->MethodAt(5), nullptr);
  EXPECT_EQ(sub->MethodIndex("missingMethod"), -1);
  DestroyResource(sub);
  DestroyResource(base);
}

TEST_F(ClassModel, TheClassesOwnConstructorWins) {
  TRTTI* base = MakeClass("Base", {});
  auto* baseCtor = new TConstructor(base, Sym("constructor"));
  base->DefineMethod(baseCtor);
  TRTTI* sub = MakeClass("Sub", {}, base);
  // With no constructor of its own, the subclass finds the base's.
  EXPECT_EQ(sub->ConstructorMethod(), baseCtor);
  // The cache must not outlive a change of the table.
  auto* subCtor = new TConstructor(sub, Sym("create"));
  sub->AddMethod(subCtor);
  EXPECT_EQ(sub->ConstructorMethod(), subCtor);
  // Adding a constructor replaces the cached one instead of leaving the stale base entry.
  EXPECT_EQ(sub->CachedConstructor, subCtor);
  EXPECT_EQ(sub->DestructorMethod(), nullptr);
  auto* dtor = new TDestructor(sub, Sym("destructor"));
  sub->DefineMethod(dtor);
  EXPECT_EQ(sub->DestructorMethod(), dtor);
  // ReleaseMethods empties the table and drops its references, so the base constructor is back to
  // a single holder.
  sub->ReleaseMethods();
  EXPECT_EQ(sub->ConstructorMethod(), nullptr);
  EXPECT_EQ(sub->DestructorMethod(), nullptr);
  EXPECT_EQ(baseCtor->RefCount, 1);
  DestroyResource(sub);
  DestroyResource(base);
}

TEST_F(ClassModel, RegisteringNatives) {
  TRTTI* cls = MakeClass("Sprite", {});
  auto* native = new TNativeFunction(cls, Sym("native_set"));
  cls->AddMethod(native);
  TNormalFunction* normal = Method(cls, "update");
  cls->AddMethod(normal);

  TValue receiver = TValue::Int(1);
  try {
    // A native with no procedure bound raises ERuntimeError with the message below.
    native->Proc(&receiver, 0, 0);
    FAIL() << "an unbound native ran";
  } catch (const ERuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), SJ("native関数が実装されていません"));
  }
  auto proc = [](TValue* self, int32_t, int32_t) { StoreInt(self, 42); };
  // The registered name matches the native's name regardless of case.
  EXPECT_TRUE(RegisterNative(cls, "NATIVE_SET", proc));
  native->Proc(&receiver, 0, 0);
  EXPECT_EQ(receiver.i, 42);

  // An unknown name, a script method's name and a null class all return false. The first two also
  // raise one message box each.
  EXPECT_FALSE(RegisterNative(cls, "native_nothing", proc));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("クラスSpriteのnative関数native_nothingは未定義です"));
  EXPECT_FALSE(RegisterNative(cls, "update", proc));
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(cls->FindMethod("update"), normal) << "a script method stays as it was";
  EXPECT_FALSE(RegisterNative(nullptr, "x", proc));
  DestroyResource(cls);
}

TEST_F(ClassModel, InstancesAreLaidOutFromTheMemberNames) {
  TRTTI* empty = MakeClass("Empty", {});
  TInstance* e = empty->NewInstance();
  // An instance with no members takes 12 bytes, and each member slot adds 8.
  EXPECT_EQ(empty->InstanceSize, 12);
  EXPECT_EQ(e->refCount, 0);
  EXPECT_EQ(e->Class(), empty);

  TRTTI* base = MakeClass("Base", {"x", "y"});
  // "X" is the inherited x, so Sub adds only z and ends with three members.
  TRTTI* sub = MakeClass("Sub", {"z", "X"}, base);
  EXPECT_EQ(sub->FieldIndex(Sym("x")), 0) << "inherited members keep their slots";
  // Adding an existing name returns its slot instead of a new one.
  EXPECT_EQ(sub->AddField("z"), 2);
  EXPECT_EQ(sub->FieldNames.Count(), 3);
  TInstance* s = sub->NewInstance();
  // 12 + 8 * 3 = 36 bytes.
  EXPECT_EQ(sub->InstanceSize, 12 + 8 * 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s->Fields()[i].tag, vkUnset);
    // An unset slot holds its member's symbol in `i`.
    EXPECT_EQ(s->Fields()[i].i, sub->FieldNames.SymbolAt(i));
  }
  EXPECT_TRUE(sub->InheritsFrom(base));
  EXPECT_TRUE(sub->InheritsFrom(sub));
  EXPECT_FALSE(base->InheritsFrom(sub));
  // InstanceCount counts every instance created. The live count stays 0 because nothing references
  // the instance.
  EXPECT_EQ(sub->InstanceCount, 1);
  EXPECT_EQ(sub->LiveInstanceCount(), 0) << "not referenced yet";

  // A member added after the layout has no slot in the instances.
  sub->AddField("late");
  // The layout was fixed when the first instance was made, so the late member has no slot in s.
  EXPECT_EQ(FieldSlotByName(s, "late"), nullptr);
  EXPECT_NE(FieldSlotByName(s, "z"), nullptr);
  for (TRTTI* c : {empty, sub, base}) {
    c->ForgetObjects();
    DestroyResource(c);
  }
}

TEST_F(ClassModel, AnUncompiledClassMakesNoInstances) {
  auto* cls = new TRTTI("Later", "");
  try {
    cls->NewInstance();
    FAIL();
  } catch (const ERuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              SJ("クラス") + cls->DisplayName() +
                  SJ("はコンパイルが完了していないため、インスタンスを生成できません"));
  }
  // The display name is the name followed by "@" and the record's low address.
  EXPECT_EQ(cls->DisplayName(), "Later@" + std::to_string(LowAddress(cls)));
  EXPECT_TRUE(cls->LiveInstances().empty());
  DestroyResource(cls);
}

// Records each instance whose destructor runs, then frees its string body through the test helper.
struct DestructorLog {
  static inline std::vector<TInstance*> destroyed;
  static void Run(TInstance* inst, TDestructor* d) {
    destroyed.push_back(inst);
    testing::FreeStringBody(inst, d);
  }
};

TEST_F(ClassModel, AReleasedBlockIsReusedAfterItsDestructorRan) {
  ScriptHooks().runDestructor = &DestructorLog::Run;
  DestructorLog::destroyed.clear();
  TRTTI* cls = MakeClass("Bullet", {"tag"});
  cls->AddMethod(new TDestructor(cls, Sym("destructor")));
  TValue a = TValue::Null(), b = TValue::Null();
  StoreObject(&a, cls->NewInstance());
  TInstance* first = ObjectOf(a);
  StoreString(&first->Fields()[0], "payload");
  TInstance* str = ObjectOf(first->Fields()[0]);
  // The field holds the only reference to the string.
  EXPECT_EQ(str->refCount, 1);
  EXPECT_EQ(cls->LiveInstances(), std::vector<TInstance*>{first});

  // The count falls 1 to 0. The block stays with its class and no destructor runs yet.
  StoreNull(&a);  // the last reference: unreferenced, not destroyed
  EXPECT_EQ(first->refCount, 0);
  EXPECT_TRUE(DestructorLog::destroyed.empty());

  // The next NewInstance takes the unreferenced block. Only now does the destructor run, the
  // string drops 1 to 0, and the field returns to unset, with still one block and two creations
  // counted.
  StoreObject(&b, cls->NewInstance());
  EXPECT_EQ(ObjectOf(b), first) << "the block is reused";
  ASSERT_EQ(DestructorLog::destroyed.size(), 1u);
  EXPECT_EQ(DestructorLog::destroyed[0], first);
  EXPECT_EQ(str->refCount, 0) << "the old field was released";
  EXPECT_EQ(first->Fields()[0].tag, vkUnset);
  EXPECT_EQ(cls->InstanceBlocks().size(), 1u);
  EXPECT_EQ(cls->InstanceCount, 2);

  // A live class record refuses to go and stays intact.
  try {
    // b still references an instance, so destruction throws and the class stays compiled with its
    // methods.
    DestroyResource(cls);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), cls->DisplayName() + SJ(":オブジェクトがまだ残っています"));
  }
  EXPECT_TRUE(cls->Compiled);
  EXPECT_EQ(cls->FindMethod("destructor") != nullptr, true);
  StoreNull(&b);
  // Destruction runs the destructor of the block b released, making two entries.
  DestroyResource(cls);  // the unreferenced block is destroyed on the way out
  EXPECT_EQ(DestructorLog::destroyed.size(), 2u);
}

// A derived class's objects run and hold what their superclass defined (here its
// destructor): while one lives the superclass stays, and released ones are destroyed
// before it goes. Freeing it anyway left them running freed code.
TEST_F(ClassModel, AClassStaysWhileObjectsOfADerivedClassLive) {
  ScriptHooks().runDestructor = &DestructorLog::Run;
  DestructorLog::destroyed.clear();
  TRTTI* base = MakeClass("Base", {"_body"});
  base->AddMethod(new TDestructor(base, Sym("destructor")));
  TRTTI* sub = MakeClass("Sub", {}, base);
  TRTTI* leaf = MakeClass("Leaf", {"w"}, sub);
  TValue kept = TValue::Null(), dropped = TValue::Null();
  StoreObject(&kept, leaf->NewInstance());
  StoreObject(&dropped, sub->NewInstance());
  TInstance* released = ObjectOf(dropped);
  StoreNull(&dropped);

  try {
    // Destroying the base checks the objects of every class derived from it. The message names
    // leaf, whose instance is still referenced, while sub's released instance is destroyed during
    // the attempt.
    DestroyResource(base);
    FAIL() << "a class derived from it still has an object";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), leaf->DisplayName() + SJ(":オブジェクトがまだ残っています"));
  }
  EXPECT_TRUE(base->Compiled && sub->Compiled && leaf->Compiled);
  EXPECT_EQ(DestructorLog::destroyed, std::vector<TInstance*>{released})
      << "the released object ran its inherited destructor while it still existed";

  TInstance* last = ObjectOf(kept);
  StoreNull(&kept);
  // With no referenced object left, the base goes and leaf's released instance runs its inherited
  // destructor.
  DestroyResource(base);
  EXPECT_EQ(DestructorLog::destroyed, (std::vector<TInstance*>{released, last}));
  // The derived records stay, uncompiled, none pointing at the freed one.
  EXPECT_FALSE(sub->Compiled);
  EXPECT_FALSE(leaf->Compiled);
  EXPECT_EQ(sub->SuperClass, nullptr);
  EXPECT_EQ(leaf->SuperClass, sub);
  EXPECT_EQ(sub->FindMethod("destructor"), nullptr);
  DestroyResource(leaf);
  DestroyResource(sub);
}

TEST_F(ClassModel, ManyUnreferencedBlocksAreAllReused) {
  TRTTI* cls = MakeClass("Spark", {"v"});
  std::vector<TValue> slots(100, TValue::Null());
  for (TValue& s : slots) StoreObject(&s, cls->NewInstance());
  // Counts that bounce 1 -> 0 -> 1 many times must not grow the bookkeeping without bound.
  TValue extra = TValue::Null();
  for (int round = 0; round < 1000; ++round) {
    // Each round copies the reference out and back again, releasing each copy in turn.
    AssignValue(&extra, &slots[0]);
    StoreNull(&slots[0]);
    AssignValue(&slots[0], &extra);
    StoreNull(&extra);
  }
  for (TValue& s : slots) StoreNull(&s);
  // After all 100 are released, 100 new instances reuse the blocks, so the block count stays at
  // 100.
  for (TValue& s : slots) StoreObject(&s, cls->NewInstance());
  EXPECT_EQ(cls->InstanceBlocks().size(), 100u);
  EXPECT_EQ(cls->LiveInstanceCount(), 100);
  for (TValue& s : slots) StoreNull(&s);
  DestroyResource(cls);
}

TEST_F(ClassModel, DestroyingAnInstanceReleasesItsFields) {
  TRTTI* cls = MakeClass("Holder", {"a", "b", "c"});
  TInstance* h = cls->NewInstance();
  TValue s = TValue::Null();
  StoreString(&s, "kept");
  AssignValue(&h->Fields()[0], &s);
  AssignValue(&h->Fields()[2], &s);
  // s plus the two fields.
  EXPECT_EQ(ObjectOf(s)->refCount, 3);
  DestroyInstance(h);
  // A destroyed instance gets a count of -1, and its fields are set to null.
  EXPECT_EQ(h->refCount, -1);
  EXPECT_EQ(ObjectOf(s)->refCount, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h->Fields()[i].tag, vkNull);

  // A field whose object was over-released stops the releasing with a console line.
  std::vector<std::string> lines;
  ConsoleHooks().lineListener = [&](const std::string& l) { lines.push_back(l); };
  TInstance* h2 = cls->NewInstance();
  // Plain assignment does not count the reference, so field 1 holds the string without owning it.
  h2->Fields()[1] = s;  // stored without counting
  AssignValue(&h2->Fields()[2], &s);
  StoreNull(&s);  // 2 -> 1
  TValue* slot1 = &h2->Fields()[1];
  ValueRelease(slot1);  // the uncounted copy takes the last reference: 1 -> 0
  DestroyInstance(h2);  // field 1 would go negative
  ConsoleHooks().lineListener = nullptr;
  // The console line names the class and the member whose release failed.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Decref failed at Holder.b"), lines.end());
  EXPECT_EQ(h2->refCount, -1);
  DestroyResource(cls);
}

TEST_F(ClassModel, UncompileForgetsEverything) {
  TRTTI* cls = MakeClass("Temp", {"a"});
  cls->AddMethod(Method(cls, "m"));
  // An Info is set so that Uncompile has one to drop.
  cls->Info = new TCompiledInfo;
  cls->NewInstance();
  cls->Uncompile();
  EXPECT_FALSE(cls->Compiled);
  EXPECT_EQ(cls->FieldNames.Count(), 0);
  EXPECT_TRUE(cls->Methods.empty());
  EXPECT_TRUE(cls->InstanceBlocks().empty());
  EXPECT_EQ(cls->Info, nullptr);
  // A layout of -1 makes the next NewInstance compute the size again from the current members.
  EXPECT_EQ(cls->InstanceSize, -1) << "a recompiled class lays its instances out afresh";
  cls->AddField("a");
  cls->AddField("b");
  cls->Compiled = true;
  cls->NewInstance();
  // Two members: 12 + 2 * 8 = 28.
  EXPECT_EQ(cls->InstanceSize, 12 + 16);
  cls->ForgetObjects();
  DestroyResource(cls);
}

TEST_F(ClassModel, AliasesFollowTheRegistrationSwitch) {
  TRTTI* kernel = MakeClass("WindowX", {});
  // MakeClass registers an alias, and alias lookup ignores case.
  EXPECT_TRUE(kernel->Aliased);
  EXPECT_EQ(Aliases().Get("windowx"), kernel);
  TRTTI* again = MakeClass("WINDOWX", {});
  // A name differing only in case counts as taken, so the second class gets no alias.
  EXPECT_FALSE(again->Aliased) << "the name is taken";
  AliasRegistration = false;
  TRTTI* page = MakeClass("PageOnly", {});
  // The switch is turned back on so that classes made later register again.
  AliasRegistration = true;
  EXPECT_EQ(Aliases().Get("PageOnly"), nullptr);
  DestroyResource(again);
  // Destroying the unaliased class leaves the other class's entry in place.
  EXPECT_EQ(Aliases().Get("WindowX"), kernel);
  kernel->Name = "Renamed";  // the entry still goes with the class
  // The alias entry follows the record, not its current name.
  DestroyResource(kernel);
  EXPECT_EQ(Aliases().Get("WindowX"), nullptr);
  DestroyResource(page);
}

TEST_F(ClassModel, WithoutACompilerInitialisationCountsAFailure) {
  auto* cls = new TRTTI("Lonely", "");
  TInitContext ctx;
  // With no compile hook installed, the init step records one failure in the context and marks the
  // class as failed.
  cls->InitStep(ctx);
  EXPECT_EQ(ctx.Failed, 1);
  EXPECT_TRUE(cls->CompileFailed);
  DestroyResource(cls);
}

TEST_F(ClassModel, MethodsWriteAndReadTheirClassFileRecords) {
  TRTTI* cls = MakeClass("Rec", {});
  TNormalFunction* fn = Method(cls, "move");
  fn->ArgNames = {"dx", "dy"};
  fn->LocalNames = {"t"};
  fn->Code = new TCompiledInfo;
  // 0xFFFFFFFF checks that the full word range survives the record.
  fn->Code->Code = {1, 2, 0xFFFFFFFF};
  TClassFileWriter w;
  fn->WriteTo(w);
  TClassFileReader r(w.Bytes());
  // A record starts with its kind name and the function's name. The caller reads both to build the
  // function before ReadFrom reads the rest.
  EXPECT_EQ(r.ReadString(), "TNormalFunction");
  EXPECT_EQ(r.ReadString(), "move");
  TFunction* back = NewFunctionOfKind("TNormalFunction", cls, Sym("move"));
  back->ReadFrom(r, cls);
  EXPECT_TRUE(r.AtEnd());
  auto* nf = static_cast<TNormalFunction*>(back);
  EXPECT_EQ(nf->ArgNames, fn->ArgNames);
  EXPECT_EQ(nf->LocalNames, fn->LocalNames);
  EXPECT_EQ(nf->Code->Code, fn->Code->Code);
  // An unknown kind name gives no function.
  EXPECT_EQ(NewFunctionOfKind("TBogus", cls, 0), nullptr);
  // A record cut short raises instead of reading garbage.
  TClassFileReader cut(w.Bytes().substr(0, w.Bytes().size() - 2));
  cut.ReadString();
  cut.ReadString();
  TFunction* partial = NewFunctionOfKind("TDestructor", cls, Sym("destructor"));
  EXPECT_THROW(partial->ReadFrom(cut, cls), std::runtime_error);
  delete partial;
  delete back;
  delete fn;
  DestroyResource(cls);
}

}  // namespace
}  // namespace belno
