// The code the generators write for statements, expressions and member chains.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "platform/text.h"
#include "vm/class_file_stream.h"
#include "vm/globals.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::Generated;
using testing::Listing;
using testing::Unfused;
using Lines = std::vector<std::string>;

// The generated code with addresses (jump targets can be checked against them).
Lines GeneratedListing(const TCompiledInfo* info) {
  // Unfused gives the words as written before the peephole pass. PrintCode prefixes each line with
  // its byte address, so a jump's target is its own address plus its offset.
  Lines lines;
  std::vector<uint32_t> code = Unfused(*info);
  PrintCode(code.data(), code.size(), lines);
  return lines;
}

// "C0", "C1", ...: a class name per table row.
std::string ClassName(const char* prefix, ptrdiff_t row) {
  // Each row of a table compiles into its own class, named from the prefix and the row's index:
  // C0, C1 and so on.
  std::string name(prefix);
  name += std::to_string(row);
  return name;
}

using CodeGen = testing::CompilerTest;

TEST_F(CodeGen, TheTwoWorkedExamplesCompileExactly) {
  // In m, x is local 0 and y is parameter 0. The Pop discards the assignment's value, and the
  // method closes with PushThis, Ret. In the main code, a is member 0, b is looked up by name and
  // c is called by name with one argument.
  TRTTI* c = Compile("Ex", "function m(y) { var x; x = y + 1; }\na.b.c(2);\n");
  EXPECT_EQ(MethodCode(c, "m"), (Lines{"LocalValPtr 0", "ArgValPtr 0", "Deref", "Push 1", "Add",
                                       "Subst", "Pop", "PushThis", "Ret"}));
  EXPECT_EQ(Generated(c->Info), (Lines{"PushThis", "SMemberValPtr 0", "Deref", "DMemberValPtr b",
                                       "Deref", "Push 2", "DCall 1,c", "Pop", "Push 0"}));
  // After the peephole pass the same words hold the fused forms.
  const std::string b = std::to_string(InternSymbol("b"));
  // Fusing moves no words: PushThis, SMemberValPtr and Deref still fill 16 bytes, so the next
  // instruction is at 0x10. The DCall is four words, running from 0x2C to 0x3C.
  EXPECT_EQ(Listing(c->Info),
            (Lines{"00000000:PushThis_SMemberValPtr 0", "00000010:DMemberValPtr_Deref " + b,
                   "00000020:Push 2", "0000002C:DCall 1,c", "0000003C:Pop", "00000040:Push 0"}));
  EXPECT_EQ(c->Info->Code.back(), uint32_t(Op_Halt));
  EXPECT_TRUE(c->Compiled);
  EXPECT_FALSE(c->CompileFailed);
}

TEST_F(CodeGen, ChainedOrAndAndJumpToOneSharedEnd) {
  TRTTI* c = Compile("Logic",
                     "function o() { var a, b, c; a || b || c; }\n"
                     "function n() { var a, b, c; a && b && c; }\n"
                     "function p() { var a, b; a || b; }\n");
  const Lines prefix = {"00000000:LocalValPtr 0", "00000008:Deref"};
  // Both jumps target the one Pop: 0x0C + 0x28 = 0x34 and 0x20 + 0x14 = 0x34. The last operand is
  // never jumped over.
  EXPECT_EQ(GeneratedListing(Method(c, "o")->Code),
            (Lines{"00000000:LocalValPtr 0", "00000008:Deref", "0000000C:Jump_Or40",
                   "00000014:LocalValPtr 1", "0000001C:Deref", "00000020:Jump_Or20",
                   "00000028:LocalValPtr 2", "00000030:Deref", "00000034:Pop", "00000038:PushThis",
                   "0000003C:Ret"}));
  EXPECT_EQ(GeneratedListing(Method(c, "n")->Code),
            (Lines{"00000000:LocalValPtr 0", "00000008:Deref", "0000000C:Jump_And40",
                   "00000014:LocalValPtr 1", "0000001C:Deref", "00000020:Jump_And20",
                   "00000028:LocalValPtr 2", "00000030:Deref", "00000034:Pop", "00000038:PushThis",
                   "0000003C:Ret"}));
  // With two operands there is a single jump, and 20 bytes skip the LocalValPtr, the Deref and the
  // Jump's own 8 bytes.
  EXPECT_EQ(MethodCode(c, "p"), (Lines{"LocalValPtr 0", "Deref", "Jump_Or20", "LocalValPtr 1",
                                       "Deref", "Pop", "PushThis", "Ret"}));
}

TEST_F(CodeGen, StringLiteralsArePaddedAndDecoded) {
  TRTTI* c = Compile("Str", "a = \"\";\nb = \"abc\";\nc = \"abcd\";\n");
  // Each statement's PushString begins after PushThis and the two-word SMemberValPtr, at word 3.
  // Each earlier statement adds 3 or 4 words plus Subst and Pop, which puts the later PushStrings
  // at words 11 and 19.
  std::vector<uint32_t> code = Unfused(*c->Info);
  // Each statement: PushThis, SMemberValPtr n, PushString..., Subst, Pop.
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 3, code.begin() + 6),
            (std::vector<uint32_t>{Op_PushString, 4, 0}));
  // The length word counts the padded bytes. "" and "abc" each fit one little-endian word with a
  // zero left over, while "abcd" needs a second, all-zero word to keep its terminator.
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 11, code.begin() + 14),
            (std::vector<uint32_t>{Op_PushString, 4, 'a' | 'b' << 8 | 'c' << 16}));
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 19, code.begin() + 23),
            (std::vector<uint32_t>{Op_PushString, 8, 'a' | 'b' << 8 | 'c' << 16 | 'd' << 24, 0}));

  // An unknown escape such as \q yields the letter itself, and the known ones give control
  // characters, a backslash or a quote.
  struct Case {
    std::string literal, bytes;
  } cases[] = {
      {R"("a\qb")", "aqb"},
      {R"("\n\r\t\\\"")", "\n\r\t\\\""},
      {"\"\x95\\\"", "\x95\\"},          // the trail byte of a double-byte character
      {"\"\x95\\n\"", "\x95\\n"},        // ... is never an escape
      {"\"\xB1\\n\"", "\xB1\n"},         // a half-width character is one byte
      {"\"x\\\x95\x40\"", "x\x95\x40"},  // an escaped lead byte stands for itself
  };
  for (const Case& k : cases) {
    TRTTI* s = Compile(ClassName("S", &k - cases), "x = " + k.literal + ";");
    // Generated's index 2 is the PushString, after PushThis and SMemberValPtr.
    EXPECT_EQ(Generated(s->Info)[2], "PushString " + k.bytes) << k.literal;
  }
}

TEST_F(CodeGen, StatementsAndTheirJumps) {
  struct Case {
    const char* source;
    Lines code;
  } cases[] = {
      {"if (x) y = 1;",
       {"PushThis", "SMemberValPtr 0", "Deref", "JumpZero48", "PushThis", "SMemberValPtr 1",
        "Push 1", "Subst", "Pop", "Jump8", "Push 0"}},
      {"if (x) y = 1; else y = 2;",
       {"PushThis", "SMemberValPtr 0", "Deref", "JumpZero48", "PushThis", "SMemberValPtr 1",
        "Push 1", "Subst", "Pop", "Jump40", "PushThis", "SMemberValPtr 1", "Push 2", "Subst", "Pop",
        "Push 0"}},
      {"while (x) x--;",
       {"PushThis", "SMemberValPtr 0", "Deref", "JumpZero48", "PushThis", "SMemberValPtr 0",
        "Push 1", "SubSubst", "Pop", "Jump-56", "Push 0"}},
      {"while (1) { break; }", {"Push 1", "JumpZero24", "Jump16", "Jump-28", "Push 0"}},
      {"break; x = 1;", {"PushThis", "SMemberValPtr 0", "Push 1", "Subst", "Pop", "Push 0"}},
      {"for (i = 0; i < 3; i++) s += i;", {"PushThis",
                                           "SMemberValPtr 0",
                                           "Push 0",
                                           "Subst",
                                           "Pop",
                                           "PushThis",
                                           "SMemberValPtr 0",
                                           "Deref",
                                           "Push 3",
                                           "LT",
                                           "JumpZero84",
                                           "PushThis",
                                           "SMemberValPtr 1",
                                           "PushThis",
                                           "SMemberValPtr 0",
                                           "Deref",
                                           "AddSubst",
                                           "Pop",
                                           "PushThis",
                                           "SMemberValPtr 0",
                                           "Push 1",
                                           "AddSubst",
                                           "Pop",
                                           "Jump-108",
                                           "Push 0"}},
      {"for (e in list) { if (e) break; }",
       {"PushThis", "SMemberValPtr 0", "PushThis", "SMemberValPtr 1", "Deref", "InitForin",
        "DoForin56", "PushThis", "SMemberValPtr 0", "Deref", "JumpZero24", "Jump24", "Jump8",
        "Jump-48", "ClearForin", "Push 0"}},
      {"while (a) { while (b) break; break; }",
       {"PushThis", "SMemberValPtr 0", "Deref", "JumpZero64", "PushThis", "SMemberValPtr 1",
        "Deref", "JumpZero24", "Jump16", "Jump-32", "Jump16", "Jump-72", "Push 0"}},
      {"{ x = 1; { y = 2; } }",
       {"PushThis", "SMemberValPtr 0", "Push 1", "Subst", "Pop", "PushThis", "SMemberValPtr 1",
        "Push 2", "Subst", "Pop", "Push 0"}},
  };
  for (const Case& k : cases) {
    TRTTI* c = Compile(ClassName("C", &k - cases), k.source);
    EXPECT_EQ(Generated(c->Info), k.code) << k.source;
  }
}

TEST_F(CodeGen, ReturnsAndMethodEnds) {
  TRTTI* c = Compile("Ret",
                     "function f() { return; }\n"
                     "function g() { return 5; }\n"
                     "function h() { }\n");
  // A return with no value returns this. The closing PushThis, Ret follows even after a return,
  // and the MethodCode listing leaves out the Op_Halt that still ends the words.
  EXPECT_EQ(MethodCode(c, "f"), (Lines{"PushThis", "Ret", "PushThis", "Ret"}));
  EXPECT_EQ(MethodCode(c, "g"), (Lines{"Push 5", "Ret", "PushThis", "Ret"}));
  EXPECT_EQ(MethodCode(c, "h"), (Lines{"PushThis", "Ret"}));
  EXPECT_EQ(Method(c, "h")->Code->Code.back(), uint32_t(Op_Halt));
}

TEST_F(CodeGen, OperatorsAndConstants) {
  struct Case {
    const char* expr;
    // Precedence decides the operand order. A leading zero still reads as decimal 7. The
    // constructor call pushes a 0 before its arguments and gives the count beside the class name.
    Lines code;  // after "PushThis", "SMemberValPtr 0" of the target r
  } cases[] = {
      {"1 + 2 * 3 - 4", {"Push 1", "Push 2", "Push 3", "Mul", "Add", "Push 4", "Sub"}},
      {"8 / 2 % 3", {"Push 8", "Push 2", "Div", "Push 3", "Mod"}},
      {"1 < 2 == 0", {"Push 1", "Push 2", "LT", "Push 0", "EQ"}},
      {"1 != 2", {"Push 1", "Push 2", "NEQ"}},
      {"1 >= 2", {"Push 1", "Push 2", "GTE"}},
      {"1 <= 2", {"Push 1", "Push 2", "LTE"}},
      {"1 > 2", {"Push 1", "Push 2", "GT"}},
      {"-x", {"PushThis", "SMemberValPtr 1", "Deref", "Neg"}},
      {"!x", {"PushThis", "SMemberValPtr 1", "Deref", "Not"}},
      {"-(1 + 2)", {"Push 1", "Push 2", "Add", "Neg"}},
      {"null", {"Push null"}},
      {"1.5", {"Push 1.5"}},
      {"007", {"Push 7"}},
      {"2147483647", {"Push 2147483647"}},
      {"x++", {"PushThis", "SMemberValPtr 1", "Push 1", "AddSubst"}},
      {"x--", {"PushThis", "SMemberValPtr 1", "Push 1", "SubSubst"}},
      {"x is Object", {"PushThis", "SMemberValPtr 1", "Deref", "Is " + object->DisplayName()}},
      {"new Object()", {"Push 0", "Constructor 0," + object->DisplayName()}},
      {"new classes.lang.Object(1, x)",
       {"Push 0", "Push 1", "PushThis", "SMemberValPtr 1", "Deref",
        "Constructor 2," + object->DisplayName()}},
  };
  for (const Case& k : cases) {
    // Each row compiles r = expr; alone, so r is member 0 and x is member 1.
    TRTTI* c = Compile(ClassName("E", &k - cases), std::string("r = ") + k.expr + ";");
    Lines expected = {"PushThis", "SMemberValPtr 0"};
    expected.insert(expected.end(), k.code.begin(), k.code.end());
    // Subst assigns to r, Pop drops the value, and Push 0 ends the main code.
    expected.insert(expected.end(), {"Subst", "Pop", "Push 0"});
    EXPECT_EQ(Generated(c->Info), expected) << k.expr;
  }
}

TEST_F(CodeGen, AnIncrementIsACompoundAssignment) {
  TRTTI* c = Compile("Inc", "y = x++;\nx += 1;\n");
  Lines code = Generated(c->Info);
  // x++ compiles as an AddSubst of 1, the same words as x += 1. Its value is what AddSubst leaves,
  // so y receives that value.
  const Lines increment = {"PushThis", "SMemberValPtr 1", "Push 1", "AddSubst"};
  EXPECT_EQ(Lines(code.begin() + 2, code.begin() + 6), increment) << "the value y receives";
  EXPECT_EQ(Lines(code.begin() + 8, code.begin() + 12), increment);
  // The y statement takes words 0 to 7: PushThis, SMemberValPtr 0, the four increment words, then
  // this Subst and a Pop.
  EXPECT_EQ(code[6], "Subst");
}

TEST_F(CodeGen, NamesResolveToLocalsParametersGlobalsAndMembers) {
  TRTTI* c = Compile("Names",
                     "function f(A, shared) { var B, Shared; b = a; shared = $score; }\n"
                     "a = b;\n");
  // Names match without regard to case, and locals come before parameters. So b is local B, a is
  // parameter A, and shared resolves to local Shared, not to the parameter of the same spelling.
  EXPECT_EQ(MethodCode(c, "f"),
            (Lines{"LocalValPtr 0", "ArgValPtr 0", "Deref", "Subst", "Pop", "LocalValPtr 1",
                   "Push " + SJ("[変数$score]"), "Deref", "Subst", "Pop", "PushThis", "Ret"}));
  // The main code has no locals or parameters: those names are members.
  EXPECT_EQ(Generated(c->Info), (Lines{"PushThis", "SMemberValPtr 0", "PushThis", "SMemberValPtr 1",
                                       "Deref", "Subst", "Pop", "Push 0"}));
  EXPECT_EQ(c->FieldNames.NameAt(0), "a");
  EXPECT_EQ(c->FieldNames.NameAt(1), "b");
  // The global reference is relinked by name.
  const TCInfoElem& push = Method(c, "f")->Code->Symbols.Elements()[0];
  EXPECT_EQ(push.Kind, Op_Push);
  EXPECT_EQ(push.Text, "$score");
  TValue pushed;
  // The Push begins at word 9, after two two-word pointers, a Deref, a Subst and a Pop. Its 8-byte
  // value fills words 10 and 11.
  std::memcpy(&pushed, &Method(c, "f")->Code->Code[10], 8);
  EXPECT_EQ(pushed.RefTarget(), FindGlobal("$score"));
}

TEST_F(CodeGen, ThisMembersAndCalls) {
  TRTTI* c = Compile("Self",
                     "function f(a) { return a; }\n"
                     "x = 1;\nthis.x = 2;\nf(1);\nthis.f(1);\ny = x.this;\nf = 3;\nz = this;\n");
  const std::string f = std::to_string(c->MethodIndex("f"));
  // this.x writes the same slot as x, and f(1) calls through the method's index. x.this reads x
  // itself. Assigning to f makes it member 2.
  EXPECT_EQ(Generated(c->Info),
            (Lines{"PushThis", "SMemberValPtr 0", "Push 1",       "Subst",
                   "Pop",  // x = 1
                   "PushThis", "SMemberValPtr 0", "Push 2",       "Subst",
                   "Pop",                                                 // this.x
                   "PushThis", "Push 1",          "SCall 1," + f, "Pop",  // f(1)
                   "PushThis", "Push 1",          "SCall 1," + f, "Pop",  // this.f(1)
                   "PushThis", "SMemberValPtr 1", "PushThis",     "SMemberValPtr 0",
                   "Deref",    "Subst",           "Pop",  // x.this
                   "PushThis", "SMemberValPtr 2", "Push 3",       "Subst",
                   "Pop",  // f = 3
                   "PushThis", "SMemberValPtr 3", "PushThis",     "Subst",
                   "Pop",  // z = this
                   "Push 0"}));
  EXPECT_EQ(c->FieldNames.NameAt(2), "f") << "a method name assigned to is a member";
}

TEST_F(CodeGen, SuperclassCallsAndNatives) {
  TRTTI* base = Compile("Base",
                        "extends Object;\n"
                        "constructor init(a) { }\n"
                        "function draw() { }\n");
  TRTTI* sub = Compile("Sub",
                       "extends Base;\n"
                       "constructor make() { super(1); super.draw(); draw(); print(2); }\n"
                       "function draw() { super.init(0); }\n");
  EXPECT_EQ(sub->SuperClass, base);
  const std::string draw = std::to_string(sub->MethodIndex("draw"));
  // super(1) calls the constructor, super.draw and print are named in the code, and draw() goes
  // through the slot that the override shares with Base.
  EXPECT_EQ(MethodCode(sub, "make"),
            (Lines{"PushThis", "Push 1", "SuperCall 1,init", "Pop",  //
                   "PushThis", "SuperCall 0,draw", "Pop",            //
                   "PushThis", "SCall 0," + draw, "Pop",             //
                   "PushThis", "Push 2", "NativeCall 1,print", "Pop", "PushThis", "Ret"}));
  EXPECT_EQ(sub->MethodIndex("draw"), base->MethodIndex("draw")) << "an override keeps the slot";
  EXPECT_EQ(Method(sub, "draw")->OwnerClass, sub);
  TNormalFunction* superDraw = Method(base, "draw");
  const TCompiledInfo* make = Method(sub, "make")->Code;
  // SuperCall is three words, so the second one, at word 9, keeps Base's draw address in word 11.
  EXPECT_EQ(make->Code[11], LowAddress(superDraw));
  Lines described;
  make->Describe(described);
  // Literal pushes are listed with empty info. Positions are byte addresses, grouped by kind.
  EXPECT_EQ(
      described,
      (Lines{"op=Op_Push ,addr=4 ,info=", "op=Op_Push ,addr=76 ,info=",
             "op=Op_SuperCall ,addr=16 ,info=constructor", "op=Op_SuperCall ,addr=36 ,info=draw",
             "op=Op_SCall ,addr=56 ,info=draw", "op=Op_NativeCall ,addr=88 ,info=print"}))
      << "super(...) is relinked to the constructor";

  // With no constructor to call, super(...) evaluates its arguments and yields this.
  TRTTI* plain = Compile("Plain", "extends Object;\nfunction f() { super(1, 2); }\n");
  // The two argument pops leave the pushed this as the expression's value, and the statement's Pop
  // then discards it.
  EXPECT_EQ(MethodCode(plain, "f"),
            (Lines{"PushThis", "Push 1", "Push 2", "Pop", "Pop", "Pop", "PushThis", "Ret"}));
}

TEST_F(CodeGen, TheLaterOfTwoSameNamedMethodsIsKept) {
  TRTTI* c = Compile("Twice",
                     "function f(a) { return a; }\n"
                     "function f(b, c) { return c; }\n");
  ASSERT_EQ(c->Methods.size(), 1u);
  TNormalFunction* f = Method(c, "f");
  EXPECT_EQ(f->ArgNames, (std::vector<std::string>{"b", "c"}));
  // The second f replaces the first entirely, so c is parameter 1.
  EXPECT_EQ(MethodCode(c, "f"), (Lines{"ArgValPtr 1", "Deref", "Ret", "PushThis", "Ret"}));
}

TEST_F(CodeGen, ANativeNeverReplacesAnInheritedMethod) {
  Compile("Base", "function draw() { }\n");
  TRTTI* sub = Compile("Sub", "extends Base;\nnative draw;\ndraw();\n");
  ASSERT_EQ(sub->Methods.size(), 2u);
  EXPECT_TRUE(dynamic_cast<TNormalFunction*>(sub->Methods[0]));
  EXPECT_TRUE(dynamic_cast<TNativeFunction*>(sub->Methods[1]));
  // The native is appended as a second, unbound method instead of taking the inherited draw's slot
  // 0.
  EXPECT_FALSE(static_cast<TNativeFunction*>(sub->Methods[1])->Bound());
  // A call by name binds to the first method of the name: the inherited one.
  EXPECT_EQ(Generated(sub->Info), (Lines{"PushThis", "SCall 0,0", "Pop", "Push 0"}));
}

TEST_F(CodeGen, InheritedMembersKeepTheirSlots) {
  TRTTI* base = Compile("Base", "a = 1; b = 2;\n");
  TRTTI* sub = Compile("Sub", "extends Base;\nc = b;\n");
  // Base's a and b keep slots 0 and 1 in Sub, so c takes slot 2.
  EXPECT_EQ(sub->FieldNames.Count(), 3);
  EXPECT_EQ(sub->FieldNames.NameAt(2), "c");
  EXPECT_EQ(sub->FieldIndex(InternSymbol("b")), base->FieldIndex(InternSymbol("b")));
  EXPECT_EQ(Generated(sub->Info), (Lines{"PushThis", "SMemberValPtr 2", "PushThis",
                                         "SMemberValPtr 1", "Deref", "Subst", "Pop", "Push 0"}));
}

TEST_F(CodeGen, TheListingOfASmallClass) {
  TRTTI* c = Compile("Small",
                     "extends Object;\n"
                     "function add(a) { var t; t = a + n; return t; }\n"
                     "n = 2;\n"
                     "if (add(1) > 2) print(\"big\");\n");
  EXPECT_EQ(c->MethodIndex("add"), 2);
  EXPECT_EQ(
      Listing(Method(c, "add")->Code),
      (Lines{"00000000:LocalValPtr 0", "00000008:ArgValPtr_Deref 0",
             "00000014:PushThis_SMemberValPtr 0", "00000024:Add", "00000028:Subst", "0000002C:Pop",
             "00000030:LocalValPtr_Deref 0", "0000003C:Ret", "00000040:PushThis", "00000044:Ret"}));
  // JumpZero48 at 0x4C and Jump8 at 0x74 both land on 0x7C, the Push 0.
  EXPECT_EQ(Listing(c->Info),
            (Lines{"00000000:PushThis_SMemberValPtr 0", "0000000C:Push 2", "00000018:Subst",
                   "0000001C:Pop", "00000020:PushThis", "00000024:Push 1", "00000030:SCall 1,2",
                   "0000003C:Push 2", "00000048:GT", "0000004C:JumpZero48", "00000054:PushThis",
                   "00000058:PushString big", "00000064:NativeCall 1,print", "00000070:Pop",
                   "00000074:Jump8", "0000007C:Push 0"}));
  // Symbol information: what each operand stands for, and where statements begin.
  Lines described;
  c->Info->Describe(described);
  EXPECT_EQ(described, (Lines{"op=Op_SMemberValPtr ,addr=4 ,info=n", "op=Op_Push ,addr=12 ,info=",
                              "op=Op_Push ,addr=36 ,info=", "op=Op_Push ,addr=60 ,info=",
                              "op=Op_Push ,addr=124 ,info=", "op=Op_SCall ,addr=48 ,info=add",
                              "op=Op_NativeCall ,addr=100 ,info=print"}));
  const auto& points = c->Info->Symbols.Points();
  ASSERT_EQ(points.size(), 5u);
  const std::string source = "extends Object;\nfunction add(a) { var t; t = a + n; return t; }\n";
  // "n = 2;" starts at source.size(), so offset +5 is its semicolon.
  EXPECT_EQ(points[0].Offset, std::to_string(source.size() + 5));  // "n = 2;"
  EXPECT_EQ(points[0].Position, 0);
  // The condition is a statement of its own, placed at its ")".
  EXPECT_EQ(points[1].Offset, std::to_string(source.size() + 7 + 14));
  // Position 32 is the PushThis that starts the add(1) call. Point 2 is the SCall at 48, and point
  // 3 is the print statement's PushThis at 84.
  EXPECT_EQ(points[1].Position, 32);
  EXPECT_EQ(points[2].Position, 48) << "a call records the statement's position again";
  EXPECT_EQ(points[2].Offset, points[1].Offset);
  EXPECT_EQ(points[3].Position, 84);
  // Byte 100 is the NativeCall and byte 40 lies inside the add(1) call. Each resolves to the
  // offset of its statement, prefixed by the class's full name.
  EXPECT_EQ(c->Info->SourcePosition(100), "classes.lang.Small," + points[3].Offset);
  EXPECT_EQ(c->Info->SourcePosition(40), "classes.lang.Small," + points[1].Offset);
  // "return t;" in add: its value is a statement too.
  const auto& inAdd = Method(c, "add")->Code->Symbols.Points();
  ASSERT_EQ(inAdd.size(), 2u);
  // The first "; }" in source ends "return t;". Position 0x30 is the fused LocalValPtr_Deref that
  // reads t.
  EXPECT_EQ(inAdd[1].Offset, std::to_string(source.find("; }")));
  EXPECT_EQ(inAdd[1].Position, 0x30);
}

}  // namespace
}  // namespace belno

namespace belno {
namespace {

// Overwrites every operand word that names something of this run, as if the code had
// been written by another run.
void ForgetRunOperands(TCompiledInfo& info) {
  // Positions are byte addresses, hence pos / 4. Push entries with empty text are literals with
  // nothing to relink, so they are skipped.
  for (const TCInfoElem& e : info.Symbols.Elements()) {
    if (e.Kind == Op_Push && e.Text.empty()) continue;
    for (int32_t pos : e.Positions) {
      uint32_t* ins = info.Code.data() + pos / 4;
      // The operand words differ by kind. Push and DMemberValPtr hold two words after the opcode,
      // and SMemberValPtr and Is hold one. DCall holds two after its count, and the other kinds
      // hold one after their count.
      switch (e.Kind) {
        case Op_Push:
        case Op_DMemberValPtr:
          ins[1] = ins[2] = 0xBADBAD;
          break;
        case Op_SMemberValPtr:
        case Op_Is:
          ins[1] = 0xBADBAD;
          break;
        case Op_DCall:
          ins[2] = ins[3] = 0xBADBAD;
          break;
        default:
          ins[2] = 0xBADBAD;
      }
    }
  }
}

TEST_F(CodeGen, CompiledCodeSurvivesAClassFileRoundTripAndRelinking) {
  Compile("Base", "extends Object;\nconstructor init() { }\nfunction draw(a) { }\n");
  TRTTI* c = Compile("Round",
                     "extends Base;\n"
                     "constructor make() { super(); super.draw(1); print(x.y); }\n"
                     "function draw(a) { $score += a; return a is Base; }\n"
                     "v = new Round(); v.draw(2); draw(3); w = \"text\";\n");
  std::vector<TCompiledInfo*> pieces = {c->Info};
  // Only methods compiled for Round have code of their own, so the class's main code plus make and
  // draw make three pieces.
  for (TFunction* fn : c->Methods)
    if (auto* normal = dynamic_cast<TNormalFunction*>(fn); normal && normal->OwnerClass == c)
      pieces.push_back(normal->Code);
  ASSERT_EQ(pieces.size(), 3u);
  for (TCompiledInfo* piece : pieces) {
    TClassFileWriter out;
    piece->WriteTo(out);
    TClassFileReader in(out.Bytes());
    TCompiledInfo back;
    back.ReadFrom(in);
    // Operands are overwritten after reading, so equal words afterwards show that Relink rebuilt
    // every one from the symbol list alone.
    ForgetRunOperands(back);
    back.Relink(c);
    EXPECT_EQ(std::vector<uint32_t>(back.Code.begin(), back.Code.end()),
              std::vector<uint32_t>(piece->Code.begin(), piece->Code.end()));
    // The listings must match too, which covers the fused opcodes that the round trip carried
    // through.
    EXPECT_EQ(Listing(&back), Listing(piece));
  }
}

}  // namespace
}  // namespace belno
