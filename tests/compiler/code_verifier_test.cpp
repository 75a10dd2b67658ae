// The checks on code read from a class file: what the compiler writes passes, and each
// kind of damage that the interpreter would trust is refused.
#include "compiler/code_verifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "compiler/prog_writer.h"
#include "compiler_fixture.h"
#include "vm/peephole.h"

namespace belno {
namespace {

class CodeVerifier : public testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    cls = Compile("Shape", "extends Object;\nfunction f(a) { return a; }\nx = 1;\n");
  }

  // Code written by `emit` and ended with Op_Halt; fused like the compiler's unless told.
  std::unique_ptr<TCompiledInfo> Code(const std::function<void(TProgWriter&)>& emit,
                                      bool optimize = true) {
    // The class compiled in SetUp is what the writer resolves names against, so calls to f and
    // accesses to x in the cases below have real targets.
    TProgWriter w(cls);
    emit(w);
    w.EmitHalt();
    auto info = w.Finish();
    // The peephole pass rewrites the words in place without moving them, so the verifier sees the
    // fused opcodes that stored compiled code holds. The addresses and operand positions stay
    // those of the unfused code.
    if (optimize) OptimizeCode(info->Code.data(), info->Code.size());
    return info;
  }

  // The reason the code is refused, or "" when it passes (as a method with one
  // parameter and one local).
  static std::string Refusal(const TCompiledInfo& info, size_t args = 1, size_t locals = 1) {
    // VerifyLoadedCode reports a refusal only by throwing std::runtime_error. Its message is
    // returned, so a pass is told apart from a refusal by the empty string alone.
    try {
      VerifyLoadedCode(info, args, locals);
      return "";
    } catch (const std::runtime_error& e) {
      return e.what();
    }
  }

  // Set by SetUp before each test runs, and null until then.
  TRTTI* cls = nullptr;
};

// Full mixes super calls, logic chains, for-in with break, while, globals, is, a native call,
// strings and arithmetic. Each piece must pass with its own counts: the main code with no
// parameters and no locals, and each method with its own parameters and locals.
TEST_F(CodeVerifier, WhatTheCompilerWritesPasses) {
  TRTTI* full = Compile("Full",
                        "extends Shape;\nnative n;\n"
                        "constructor Full(a) { super(); y = a; }\n"
                        "function g(a, b) { var t, u; t = super.f(a) || b && !a;\n"
                        "  for (u in list) { if (u > 2) break; t += u; }\n"
                        "  while (t) t--; $score = t is Shape; return n(x.y, -t, \"s\"); }\n"
                        "v = new Full(1); v.g(2, 3); x = y * 2 % 3 / 4 - 5; w = null;\n");
  ASSERT_TRUE(full->Compiled);
  EXPECT_EQ(Refusal(*full->Info, 0, 0), "");
  for (TFunction* fn : full->Methods) {
    auto* normal = dynamic_cast<TNormalFunction*>(fn);
    // Natives have no code to check. Methods inherited from Shape are skipped because their code
    // belongs to Shape.
    if (!normal || normal->OwnerClass != full) continue;
    EXPECT_EQ(Refusal(*normal->Code, normal->ArgNames.size(), normal->LocalNames.size()), "")
        << fn->NameText();
  }
}

TEST_F(CodeVerifier, EachKindOfDamageIsRefused) {
  // The lambdas below capture the fixture through this reference so that each case factory can
  // call the member Code.
  auto& self = *this;
  auto code = [&self](const std::function<void(TProgWriter&)>& emit, bool optimize = true) {
    return self.Code(emit, optimize);
  };
  // Each case pairs a description, printed when the damaged code wrongly passes, with a factory
  // that builds fresh code. No case shares its words with another.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<TCompiledInfo>()>>> cases =
      {
          {"a pop of an empty stack", [&] { return code([](TProgWriter& w) { w.EmitPop(); }); }},
          {"a jump into an operand",
           [&] {
             return code([](TProgWriter& w) {
               // Jump offsets count bytes from the jump's own address. The jump is two words, so
               // the Push starts at byte 8, and its second word is at 8 + 4 = 12.
               w.EmitJump(12);  // lands on the Push's tag word
               w.EmitPushInt(1);
               w.EmitPop();
             });
           }},
          {"a jump past the end", [&] { return code([](TProgWriter& w) { w.EmitJump(400); }); }},
          {"a backward jump before the start",
           [&] { return code([](TProgWriter& w) { w.EmitJump(-4); }); }},
          {"no Op_Halt at the end",
           [&] {
             auto info = code([](TProgWriter& w) { w.EmitPushThis(); });
             // The last word is the Halt that Code appended. Turning it into Ret leaves the code
             // without its closing Op_Halt.
             info->Code.back() = Op_Ret;
             return info;
           }},
          {"an unknown opcode",
           [&] {
             auto info = code([](TProgWriter& w) { w.EmitPushThis(); });
             // Only the first word, the PushThis, is overwritten, so the opcode alone is at fault.
             info->Code[0] = 99;
             return info;
           }},
          {"a source point instruction",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushInt(0);
               w.EmitPushInt(0);
               w.EmitPop();
               w.EmitPop();
             });
             // The Push operands and the Pops after them stay as written, so the refusal must come
             // from the point opcode appearing among the instructions.
             info->Code[0] = Op_Point;  // four words, like the two pushes' first ones
             return info;
           }},
          {"a local beyond the locals",
           [&] {
             return code([](TProgWriter& w) {
               // Refusal's default is one local, so only index 0 exists.
               w.EmitLocalValPtr(1);
               w.EmitPop();
             });
           }},
          {"a negative local (a frame record slot)",
           [&] {
             return code([](TProgWriter& w) {
               // Indexes below zero reach the frame record rather than any local.
               w.EmitLocalValPtr(-2);
               w.EmitPop();
             });
           }},
          {"an argument beyond the parameters",
           [&] {
             return code([](TProgWriter& w) {
               // With one parameter, only argument index 0 exists.
               w.EmitArgValPtr(1);
               w.EmitDeref();
               w.EmitPop();
             });
           }},
          {"a method index nothing relinks",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushThis();
               w.EmitSCall(0, 0, "f");
               w.EmitPop();
             });
             // Clearing the symbol list removes the entry that names "f" for the SCall, so the
             // method index in the code has nothing to relink it.
             info->Symbols.Clear();
             return info;
           }},
          {"an object constant",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushInt(0);
               w.EmitPop();
             });
             // Word 1 of a Push is its value tag, so only the kind of the constant changes while
             // its value word stays.
             info->Code[1] = vkObject;
             return info;
           }},
          {"a reference constant without a name",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushInt(0);
               w.EmitPop();
             });
             // A reference constant is relinked through a named Push entry, as the global $score
             // is in codegen_test. Here no entry names it.
             info->Code[1] = vkRef;
             return info;
           }},
          {"a symbol position inside an operand",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushValue(TValue::Int(Op_DCall), "");  // an operand word that reads 14
               w.EmitPop();
             });
             // The Push spans bytes 0, 4 and 8, so byte 8 is its value word. An entry there would
             // point a relink at operand data even though that word reads as Op_DCall.
             info->Symbols.AddSymInfo(Op_DCall, 8, "f");
             return info;
           }},
          {"a reference stored into a variable",
           [&] {
             return code([](TProgWriter& w) {
               // Neither pointer is dereferenced, so the Subst would store the reference itself
               // into local 0.
               w.EmitLocalValPtr(0);
               w.EmitLocalValPtr(0);
               w.EmitOperator("=");
               w.EmitPop();
             });
           }},
          {"a reference passed as an argument",
           [&] {
             return code([](TProgWriter& w) {
               w.EmitPushThis();
               // Without a Deref, f would receive the pointer to local 0 instead of its value.
               w.EmitLocalValPtr(0);
               w.EmitDCall("f", 1);
               w.EmitPop();
             });
           }},
          {"a for-in step outside its loop",
           [&] {
             return code([](TProgWriter& w) {
               for (int i = 0; i < 4; ++i) w.EmitPushInt(0);
               // No InitForIn comes before these, so DoForIn and ClearForIn stand outside any
               // for-in loop.
               w.EmitDoForIn(8);
               w.EmitClearForIn();
             });
           }},
          {"paths that meet with different stacks",
           [&] {
             return code([](TProgWriter& w) {
               w.EmitPushInt(1);
               // The Push is 12 bytes, so JumpZero sits at byte 12 and 12 + 20 = 32 lands past the
               // second 12-byte Push, on the Halt.
               w.EmitJumpZero(20);  // to the Halt, with nothing on the stack
               w.EmitPushInt(2);    // falls to the Halt with one value
             });
           }},
          {"a call with more arguments than the stack holds",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushThis();
               w.EmitDCall("f", 0);
               w.EmitPop();
             });
             // PushThis is one word, so Code[2] is the DCall's second word, its argument count. A
             // count of 1000 asks for far more values than the single one on the stack.
             info->Code[2] = 1000;
             return info;
           }},
          {"a string without its end",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitPushString("abc");
               w.EmitPop();
             });
             // The 4-byte string has one data word. "abc" leaves its top byte zero, and filling
             // all four bytes removes the zero that ends the string.
             info->Code[2] = 0x61616161;  // "aaaa": no zero byte left
             return info;
           }},
          {"a fused instruction without its Deref",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.EmitLocalValPtr(0);
               w.EmitDeref();
               w.EmitPop();
             });
             // The fused LocalValPtr_Deref keeps the Deref's word at index 2. Replacing that word
             // breaks the pair the fused opcode depends on.
             info->Code[2] = Op_Pop;
             return info;
           }},
          {"source points out of order",
           [&] {
             auto info = code([](TProgWriter& w) {
               w.RecordPoint(nullptr, 5);
               w.EmitPushInt(0);
               w.RecordPoint(nullptr, 9);
               w.EmitPop();
             });
             // The hand-built list puts position 12 before position 0, so the points no longer
             // follow the code order that RecordPoint produced.
             TSymInfoList points;
             points.AddSymInfo(Op_Point, 12, "9");
             points.AddSymInfo(Op_Point, 0, "5");
             info->Symbols = std::move(points);
             return info;
           }},
          {"a source offset that is no number",
           [&] {
             auto info = code([](TProgWriter& w) { w.RecordPoint(nullptr, 5); });
             TSymInfoList points;
             // A point's text is a source offset that SourcePosition appends after the class name,
             // so it must be a plain number.
             points.AddSymInfo(Op_Point, 0, "5,7");
             info->Symbols = std::move(points);
             return info;
           }},
          {"a return without a value", [&] { return code([](TProgWriter& w) { w.EmitRet(); }); }},
      };
  for (const auto& [what, make] : cases) {
    auto info = make();
    // A case fails when its damaged code gets back an empty reason.
    EXPECT_NE(Refusal(*info), "") << what;
  }
  // A main code block has no parameters and no locals.
  auto local = Code([](TProgWriter& w) {
    w.EmitLocalValPtr(0);
    w.EmitPop();
  });
  EXPECT_EQ(Refusal(*local), "");
  EXPECT_NE(Refusal(*local, 0, 0), "");
}

}  // namespace
}  // namespace belno
