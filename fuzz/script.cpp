// Whole programs, as `belno script` runs them: the fuzzer's bytes drive the choices of a
// small generator of classes (fields, methods, constructors, destructors, main code),
// statements, expressions, arrays, hash tables, strings and processes, so that nearly
// every input is a program that compiles and runs, and mutation explores programs rather
// than syntax errors.
//
// Every program ends: loops count to a small bound with counters nothing else assigns,
// a method calls only methods defined before it, and the main code runs under a step
// budget (update() and suspend() resume it until the budget is spent). After the run the
// globals are cleared, the collector runs, and the input's classes are destroyed.
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "compiler/eval_cache.h"
#include "fuzz_support.h"
#include "resources/page_loader.h"
#include "resources/resource_list.h"
#include "vm/collector.h"
#include "vm/compile_class.h"
#include "vm/interpreter.h"
#include "vm/low_memory.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"

using namespace belno;

namespace {

// Steps the main code of one program may take in all.
constexpr int64_t kStepBudget = 300'000;
// Script memory in use after a program past which everything left is forgotten.
constexpr size_t kMemoryBeforeUnloading = size_t(32) << 20;

class ProgramMaker {
 public:
  ProgramMaker(fuzz::Choices& c, std::string a, std::string b)
      : c_(c), classA_(std::move(a)), classB_(std::move(b)) {}

  // Helper class `name`: fields, methods f0..fN (each may call only those before it), a
  // constructor, a destructor that may store its object somewhere, and main code (what a
  // Process on it runs).
  std::string HelperClass(bool second) {
    out_.clear();
    methods_ = 0;
    inMethod_ = true;
    mainCode_ = false;
    noNew_ = false;
    Line(second ? "extends " + classA_ + ";" : "extends Object;");
    const int methods = 1 + static_cast<int>(c_.Below(4));
    for (int m = 0; m < methods; ++m) {
      Line("function f" + std::to_string(m) + "(a, b) {");
      Line("var t, u, i0, i1;");
      Block(1, 2 + c_.Below(4));
      if (c_.Chance(2)) Line("return " + Expr(0) + ";");
      Line("}");
      methods_ = m + 1;
    }
    const int total = methods_;
    if (c_.Chance(2)) {
      methods_ = 0;
      noNew_ = true;
      Line("constructor " + std::string(second ? classB_ : classA_) + "(a) {");
      if (second && c_.Chance(2)) Line("super(a);");
      Line("var t, u, i0, i1;");
      Line("k = a;");
      Block(1, 1 + c_.Below(3));
      Line("}");
      noNew_ = false;
    }
    methods_ = total;
    if (c_.Chance(2)) {
      Line("destructor d() {");
      Line("var t, u, i0, i1;");
      switch (c_.Below(6)) {
        case 0:
          Line("$g0 = this;");  // the object comes back to life
          break;
        case 1:
          Line("if ($g1 is Array) $g1.add(this);");
          break;
        case 2:
          Line("if ($g2 != null) $g2.k = this;");
          break;
        case 3:
          Line("t = new " + classA_ + "(1); t = null;");
          break;
        default:
          break;
      }
      Block(1, c_.Below(3));
      Line("}");
    }
    // Main code: what `new Process(obj)` runs, one step per exec().
    inMethod_ = false;
    Block(0, 1 + c_.Below(4));
    if (c_.Chance(2)) Line("update();");
    Block(0, c_.Below(3));
    return out_;
  }

  // The program's own main code (a snippet class).
  std::string Main() {
    out_.clear();
    inMethod_ = false;
    methods_ = 0;
    Line("extends Object;");
    mainCode_ = true;
    Block(0, 2 + c_.Below(8));
    while (!c_.Empty()) Block(0, 4);
    return out_;
  }

 private:
  void Line(const std::string& s) {
    out_ += s;
    out_ += "\r\n";
  }

  static inline const char* const kConstants[] = {
      "0",   "1",      "-1",        "2147483647", "-2147483648", "3",       "1.5",  "-0.0",
      "1e9", "0.25",   "null",      "\"\"",       "\"abc\"",     "\"a,b,c\"", "\"%3c\"",
      "\"1.5\"", "\"x\\\\y\"", "\"\\\"\"", "\"\x93\xfa\x96\x7b\"", "7"};
  static inline const char* const kBinary[] = {"+", "-", "*", "/", "%", "==", "!=", "<",
                                               ">", "<=", ">=", "&&", "||", "+", "+"};

  // A variable the program may assign: locals, fields and globals (never a loop counter).
  std::string Target() {
    static const char* const kTargets[] = {"t", "u", "k", "m", "$g0", "$g1", "$g2", "$g3"};
    static const char* const kMainTargets[] = {"t", "u", "a", "b", "$g0", "$g1", "$g2", "$g3"};
    return mainCode_ ? c_.Pick(kMainTargets) : c_.Pick(kTargets);
  }
  std::string Var() {
    static const char* const kVars[] = {"t", "u", "k", "m", "$g0", "$g1", "$g2", "$g3", "i0", "this"};
    static const char* const kMethodVars[] = {"a", "b", "t", "u", "k", "m", "$g0", "$g2", "i0", "this"};
    static const char* const kMainVars[] = {"t", "u", "a", "b", "$g0", "$g1", "$g2", "$g3", "i0", "i1"};
    if (mainCode_) return c_.Pick(kMainVars);
    return inMethod_ ? c_.Pick(kMethodVars) : c_.Pick(kVars);
  }
  std::string Class() { return c_.Chance(3) ? classB_ : classA_; }

  // A call that cannot recurse: a method calls only methods numbered below its own (of
  // this or another object), and the main codes call any.
  std::string Call(int depth) {
    const uint32_t limit = mainCode_ ? 4 : static_cast<uint32_t>(methods_);
    if (limit == 0) return c_.Pick(kConstants);
    const std::string fn = "f" + std::to_string(c_.Below(limit));
    const std::string args = "(" + Expr(depth + 1) + ", " + Expr(depth + 1) + ")";
    if (!mainCode_ && c_.Chance(2)) return fn + args;
    return Var() + "." + fn + args;
  }
  // A new object of a helper class; constructors make none (they would make each other).
  std::string New(int depth) {
    if (noNew_) return "new Array()";
    return "new " + Class() + "(" + Expr(depth + 1) + ")";
  }

  std::string Expr(int depth) {
    if (depth > 3) return c_.Chance(2) ? Var() : c_.Pick(kConstants);
    switch (c_.Below(16)) {
      case 0:
      case 1:
        return c_.Pick(kConstants);
      case 2:
      case 3:
        return Var();
      case 4:
      case 5:
        return "(" + Expr(depth + 1) + " " + c_.Pick(kBinary) + " " + Expr(depth + 1) + ")";
      case 6:
        return c_.Chance(2) ? "-" + Expr(depth + 1) : "!" + Expr(depth + 1);
      case 7:
        return New(depth);
      case 8:
        return "new Array()";
      case 9:
        return Call(depth);
      case 10:
        return "(\"\" + " + Expr(depth + 1) + ")";
      case 11: {
        static const char* const kArrayOps[] = {"size()", "get(0)", "get(-1)", "indexOf(1)",
                                                "delete(0)", "pack()", "lightIndexOf(this)"};
        return "$g1." + std::string(c_.Pick(kArrayOps));
      }
      case 12:
        return Var() + " is " + (c_.Chance(2) ? std::string("Array") : Class());
      case 13: {
        static const char* const kObjectOps[] = {"getClassName()", "toString()", "isDead()",
                                                 "rnd(5)", "valueOf(\"12\")", "trunc(2.5)",
                                                 "getGlobal(\"$g0\")", "isInt(1)"};
        return c_.Pick(kObjectOps);
      }
      case 14:
        return "new HashTable()";
      default:
        return Var() + ".k";
    }
  }

  void Block(int depth, uint32_t count) {
    for (uint32_t i = 0; i < count && !c_.Empty(); ++i) Statement(depth);
  }

  void Statement(int depth) {
    const uint32_t kind = depth > 2 ? c_.Below(6) : c_.Below(20);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        Line(Target() + " = " + Expr(0) + ";");
        return;
      case 3:
        Line(Var() + ".k = " + Expr(0) + ";");
        return;
      case 4:
        Line(Call(0) + ";");
        return;
      case 5:
        Line("print(" + Expr(1) + ");");
        return;
      case 6:
        Line("if (" + Expr(1) + ") {");
        Block(depth + 1, 1 + c_.Below(3));
        if (c_.Chance(2)) {
          Line("} else {");
          Block(depth + 1, 1 + c_.Below(2));
        }
        Line("}");
        return;
      case 7:
      case 8: {
        // Counted loops only: i0 outside, i1 inside, 0 to 3 rounds.
        const std::string i = depth == 0 ? "i0" : "i1";
        if (depth > 1) return;
        Line("for (" + i + " = 0; " + i + " < " + std::to_string(c_.Below(4)) + "; " + i + "++) {");
        Block(depth + 1, 1 + c_.Below(3));
        Line("}");
        return;
      }
      case 9:
        Line("$g1 = new Array(); $g1.add(" + Expr(1) + "); $g1.insert(0, " + Expr(1) + ");");
        return;
      case 10:
        Line("if ($g1 is Array) for (t in $g1) { u = t; }");
        return;
      case 11:
        Line("$g3 = new HashTable(); $g3.put(" + Expr(1) + ", " + Expr(1) + "); t = $g3.get(" +
             Expr(1) + "); t = $g3.keys(); t = $g3.remove(" + Expr(1) + ");");
        return;
      case 12:
        if (!mainCode_ && !inMethod_) return Line("update();");
        if (mainCode_) {
          // A process on a helper object, stepped a few times and then freed or killed.
          Line("t = " + New(1) + ";");
          Line("u = new Process(t);");
          for (uint32_t k = c_.Below(4); k > 0; --k) Line("u.exec();");
          Line(c_.Chance(2) ? "u.kill();" : "u.free();");
          Line("if (" + Expr(1) + ") t = null;");
          return;
        }
        return Line("t = " + Expr(0) + ";");
      case 13:
        Line("$g2 = " + New(1) + "; $g2.k = $g2;");  // a cycle
        return;
      case 14:
        Line("if ($g0 != null) $g0.m = " + New(1) + ";");
        return;
      case 15:
        Line("$g" + std::to_string(c_.Below(4)) + " = null;");
        return;
      case 16:
        Line("setGlobal(\"$g0\", " + Expr(1) + ");");
        return;
      case 17:
        if (mainCode_) Line("suspend();");
        return;
      case 18: {
        static const char* const kStringOps[] = {"length()", "charAt(1)", "substring(1)",
                                                 "substring(-1, 2)", "split(\",\")",
                                                 "wlength()", "wsubstring(1, 2)", "toString()",
                                                 "split(\"\", 2)", "charAt(-5)"};
        Line("t = \"\" + " + Expr(1) + "; u = t." + c_.Pick(kStringOps) + ";");
        return;
      }
      default:
        Line("t = " + Expr(0) + " + " + Expr(0) + ";");
        return;
    }
  }

  fuzz::Choices& c_;
  std::string classA_, classB_;
  std::string out_;
  int methods_ = 0;
  bool inMethod_ = false;
  bool mainCode_ = false;
  bool noNew_ = false;
};

// Runs a compiled snippet class as RunSnippet does, within kStepBudget steps.
void RunMain(TRTTI* cls) {
  EvalCache().Discard(cls, fuzz::RunBounded(cls, kStepBudget));
}

void RunSource(const std::string& source) {
  if (TRTTI* cls = EvalCache().Compile(source, false)) RunMain(cls);
}

// A class whose objects are all gone is destroyed; one with objects still referenced
// (from a kept snippet object, say) is left in place, as the player leaves it: forcing
// its objects away would leave those references dangling.
void Destroy(TRTTI* cls) {
  if (cls->LiveInstanceCount() > 0) return;
  try {
    DestroyResource(cls);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::BootKernelOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int counter = 0;
  ++counter;
  const std::string a = "FzA" + std::to_string(counter), b = "FzB" + std::to_string(counter);
  fuzz::Choices choices(data, size);
  ProgramMaker maker(choices, a, b);
  TResourceList* classes = fuzz::UsrClasses();
  std::vector<TRTTI*> made;
  std::string sources[2];
  for (const std::string& name : {a, b}) {
    const std::string source = maker.HelperClass(name == b);
    sources[name == b ? 1 : 0] = source;
    auto* cls = new TRTTI(name, "");
    classes->AddChild(cls);
    made.push_back(cls);
    try {
      CompileClass(cls, source, false);
    } catch (const std::exception&) {
    }
  }
  const std::string main = maker.Main();
  // BELNO_FUZZ_PRINT=1 shows the programs an input makes (reproducing a finding).
  if (std::getenv("BELNO_FUZZ_PRINT")) {
    for (TRTTI* cls : made) std::fprintf(stderr, "--- class %s:\n%s", cls->Name.c_str(), sources[cls == made[0] ? 0 : 1].c_str());
    std::fprintf(stderr, "--- main:\n%s", main.c_str());
  }
  RunSource(main);
  RunSource("extends Object; $g0 = null; $g1 = null; $g2 = null; $g3 = null;");
  CollectGarbage();
  for (auto it = made.rbegin(); it != made.rend(); ++it) Destroy(*it);
  // Objects that outlive their program (kept by the kernel's lists, by each other, by a
  // destructor that stored them) pile up over thousands of inputs until the script memory
  // is full and every later program fails at once. The player clears them when a page
  // is replaced; so does the fuzzer, now and then.
  if (LowBytesInUse() > kMemoryBeforeUnloading) UnloadPage();
  return 0;
}
