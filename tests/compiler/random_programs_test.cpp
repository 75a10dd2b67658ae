// Programs generated at random from the grammar: compiling them never crashes, and what
// compiles is well-formed code (whole instructions, jumps onto instruction starts, the
// same stack depth on every path into an instruction, one value left at the end) that
// survives a class file: it reads back into another record, passes the checks of
// loaded code and lists the same.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "compiler/class_file.h"
#include "compiler/code_verifier.h"
#include "compiler_fixture.h"
#include "vm/symbols.h"

namespace belno {
namespace {

// Generates random source text from a reduced form of the grammar, with tokens separated by single
// spaces. The same seed always gives the same sequence of programs, because mt19937 is fully
// specified.
class ProgramMaker {
 public:
  explicit ProgramMaker(uint32_t seed) : rng_(seed) {}

  std::string Program() {
    out_.clear();
    // Half of the programs start with an extends clause. Of those, one in four names a class
    // picked from kClasses and the rest extend Object.
    if (Chance(2)) Emit(Chance(4) ? "extends " + Pick(kClasses) + " ;" : "extends Object ;");
    // Every program declares f with one argument and g with none, so generated calls to f and g
    // can resolve.
    Emit("function f ( a ) { } function g ( ) { }");
    // Between zero and three declarations are made, one in four of them a native.
    for (int i = Below(4); i > 0; --i) Chance(4) ? NativeDecl() : FuncDecl();
    // The class-level sentences are the ones compiled into the class's main code.
    for (int i = Below(6); i > 0; --i) Sentence(0);
    return out_;
  }

 private:
  // Names and class names that compile, and some that do not (used now and then).
  static inline const std::vector<std::string> kNames = {
      "a", "b", "x", "Y", "f", "g", "$g", "print", "toString", "classes", "constructor"};
  static inline const std::vector<std::string> kOddNames = {"this", "super", "x"};
  static inline const std::vector<std::string> kClasses = {"Object", "classes.lang.Object", "R0"};
  static inline const std::vector<std::string> kOddClasses = {"usrglobal", "Nowhere", "$g",
                                                              "classes.lang"};

  // An odd class is used only one time in 60, so most programs keep a chance of compiling.
  const std::string& Class() { return Chance(60) ? Pick(kOddClasses) : Pick(kClasses); }
  const std::string& Member() { return Chance(40) ? Pick(kOddNames) : Pick(kNames); }
  // "0" appears twice and so is picked more often than the others. The list also includes the
  // largest int and escaped strings.
  static inline const std::vector<std::string> kConstants = {
      "null", "0",    "7",    "2147483647", "1.5",      "0",
      "1",    "0.25", "\"\"", "\"abc\"",    "\"a\\n\"", "\"\x95\\\""};

  // True with probability 1/n. n must be positive for Below.
  bool Chance(int n) { return Below(n) == 0; }
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  const std::string& Pick(const std::vector<std::string>& v) { return v[Below(int(v.size()))]; }
  void Emit(const std::string& s) {
    out_ += s;
    out_ += ' ';
  }
  std::string Name() { return Pick({"a", "b", "x", "f", "g"}); }

  void FuncDecl() {
    // "function" is listed twice, so ordinary functions make up half of all declarations.
    Emit(Pick({"function", "function", "constructor", "destructor"}));
    Emit(Name());
    Emit("(");
    // Zero to two parameters, with a comma after every one but the last.
    for (int i = Below(3); i > 0; --i) Emit(Name() + (i > 1 ? " ," : ""));
    Emit(") {");
    if (Chance(2)) Emit("var " + Name() + (Chance(2) ? " , " + Name() : "") + " ;");
    for (int i = Below(4); i > 0; --i) Sentence(1);
    Emit("}");
  }
  void NativeDecl() { Emit("native " + Pick({"print", "f", "n"}) + " ;"); }

  void Sentence(int depth) {
    // Past depth 3 the kind is forced to 5, which falls to the expression statement, so recursion
    // ends. Otherwise kinds 5 and 8 also take the default, making expression statements 3 in 9.
    int kind = depth > 3 ? 5 : Below(9);
    switch (kind) {
      case 0:
        Emit("{");
        for (int i = Below(3); i > 0; --i) Sentence(depth + 1);
        Emit("}");
        break;
      case 1:
        Emit("while (");
        Expr(depth);
        Emit(")");
        Sentence(depth + 1);
        break;
      case 2:
        Emit("for (");
        Expr(depth);
        Emit(";");
        Expr(depth);
        Emit(";");
        Expr(depth);
        Emit(")");
        Sentence(depth + 1);
        break;
      case 3:
        Emit("if (");
        Expr(depth);
        Emit(")");
        Sentence(depth + 1);
        if (Chance(2)) {
          Emit("else");
          Sentence(depth + 1);
        }
        break;
      case 4:
        Emit("return");
        if (Chance(2)) Expr(depth);
        Emit(";");
        break;
      case 6:
        Emit("for (");
        LVal(depth, true);
        Emit("in");
        Expr(depth);
        Emit(")");
        Sentence(depth + 1);
        break;
      case 7:
        // A break is written wherever a sentence may stand, whether or not a loop encloses it.
        Emit("break ;");
        break;
      default:
        Expr(depth);
        Emit(";");
    }
  }

  // One expression in three is an assignment, compound or plain, to a generated target.
  void Expr(int depth) {
    if (Chance(3)) {
      LVal(depth, true);
      Emit(Pick({"=", "+=", "-="}));
    }
    Binary(depth, 0);
  }
  // Levels: || && comparison is + * prefix/primary.
  void Binary(int depth, int level) {
    // Indexed by level: 0 ||, 1 &&, 2 comparisons, 3 the "is" level (no operator list), 4
    // additive, 5 multiplicative. Level 6 is a prefix or primary.
    static const std::vector<std::vector<std::string>> kOps = {
        {"||"}, {"&&"}, {"!=", "==", ">=", "<=", ">", "<"}, {}, {"+", "-"}, {"*", "/", "%"}};
    if (level == 6) return Prefix(depth);
    Binary(depth, level + 1);
    // The "is" level adds at most one type test to its left operand and never chains.
    if (level == 3) {
      if (Chance(6)) Emit("is " + Class());
      return;
    }
    // Past depth 2 no operators follow. Otherwise two times in three none do, and one time in
    // three one or two do (1 + Below(2)), each with a right operand one level tighter and one
    // depth deeper.
    for (int i = depth > 2 ? 0 : Below(3) == 0 ? 1 + Below(2) : 0; i > 0; --i) {
      Emit(Pick(kOps[level]));
      Binary(depth + 1, level + 1);
    }
  }
  void Prefix(int depth) {
    if (Chance(6)) Emit(Pick({"-", "!"}));
    // Past depth 3 only lvalues and constants are chosen, so nesting stops.
    switch (depth > 3 ? Below(2) : Below(5)) {
      case 0:
        if (Chance(5)) {
          // Postfix ++ or -- needs a target, so the lvalue is generated in target form.
          LVal(depth, true);
          Emit(Pick({"++", "--"}));
        } else {
          LVal(depth);
        }
        break;
      case 1:
        Emit(Pick(kConstants));
        break;
      case 2:
        Emit("(");
        Expr(depth + 1);
        Emit(")");
        break;
      case 3:
        Emit("new " + Class() + " (");
        Args(depth + 1);
        Emit(")");
        break;
      default:
        LVal(depth);
    }
  }
  // A member chain; an assignment target mostly ends in a plain name.
  void LVal(int depth, bool target = false) {
    // A chain of one to three elements joined by dots.
    const int elements = 1 + Below(3);
    for (int i = 0; i < elements; ++i) {
      const bool last = i + 1 == elements;
      // An element is a call one time in three. For the last element of a target the call is kept
      // only when Chance(20) also holds, giving 1/60, so assignment targets mostly end in a name.
      if (Chance(3) && !(target && last && !Chance(20))) {
        // A leading call names the declared f or g, except one time in 40 when it takes an odd
        // name.
        Emit(i == 0 ? (Chance(40) ? Pick(kOddNames) : Pick({"f", "g"})) : Pick(kNames));
        Emit("(");
        Args(depth + 1);
        Emit(")");
      } else {
        Emit(Member());
      }
      if (!last) Emit(".");
    }
  }
  void Args(int depth) {
    // Beyond depth 3 argument lists stay empty, which bounds recursion through calls and new.
    if (depth > 3) return;
    // Zero to two arguments.
    for (int i = Below(3); i > 0; --i) {
      Expr(depth + 1);
      if (i > 1) Emit(",");
    }
  }

  std::mt19937 rng_;
  std::string out_;
};

// Checks one piece of generated code; returns a description of the first fault.
std::string CheckCode(const std::vector<uint32_t>& code, bool isMethod) {
  // The first pass decodes the code in order and records every instruction start. A zero length or
  // an opcode beyond the table fails at once.
  std::set<size_t> starts;
  size_t ip = 0;
  while (ip < code.size()) {
    starts.insert(ip);
    uint32_t n = InstructionWords(code.data() + ip, static_cast<uint32_t>(code.size() - ip));
    if (n == 0 || code[ip] >= kOpcodeCount) return "bad instruction at " + std::to_string(ip * 4);
    ip += n;
  }
  // If ip overshoots the size, the last instruction claimed words past the end of the code.
  if (ip != code.size() || code.back() != Op_Halt) return "code does not end with Op_Halt";
  // Depth of the stack on entry to each reachable instruction.
  std::map<size_t, int> depth;
  // Worklist flow analysis over word indexes, starting at word 0 with an empty stack.
  std::vector<std::pair<size_t, int>> work = {{0, 0}};
  // The first arrival at an instruction records its depth and queues it. Later arrivals must bring
  // the same depth, and targets must be instruction starts.
  auto reach = [&](size_t at, int d, size_t from) -> std::string {
    if (!starts.count(at)) return "jump from " + std::to_string(from * 4) + " into an instruction";
    if (d < 0) return "stack underflow before " + std::to_string(at * 4);
    auto [it, added] = depth.try_emplace(at, d);
    if (!added && it->second != d)
      return "depths " + std::to_string(it->second) + " and " + std::to_string(d) + " meet at " +
             std::to_string(at * 4);
    if (added) work.push_back({at, d});
    return {};
  };
  std::string fault = reach(0, 0, 0);
  while (fault.empty() && !work.empty()) {
    auto [at, d] = work.back();
    work.pop_back();
    const uint32_t* ins = code.data() + at;
    const uint32_t op = ins[0];
    if (op == Op_Halt) {
      // Main code must finish with exactly one value. Method code is not held to a count at Halt.
      if (!isMethod && d != 1) fault = "main code halts with " + std::to_string(d) + " values";
      continue;
    }
    if (op == Op_Ret) {
      if (d < 1) fault = "return without a value at " + std::to_string(at * 4);
      continue;
    }
    // Every operand the writer fills in names something real.
    const OpcodeRow& row = OpcodeInfo(op);
    // Operand words 1 to operandCount are checked according to the kind the opcode table gives
    // each position.
    for (uint32_t k = 1; k <= row.operandCount; ++k) {
      const uint32_t word = ins[k];
      const std::string where = " at " + std::to_string(at * 4);
      switch (OperandKind(op, k)) {
        case Operand::Symbol:
          if (static_cast<int32_t>(word) < 0 || static_cast<int32_t>(word) >= SymbolCount())
            return "unknown symbol" + where;
          break;
        case Operand::Cache:
          // The code as written must leave every lookup cache word at zero.
          if (word != 0) return "a lookup cache written " + std::to_string(word) + where;
          break;
        case Operand::Class:
          // A class operand must resolve to a live host object that is a TRTTI.
          if (!dynamic_cast<TRTTI*>(THostObject::Live(word))) return "no class record" + where;
          break;
        case Operand::SuperMethod:
        case Operand::Native:
          if (!FromLowAddress<TFunction>(word)) return "no function record" + where;
          break;
        default:
          break;
      }
    }
    // The depth after the instruction comes from its stack effect. `next` is the fall-through
    // index.
    const int after = d + StackEffect(ins);
    const size_t next = at + InstructionWords(ins, static_cast<uint32_t>(code.size() - at));
    if (IsJumpOpcode(op)) {
      // The offset is in bytes from the jump's own start. For example, -8 at word 10 targets word
      // 10 - 2 = 8.
      const int32_t offset = static_cast<int32_t>(ins[1]);
      if (offset % 4 != 0) return "odd jump offset";
      const int64_t target = static_cast<int64_t>(at) + offset / 4;
      if (target < 0 || target >= static_cast<int64_t>(code.size())) return "jump out of code";
      // Jump_And / Jump_Or keep their value when they jump.
      const int jumped = (op == Op_Jump_And || op == Op_Jump_Or) ? d : after;
      fault = reach(static_cast<size_t>(target), jumped, at);
      if (!fault.empty()) break;
      // An unconditional jump has no fall-through path.
      if (op == Op_Jump) continue;
    }
    fault = reach(next, after, at);
  }
  return fault;
}

class RandomPrograms : public testing::CompilerTest {
 protected:
  // The class file of `cls` reads back into a fresh record with the same code.
  void ExpectClassFileRoundTrip(TRTTI* cls, const std::string& source) {
    // The copy is placed beside the original in classes.lang. The class file is written and read
    // back with the same second argument, 2, and the same source text.
    TRTTI* copy = AddClass("Copy");
    try {
      EXPECT_TRUE(ReadClassFile(copy, WriteClassFile(cls, 2, source), 2, source)) << source;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << source;
    }
    // Listings are compared only when the copy ended up compiled.
    if (copy->Compiled) {
      EXPECT_EQ(testing::Listing(copy->Info), testing::Listing(cls->Info)) << source;
      for (TFunction* fn : cls->Methods) {
        auto* normal = dynamic_cast<TNormalFunction*>(fn);
        if (!normal || normal->OwnerClass != cls) continue;
        // Methods are matched by their index in the table, so reading must rebuild the table in
        // the same order.
        auto* read = dynamic_cast<TNormalFunction*>(copy->MethodAt(cls->IndexOfMethod(fn)));
        ASSERT_NE(read, nullptr) << source;
        EXPECT_EQ(testing::Listing(read->Code), testing::Listing(normal->Code)) << source;
      }
    }
    DestroyResource(copy);
  }
};

TEST_F(RandomPrograms, CompileWithoutCrashingIntoWellFormedCode) {
  // R0 is in kClasses, so "extends R0" and "new R0" in generated code can resolve to it.
  Compile("R0", "extends Object;\nconstructor init(a) { }\nfunction f(a, b) { }\n");
  // The fixed seed keeps the 1500 programs the same on every run.
  ProgramMaker maker(20240611);
  int parsed = 0, compiled = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string source = maker.Program();
    TRTTI* cls = AddClass("Gen");
    TCompileError error;
    // As in the fixture's Compile, a true result means the compile failed.
    const bool failed = CompileClassSource(cls, source, false, &error);
    // A success counts as parsed, and so does an error whose message begins with "Gen:".
    if (!failed || error.Message.rfind("Gen:", 0) == 0) ++parsed;
    if (failed) {
      EXPECT_FALSE(cls->Compiled);
      EXPECT_FALSE(error.Message.empty());
    } else if (cls->Compiled) {
      ++compiled;
      // Unfused restores the generator's opcodes, so the stack effects checked are those of
      // unfused code.
      std::string fault = CheckCode(testing::Unfused(*cls->Info), false);
      EXPECT_EQ(fault, "") << source;
      for (TFunction* fn : cls->Methods) {
        auto* normal = dynamic_cast<TNormalFunction*>(fn);
        if (!normal || normal->OwnerClass != cls) continue;
        ASSERT_NE(normal->Code, nullptr) << source;
        fault = CheckCode(testing::Unfused(*normal->Code), true);
        EXPECT_EQ(fault, "") << source;
      }
      std::vector<std::string> listing;
      EXPECT_NO_THROW(PrintCode(cls->Info->Code.data(), cls->Info->Code.size(), listing));
      ExpectClassFileRoundTrip(cls, source);
    }
    DestroyResource(cls);
    // Stopping at the first failure keeps one bad program from repeating failures across all the
    // remaining programs.
    if (HasFailure()) break;
  }
  // The maker follows the grammar: nearly everything parses, and much compiles.
  EXPECT_GT(parsed, 1400);
  EXPECT_GT(compiled, 400);
}

}  // namespace
}  // namespace belno
