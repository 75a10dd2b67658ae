/*
 * Exercises each String native through a NativeFrame whose receiver is a new String, on the
 * NativesTest kernel, whose evalSnippet hook builds an Array around the host list in $_1. Byte
 * natives are checked for clamping, for truncation of float positions and for null reading as 0,
 * while the character natives count a two-byte character once. Split is followed along its whole
 * path: the pieces go into a host list, the list goes into $_1, and the snippet wraps it in an
 * Array that is left in $_2 and returned. Other tests cover bad separator patterns, missing or
 * failing snippet hooks, body freeing, and the order in which the natives are listed and bound.
 */
#include "natives/string_natives.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "natives/natives_fixture.h"
#include "platform/text.h"
#include "vm/runtime_error.h"
#include "vm/string_body.h"

namespace belno::natives {
namespace {

using testing::ArrayTexts;
using testing::FindNative;
using testing::Host;
using testing::NativeFrame;
using testing::Str;
using Strings = std::vector<std::string>;

// Unknown names record a failure and yield null.
NativeProc Native(const char* name) {
  return FindNative(StringNatives(), name);
}

class StringNativesTest : public testing::NativesTest {};

TEST_F(StringNativesTest, SubstringCutsBytesWithClamping) {
  struct Case {
    std::vector<TValue> args;
    const char* cut;
  };
  // On "abcdef" a negative start keeps the count: -2 to 3 is five bytes from 0, "abcde". A start
  // past the end, or an end before the start, gives an empty cut.
  const Case cases[] = {
      {{TValue::Int(1), TValue::Int(3)}, "bc"},
      {{TValue::Int(4)}, "ef"},
      {{TValue::Int(-2), TValue::Int(3)}, "abcde"},
      {{TValue::Int(5), TValue::Int(2)}, ""},
      {{TValue::Int(9), TValue::Int(10)}, ""},
      {{TValue::Float(1.9f), TValue::Float(3.7f)}, "bc"},  // positions are truncated
      {{TValue::Int(INT_MIN), TValue::Int(INT_MAX)}, "abcdef"},
      {{TValue::Null(), TValue::Int(2)}, "ab"},  // null reads as 0
  };
  for (const Case& c : cases) {
    NativeFrame f(Str("abcdef"), c.args);
    EXPECT_EQ(ValueToText(f.Call(Native("native_substring"))), c.cut);
  }
}

TEST_F(StringNativesTest, CharacterNativesCountTwoByteCharacters) {
  // Five bytes in all: two two-byte characters, then "a".
  const std::string text = platform::Utf8ToSjis("日本") + "a";
  {
    NativeFrame f(Str(text), {});
    EXPECT_EQ(f.Call(Native("_n_wlength"))->i, 3);
  }
  {
    NativeFrame f(Str(text), {});
    // native_length counts bytes, so the same text measures 5.
    EXPECT_EQ(f.Call(Native("native_length"))->i, 5);
  }
  {
    NativeFrame f(Str(text), {TValue::Int(1), TValue::Int(2)});
    // Characters 1 to 2 are exactly the second two-byte character, both of its bytes.
    EXPECT_EQ(ValueToText(f.Call(Native("_n_wsubstring"))), platform::Utf8ToSjis("本"));
  }
  {
    NativeFrame f(Str(text), {TValue::Int(1)});
    EXPECT_EQ(ValueToText(f.Call(Native("_n_wsubstring"))), platform::Utf8ToSjis("本") + "a");
  }
  {
    NativeFrame f(Str(platform::Utf8ToSjis("ｱｲｳ日")), {});  // half-width katakana: one byte each
    // Three one-byte kana plus one two-byte character.
    EXPECT_EQ(f.Call(Native("_n_wlength"))->i, 4);
  }
}

TEST_F(StringNativesTest, CharAtGivesTheByteOrTheStringItself) {
  const TValue s = Str("a\x93\xFA");
  // The byte comes back as an unsigned int from 0 to 255, so bytes above 0x7F are not negative.
  const int32_t cases[][2] = {{0, 'a'}, {1, 0x93}, {2, 0xFA}};
  for (const auto& c : cases) {
    NativeFrame f(s, {TValue::Int(c[0])});
    TValue* r = f.Call(Native("native_charAt"));
    EXPECT_EQ(r->tag, vkInt);
    EXPECT_EQ(r->i, c[1]) << "byte " << c[0];
  }
  for (int32_t outside : {-1, 3, INT_MAX, INT_MIN}) {
    NativeFrame f(s, {TValue::Int(outside)});
    TValue* r = f.Call(Native("native_charAt"));
    EXPECT_EQ(r->tag, vkObject);
    EXPECT_EQ(r->u, s.u) << "position " << outside << " yields the String itself";
  }
}

TEST_F(StringNativesTest, StrcatAppendsAnyValuesDisplayText) {
  struct Case {
    TValue x;
    const char* text;
  };
  // The float 1.5 appends as "1.5", and null appends as the word "null".
  const Case cases[] = {{TValue::Float(1.5f), "ab1.5"},
                        {TValue::Null(), "abnull"},
                        {TValue::Int(-3), "ab-3"},
                        {Str("cd"), "abcd"}};
  for (const Case& c : cases) {
    NativeFrame f(Str("ab"), {c.x});
    EXPECT_EQ(ValueToText(f.Call(Native("native_strcat"))), c.text);
  }
}

TEST_F(StringNativesTest, InitReplacesTheBodyByOneByte) {
  // Counted before Str makes its body. Str adds one body, and native_init frees it and makes a new
  // one, which leaves one more than here.
  const int32_t bodies = TfStringLiveCount();
  NativeFrame f(Str("old text"), {TValue::Int(65 + 256)});
  TValue* r = f.Call(Native("native_init"));
  EXPECT_EQ(ValueToText(r), "A") << "the low 8 bits";
  EXPECT_EQ(TfStringLiveCount(), bodies + 1) << "the old body is freed, not leaked";
}

TEST_F(StringNativesTest, FreeBodyFreesOnlyTheStringsOwnBodyOnce) {
  TValue s = Str("abc");
  // The body slot is read before any free, so the same host value can be passed back as the
  // argument and the slot can later be seen nulled.
  TValue* bodySlot = FieldSlot(ObjectOf(s), SymBody);
  const TValue body = *bodySlot;
  const int32_t bodies = TfStringLiveCount();
  {
    auto* other = new TfString("other");
    NativeFrame f(s, {Host(other)});  // not this String's body: left alone
    f.Call(Native("_free_body"));
    // The count here includes both this String's body and the other one.
    EXPECT_EQ(TfStringLiveCount(), bodies + 1);
    delete other;
  }
  {
    NativeFrame f(s, {body});
    f.Call(Native("_free_body"));
    // Passing the String's own body frees it, so the count falls one below the start and the slot
    // is nulled.
    EXPECT_EQ(TfStringLiveCount(), bodies - 1);
    EXPECT_EQ(bodySlot->tag, vkNull);
    f.Call(Native("_free_body"));  // as a second destructor run would: nothing left to free
    f.Call(Native("_free_body"), 0);
    EXPECT_EQ(TfStringLiveCount(), bodies - 1);
  }
}

TEST_F(StringNativesTest, TooFewArgumentsLeaveTheReceiver) {
  // Called with no arguments, each of these leaves the receiver String as the result.
  for (const char* name :
       {"native_strcat", "native_substring", "_n_wsubstring", "native_charAt", "native_init"}) {
    NativeFrame f(Str("abc"), {});
    TValue* r = f.Call(Native(name));
    EXPECT_EQ(ValueToText(r), "abc") << name;
  }
}

// A text to split, the arguments that follow it, and the expected texts of the resulting Array.
struct SplitCase {
  std::string text;
  std::vector<TValue> args;
  Strings pieces;
};

TEST_F(StringNativesTest, SplitMakesAnArrayOfStrings) {
  const std::string nichi = platform::Utf8ToSjis("日");
  // With no separator, null or an empty one, the text splits at commas. A limit of 2 gives at most
  // two pieces with the rest kept whole, -1 keeps the empty pieces at the end, and INT_MAX and
  // INT_MIN act as no limit. In "1. .2. x3" the escaped dot and the space match ". " and the x is
  // the any byte, which leaves "2" and "3".
  const SplitCase cases[] = {
      {"abc", {}, {"abc"}},
      {"", {}, {}},
      {"a b", {Str(" ")}, {"a", "b"}},
      {"a,b,,c,,", {}, {"a", "b", "", "c"}},  // empty pieces at the end go
      {"a,b,,c,,", {TValue::Null()}, {"a", "b", "", "c"}},
      {"a,b,,c,,", {Str("")}, {"a", "b", "", "c"}},
      {"a,b,c", {Str(","), TValue::Int(2)}, {"a", "b,c"}},
      {"a,b,,", {Str(","), TValue::Int(-1)}, {"a", "b", "", ""}},
      {"a,b,c", {Str(","), TValue::Int(INT_MAX)}, {"a", "b", "c"}},
      {"a,b,c", {Str(","), TValue::Int(INT_MIN)}, {"a", "b", "c"}},
      {"xa.bya_bz", {Str("a.b")}, {"x", "ya_bz"}},   // the dot is escaped
      {"1. .2.x.3", {Str(". .")}, {"1", "2.x.3"}},   // only the first non-word byte is
      {"1. .2. x3", {Str(". .")}, {"1", "2", "3"}},  // ... the second "." is any byte
      {"a|b|c", {Str("|")}, {"a", "b", "c"}},
      {"a/b", {Str("/")}, {"a", "b"}},
      {"a(b", {Str("(")}, {"a", "b"}},
      {"a1b1c", {TValue::Int(1)}, {"a", "b", "c"}},  // any value's text
      {"x" + nichi + "y", {Str(nichi)}, {"x", "y"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    NativeFrame f(Str(c.text), c.args);
    EXPECT_EQ(ArrayTexts(f.Call(Native("_n_split"))), c.pieces);
  }
  EXPECT_EQ(snippets().back(), "$_2=new Array();$_2._setBody($_1);");
}

TEST_F(StringNativesTest, SplitLeavesTheListInDollar1AndTheArrayInDollar2) {
  NativeFrame f(Str("a,b"), {});
  TValue* r = f.Call(Native("_n_split"));
  TValue* list = FieldSlotByName(ObjectOf(*r), "_x");
  EXPECT_EQ(FindGlobal("$_1")->tag, vkHost);
  EXPECT_EQ(FindGlobal("$_1")->u, list->u);
  EXPECT_EQ(FindGlobal("$_2")->u, r->u);
  // The Array's two references are the $_2 global and the frame's receiver slot holding the
  // result.
  EXPECT_EQ(ObjectOf(*r)->refCount, 2) << "held by $_2 and by the result";
}

TEST_F(StringNativesTest, SeparatorsThatMakeBadPatternsAreRunTimeErrors) {
  // In each separator a special byte after the first non-word byte stays unescaped and makes the
  // pattern invalid. The native throws, and the receiver slot still holds the unsplit String.
  for (const char* separator : {"a.(", "a.b/c", "x+[", "q?("}) {
    SCOPED_TRACE(separator);
    NativeFrame f(Str("some a.( text"), {Str(separator)});
    EXPECT_THROW(f.Call(Native("_n_split")), ERuntimeError);
    EXPECT_EQ(ValueToText(f.Receiver()), "some a.( text");
  }
}

TEST_F(StringNativesTest, SplitWithoutAnArrayMakerIsAnErrorAndLosesNothing) {
  const struct {
    const char* what;
    EvalSnippetProc hook;
  } makers[] = {
      {"no interpreter", nullptr},
      {"a snippet that made no Array", [](const std::string&) { return 0; }},
      {"a snippet that failed",
       [](const std::string&) -> int { throw ERuntimeError("failed in the snippet"); }},
  };
  for (const auto& m : makers) {
    SCOPED_TRACE(m.what);
    ScriptHooks().evalSnippet = m.hook;
    NativeFrame f(Str("a,b,c"), {});
    EXPECT_THROW(f.Call(Native("_n_split")), ERuntimeError);
    // The pieces were released with their list; $_1 names no freed list.
    EXPECT_NE(FindGlobal("$_1")->tag, vkHost);
    // The pieces were freed, so the only live String is the receiver.
    EXPECT_EQ(StringClass->LiveInstanceCount(), 1) << "only the String split";
  }
}

TEST_F(StringNativesTest, AnArrayThatTookTheListKeepsItWhenTheSnippetFailsAfter) {
  // This hook builds the Array, which takes the list from $_1, and only then throws. The list now
  // belongs to the Array, so the pieces stay readable through $_2.
  ScriptHooks().evalSnippet = [](const std::string& source) -> int {
    ArraySnippet(source);
    throw ERuntimeError("failed after making the Array");
  };
  NativeFrame f(Str("a,b"), {});
  EXPECT_THROW(f.Call(Native("_n_split")), ERuntimeError);
  EXPECT_EQ(ArrayTexts(FindGlobal("$_2")), (Strings{"a", "b"}));
  EXPECT_EQ(FindGlobal("$_1")->tag, vkHost);  // freed with the Array, not here
}

TEST_F(StringNativesTest, RegistrationBindsEveryNativeInOrder) {
  const std::vector<std::string> names = {"_free_body",       "native_init",   "native_strcat",
                                          "native_substring", "_n_wsubstring", "native_length",
                                          "_n_wlength",       "native_charAt", "_n_split"};
  ASSERT_EQ(StringNatives().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(StringNatives()[i].name, names[i]);
  for (size_t i = 0; i + 1 < names.size(); ++i)  // the last one stays undeclared
    StringClass->AddMethod(new TNativeFunction(StringClass, InternSymbol(names[i])));
  // Registration binds each declared native's method to its proc in the table, and reports the
  // undeclared _n_split once in boxes.
  RegisterStringNatives();
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    auto* fn = dynamic_cast<TNativeFunction*>(StringClass->FindMethod(names[i]));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->Proc, StringNatives()[i].proc) << names[i];
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], platform::Utf8ToSjis("クラスStringのnative関数_n_splitは未定義です"));
}

}  // namespace
}  // namespace belno::natives
