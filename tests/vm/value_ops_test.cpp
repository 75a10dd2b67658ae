/*
 * These tests pin the value layer: display and source texts, int, float and truth conversions for
 * each tag, literals that read back as floats, and host values tied to one lifetime of an arena
 * block. The Objects fixture covers string objects, object identity and reference counts through
 * setters, including the error a second release raises and the slot state it leaves. The symbol
 * tests check case-insensitive interning, including Shift JIS double-byte letters, the reserved
 * ids, and TRapidStringList lookup with a hint. Each object test ends by nulling its values or
 * forgetting its class's objects before DestroyResource.
 */
#include "vm/value_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/text.h"
#include "support/vm_fixture.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::MakeClass;
using testing::VmTest;

// The cases show 15 significant digits of the float's exact value. Fixed notation is used while
// there are at most 15 integer digits and the value is 0.00001 or above; otherwise the exponent
// form is used. -0 prints as "0", and NaN and the infinities have words of their own.
TEST(FloatText, DisplayTexts) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.100000001490116"},
      {3.0f, "3"},
      {-2.5f, "-2.5"},
      {1.5f, "1.5"},
      {2.0f, "2"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f / 3.0f, "0.333333343267441"},
      {16777217.0f, "16777216"},  // the nearest single
      {123456789.0f, "123456792"},
      {1e15f, "999999986991104"},  // 15 integer digits: still fixed
      {1e16f, "1.00000002725642E16"},
      {-1e20f, "-1.00000002004088E20"},
      {1e-4f, "0.0000999999974737875"},
      {1.234e-5f, "0.0000123399995572981"},  // 0.00001 and above: fixed
      {1e-5f, "9.99999974737875E-6"},        // the single is just below 0.00001
      {2.5e-6f, "2.49999993684469E-6"},
      {3.4028234e38f, "3.40282346638529E38"},
      {1e-45f, "1.40129846432482E-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NAN"},
      {std::numeric_limits<float>::infinity(), "INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
  };
  for (const Case& c : cases) {
    TValue v = TValue::Float(c.value);
    EXPECT_EQ(ValueToText(&v), c.text) << "for " << c.value;
  }
}

// Unlike the display text, a literal always stays in fixed notation and gets ".0" when it is
// whole. For example, 1e16f becomes a 17-digit number with ".0", so it reads back as a float.
// Infinity has no literal and gives "".
TEST(FloatText, LiteralsReadBackAsFloats) {
  EXPECT_EQ(FloatToLiteral(2.0f), "2.0");
  EXPECT_EQ(FloatToLiteral(0.0f), "0.0");
  EXPECT_EQ(FloatToLiteral(-2.5f), "-2.5");
  EXPECT_EQ(FloatToLiteral(0.1f), "0.100000001490116");
  EXPECT_EQ(FloatToLiteral(1e16f), "10000000272564200.0");
  EXPECT_EQ(FloatToLiteral(2.5e-6f), "0.00000249999993684469");
  EXPECT_EQ(FloatToLiteral(std::numeric_limits<float>::infinity()), "");
}

// Float to int truncates toward zero (-2.7 gives -2) and saturates outside the int range (3e9
// gives INT32_MAX). Error values convert like null, to 0 and false. None of these values has an
// object or a host.
TEST(ValueOps, ConversionsOfPlainValues) {
  struct Case {
    TValue v;
    int32_t asInt;
    float asFloat;
    bool isTrue;
    const char* text;
  };
  const Case cases[] = {
      {TValue::Null(), 0, 0.0f, false, "null"},
      {TValue::Int(0), 0, 0.0f, false, "0"},
      {TValue::Int(-42), -42, -42.0f, true, "-42"},
      {TValue::Float(-2.7f), -2, -2.7f, true, "-2.70000004768372"},
      {TValue::Float(2.7f), 2, 2.7f, true, "2.70000004768372"},
      {TValue::Float(0.0f), 0, 0.0f, false, "0"},
      {TValue::Float(-0.0f), 0, -0.0f, false, "0"},
      {TValue::Float(3e9f), INT32_MAX, 3e9f, true, "3000000000"},
      {TValue::Float(-3e9f), INT32_MIN, -3e9f, true, "-3000000000"},
      {TValue::Error(7), 0, 0.0f, false, "Error #7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueToInt(&c.v), c.asInt);
    EXPECT_EQ(ValueToFloat(&c.v), c.asFloat);
    EXPECT_EQ(ValueIsTrue(&c.v), c.isTrue);
    EXPECT_EQ(ValueToText(&c.v), c.text);
    EXPECT_EQ(ValueToSource(&c.v), c.text);
    EXPECT_EQ(ValueToObject(&c.v), nullptr);
    EXPECT_EQ(ValueToHost(&c.v), nullptr);
  }
  TValue nan = TValue::Float(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(ValueToInt(&nan), 0);
  // NaN converts to int 0 yet counts as true.
  EXPECT_TRUE(ValueIsTrue(&nan));  // not equal to 0.0
}

// An unset reference displays a fixed prefix followed by the symbol's name, has an empty source
// text and is false.
TEST(ValueOps, UnsetReferencesAndHostValues) {
  TValue unset = TValue::Unset(InternSymbol("score"));
  EXPECT_EQ(ValueToText(&unset), SJ("変数") + "score");
  EXPECT_EQ(ValueToSource(&unset), "");
  EXPECT_FALSE(ValueIsTrue(&unset));

  auto* cell = new TfString("x");  // any arena object can hold a value slot's address
  TValue* slot = reinterpret_cast<TValue*>(LowAlloc(sizeof(TValue)));
  *slot = TValue::Int(5);
  TValue ref = TValue::Ref(slot);
  // A reference displays its target in brackets but counts as false and 0.
  EXPECT_EQ(ValueToText(&ref), "[5]");
  EXPECT_FALSE(ValueIsTrue(&ref));
  EXPECT_EQ(ValueToInt(&ref), 0);
  // A reference to itself prints a bounded text instead of recursing forever.
  *slot = TValue::Ref(slot);
  std::string looped = ValueToText(slot);
  EXPECT_EQ(looped.substr(0, 3), "[[[");
  EXPECT_NE(looped.find("[...]"), std::string::npos);

  // A host value displays its host's class name and is true, yet converts to 0.
  TValue host = TValue::Make(vkHost, LowAddress(cell));
  EXPECT_EQ(ValueToText(&host), "TfString");
  EXPECT_TRUE(ValueIsTrue(&host));
  EXPECT_EQ(ValueToHost(&host), cell);
  EXPECT_EQ(ValueToInt(&host), 0);
  LowFree(slot, sizeof(TValue));
  delete cell;
}

// A freed body's block goes to the next body made; the value kept from the old body must
// not read the new one (a String whose body was freed through another String).
TEST(ValueOps, AHostValueNamesItsObjectOnlyInTheLifeItWasMadeFor) {
  auto* old = new TfString("old");
  const TValue stale = HostValue(old);
  const uint32_t address = LowAddress(old);
  delete old;
  std::vector<TfString*> made;
  TfString* reused = nullptr;
  // At most 1000 strings are made until the arena hands back the freed address. The test needs
  // that reuse to tell the stale value apart from the fresh one.
  while (!reused && made.size() < 1000) {
    made.push_back(new TfString("new"));
    if (LowAddress(made.back()) == address) reused = made.back();
  }
  ASSERT_NE(reused, nullptr) << "the arena never gave the freed block out again";

  EXPECT_EQ(HostOf(stale), nullptr);
  EXPECT_EQ(ValueToHost(&stale), nullptr);
  // The stale value no longer resolves, so its text falls back to the raw address.
  EXPECT_EQ(ValueToText(&stale), "TObject(" + std::to_string(address) + ")");
  const TValue fresh = HostValue(reused);
  EXPECT_EQ(HostOf(fresh), reused);
  // A value forged from the address (TObject) names whatever lives there.
  EXPECT_EQ(HostOf(TValue::Make(vkHost, address)), reused);
  for (TfString* s : made) delete s;
  // Once the body is deleted, even the fresh value stops resolving.
  EXPECT_EQ(HostOf(fresh), nullptr);
}

TEST(ValueOps, SettersStoreAndReturn) {
  TValue v = TValue::Null();
  // Setters return what they stored. StoreHost with nullptr and AssignValue from nullptr both
  // leave the slot null.
  EXPECT_EQ(StoreInt(&v, 9), 9);
  EXPECT_EQ(v.tag, vkInt);
  StoreFloat(&v, 1.5f);
  EXPECT_EQ(v.tag, vkFloat);
  EXPECT_EQ(v.f, 1.5f);
  StoreError(&v, 3);
  EXPECT_EQ(ValueToText(&v), "Error #3");
  StoreNull(&v);
  EXPECT_EQ(v.tag, vkNull);
  StoreHost(&v, nullptr);
  EXPECT_EQ(v.tag, vkNull);
  AssignValue(&v, nullptr);
  EXPECT_EQ(v.tag, vkNull);
}

using Objects = VmTest;

TEST_F(Objects, StringsDisplayAsTheirTextAndCountTheirBodies) {
  // TfStringLiveCount counts live string bodies. Each StoreString adds one body, and the new
  // object starts with one reference, held by v.
  const int32_t bodies = TfStringLiveCount();
  TValue v = TValue::Null();
  StoreString(&v, "say \"hi\"");
  EXPECT_EQ(TfStringLiveCount(), bodies + 1);
  EXPECT_EQ(v.tag, vkObject);
  EXPECT_EQ(ObjectOf(v)->refCount, 1);
  EXPECT_EQ(ValueToText(&v), "say \"hi\"");
  // The inner quotes are left as they are.
  EXPECT_EQ(ValueToSource(&v), "\"say \"hi\"\"");
  // A string is an object: true and 1, whatever its text says.
  StoreString(&v, "0");
  EXPECT_EQ(ValueToInt(&v), 1);
  EXPECT_TRUE(ValueIsTrue(&v));
  // Its float conversion is 0 even though its int is 1.
  EXPECT_EQ(ValueToFloat(&v), 0.0f);
  // A String's text may be stored over the very string it came from.
  StoreString(&v, ValueToText(&v) + "1");
  EXPECT_EQ(ValueToText(&v), "01");
  StoreNull(&v);
}

TEST_F(Objects, OtherObjectsDisplayClassAndIdentity) {
  TRTTI* cls = MakeClass("Ship", {"x", "y"});
  TValue a = TValue::Null(), b = TValue::Null();
  StoreObject(&a, cls->NewInstance());
  StoreObject(&b, cls->NewInstance());
  // Identities differ per object and are positive as int32. They appear in the display text as
  // Class@id and in the source text as objectFromID(id).
  uint32_t idA = ObjectIdentity(ObjectOf(a)), idB = ObjectIdentity(ObjectOf(b));
  EXPECT_NE(idA, idB);
  EXPECT_GT(static_cast<int32_t>(idA), 0) << "identity numbers fit a positive integer";
  EXPECT_EQ(ValueToText(&a), "Ship@" + std::to_string(idA));
  EXPECT_EQ(ValueToSource(&b), "objectFromID(" + std::to_string(idB) + ")");
  EXPECT_EQ(ValueToInt(&a), 1);
  EXPECT_TRUE(ValueIsTrue(&a));
  EXPECT_EQ(ValueToObject(&a), ObjectOf(a));
  // Stable for the object's life: storing it elsewhere does not change it.
  TValue c = TValue::Null();
  AssignValue(&c, &a);
  EXPECT_EQ(ObjectOf(c)->refCount, 2);
  EXPECT_EQ(ValueToText(&c), "Ship@" + std::to_string(idA));
  StoreNull(&a);
  StoreNull(&b);
  StoreNull(&c);
  // ForgetObjects runs before DestroyResource once every value has been nulled.
  cls->ForgetObjects();
  DestroyResource(cls);
}

TEST_F(Objects, AssigningASlotOntoItselfKeepsTheOnlyReference) {
  TValue v = TValue::Null();
  StoreString(&v, "only");
  ASSERT_EQ(ObjectOf(v)->refCount, 1);
  // The count must stay 1 both times. If the old value were released before the new one was taken,
  // the only reference would reach 0 mid-assignment.
  AssignValue(&v, &v);
  EXPECT_EQ(ObjectOf(v)->refCount, 1);
  StoreObject(&v, ObjectOf(v));
  EXPECT_EQ(ObjectOf(v)->refCount, 1);
  EXPECT_EQ(ValueToText(&v), "only");
  StoreNull(&v);
}

// The first release takes the count from 1 to 0. The second throws the string's text followed by
// the negative-count message, and leaves the count at 0 with the text still readable.
TEST_F(Objects, ReleasingTwiceRaisesTheNegativeCountError) {
  TValue v = TValue::Null();
  StoreString(&v, "twice");
  TInstance* inst = ObjectOf(v);
  ValueRelease(&v);
  EXPECT_EQ(inst->refCount, 0);
  try {
    ValueRelease(&v);
    FAIL() << "no error";
  } catch (const ERuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "twice" + SJ(":参照カウントが負になりました"));
  }
  // The block is not taken for a destroyed one: its body is still there to free.
  EXPECT_EQ(inst->refCount, 0);
  EXPECT_EQ(ValueToText(&v), "twice");
}

TEST_F(Objects, SettersReleaseTheOldObject) {
  TValue v = TValue::Null(), keep = TValue::Null();
  StoreString(&v, "a");
  AssignValue(&keep, &v);
  TInstance* a = ObjectOf(v);
  // Counts traced: v and keep hold "a", giving 2; StoreInt on v gives 1; StoreFloat on keep gives
  // 0.
  EXPECT_EQ(a->refCount, 2);
  StoreInt(&v, 1);
  EXPECT_EQ(a->refCount, 1);
  StoreFloat(&keep, 1.0f);
  EXPECT_EQ(a->refCount, 0);
  // A setter on a slot whose release fails leaves the slot as it was.
  TValue stale = TValue::Make(vkObject, LowAddress(a));
  // a's count is already 0, so releasing through stale throws, and the slot keeps its object tag.
  EXPECT_THROW(StoreInt(&stale, 5), ERuntimeError);
  EXPECT_EQ(stale.tag, vkObject);
}

TEST_F(Objects, NewStringObjectIsUnreferencedAndFieldsAreFoundByName) {
  // A string made this way starts with no references. Its body field is a host value found
  // case-insensitively through "_BODY".
  TInstance* s = NewStringObject("body");
  EXPECT_EQ(s->refCount, 0);
  EXPECT_EQ(*StringText(s), "body");
  TValue* body = FieldSlotByName(s, "_BODY");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->tag, vkHost);
  EXPECT_EQ(FieldSlotByName(s, "nothing"), nullptr);
  EXPECT_EQ(FieldSlot(s, InternSymbol("other")), nullptr);

  TRTTI* cls = MakeClass("Point", {"x", "y"});
  TInstance* p = cls->NewInstance();
  TValue seven = TValue::Int(7);
  // "Y" finds field y at index 1, and an unknown name returns false. Storing s into x raises its
  // count to 2: one from sv, one from the field.
  EXPECT_TRUE(SetFieldByName(p, "Y", &seven));
  EXPECT_FALSE(SetFieldByName(p, "z", &seven));
  EXPECT_EQ(p->Fields()[1].i, 7);
  EXPECT_EQ(ValueToText(&p->Fields()[0]), SJ("変数") + "x");
  TValue sv = TValue::Null();
  StoreObject(&sv, s);
  EXPECT_TRUE(SetFieldByName(p, "x", &sv));
  EXPECT_EQ(s->refCount, 2);
  StoreNull(&sv);
  cls->ForgetObjects();  // releases the field's reference
  EXPECT_EQ(s->refCount, 0);
  DestroyResource(cls);
}

// With no StringClass, StoreString throws and v stays null. A string class without a body field
// makes NewStringObject throw without allocating an instance block.
TEST_F(Objects, StringsNeedTheStringClass) {
  TRTTI* saved = StringClass;
  StringClass = nullptr;
  TValue v = TValue::Null();
  EXPECT_THROW(StoreString(&v, "x"), ERuntimeError);
  StringClass = MakeClass("NoBody", {"text"});
  EXPECT_THROW(NewStringObject("x"), ERuntimeError);
  EXPECT_EQ(StringClass->InstanceBlocks().size(), 0u) << "nothing is allocated for a failed string";
  DestroyResource(StringClass);
  StringClass = saved;
  EXPECT_EQ(v.tag, vkNull);
}

// Interning ignores case and keeps the first spelling as the name. FindSymbol returns -1 without
// interning, and ids out of range have an empty name. A new symbol gets the id SymbolCount()-1.
TEST(Symbols, InterningIgnoresLetterCase) {
  int32_t alpha = InternSymbol("AlphaSym");
  EXPECT_EQ(InternSymbol("ALPHASYM"), alpha);
  EXPECT_EQ(InternSymbol("alphasym"), alpha);
  EXPECT_EQ(SymbolName(alpha), "AlphaSym");
  EXPECT_EQ(FindSymbol("aLPHAsYM"), alpha);
  EXPECT_EQ(FindSymbol("never interned anywhere"), -1);
  EXPECT_EQ(SymbolName(-1), "");
  EXPECT_EQ(SymbolName(SymbolCount()), "");
  int32_t next = InternSymbol("BetaSym");
  EXPECT_EQ(next, SymbolCount() - 1) << "ids are given in order of first interning";
}

// The reserved symbols hold ids 0 to 3, spelled as first registered, such as "_errorHook".
TEST(Symbols, ReservedNamesComeFirst) {
  EXPECT_EQ(InternSymbol("_body"), SymBody);
  EXPECT_EQ(InternSymbol("GC_MARK"), SymGcMark);
  EXPECT_EQ(InternSymbol("_generator"), SymGenerator);
  EXPECT_EQ(InternSymbol("_errorhook"), SymErrorHook);
  EXPECT_EQ(SymbolName(0), "_body");
  EXPECT_EQ(SymbolName(3), "_errorHook");
}

TEST(Symbols, DoubleByteCharactersFoldOnlyTheirOwnCase) {
  // "ア" (83 41) and "ヂ" (83 61): their trail bytes differ like "A" and "a".
  EXPECT_NE(InternSymbol("x\x83\x41"), InternSymbol("x\x83\x61"));
  // Full-width, Greek and Cyrillic capitals match their small forms.
  EXPECT_EQ(InternSymbol(SJ("ＡＢＣ")), InternSymbol(SJ("ａｂｃ")));
  EXPECT_EQ(InternSymbol(SJ("Ωμέγα")), InternSymbol(SJ("ωμέγα")));
  EXPECT_EQ(InternSymbol(SJ("ОНЁЯ")), InternSymbol(SJ("онёя")));
  EXPECT_NE(InternSymbol(SJ("日本")), InternSymbol(SJ("日木")));
}

// The list keeps symbols, so NameAt gives the interned spelling "a" even for the "A" that was
// added. Without a usable hint, Find searches from the end and returns the last match, storing its
// index in the hint. A hint that already holds the symbol is returned as it is, and a miss sets
// the hint to -1. Deleting an out-of-range index does nothing.
TEST(RapidStringList, FindUsesTheHintAndSearchesFromTheEnd) {
  TRapidStringList list;
  list.Add("a");
  list.Add("b");
  list.Add("A");  // the same symbol as "a"
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.NameAt(2), "a");
  int32_t a = InternSymbol("a"), b = InternSymbol("b");
  int32_t hint = -1;
  EXPECT_EQ(list.Find(a, hint), 2);  // the last one
  EXPECT_EQ(hint, 2);
  hint = 0;  // a valid hint holding the symbol is taken as it is
  EXPECT_EQ(list.Find(a, hint), 0);
  hint = 0;  // a stale hint
  EXPECT_EQ(list.Find(b, hint), 1);
  EXPECT_EQ(hint, 1);
  hint = 99;
  EXPECT_EQ(list.Find(InternSymbol("zz"), hint), -1);
  EXPECT_EQ(hint, -1);
  list.Delete(1);
  list.Delete(7);  // out of range: nothing
  EXPECT_EQ(list.Count(), 2);
  hint = 1;
  EXPECT_EQ(list.Find(b, hint), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace belno
