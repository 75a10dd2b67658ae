// A small resource root for compiling classes in tests:
// root { usrglobal, classes { lang { Object, ...the classes under test } } }.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/class_compiler.h"
#include "resources/resource_list.h"
#include "support/vm_fixture.h"
#include "vm/code_printer.h"
#include "vm/compile_class.h"
#include "vm/kernel_classes.h"
#include "vm/opcodes.h"
#include "vm/rtti.h"

namespace belno::testing {

// The code as the generator wrote it, before the peephole pass: the fused forms keep
// every word in place, so only their opcode words need turning back.
inline std::vector<uint32_t> Unfused(const TCompiledInfo& info) {
  std::vector<uint32_t> code(info.Code.begin(), info.Code.end());
  size_t ip = 0;
  while (ip < code.size() && code[ip] != Op_Halt) {
    code[ip] = FusedFrom(code[ip]);
    uint32_t n = InstructionWords(code.data() + ip, static_cast<uint32_t>(code.size() - ip));
    if (n == 0) break;
    ip += n;
  }
  return code;
}

// Printed forms without addresses, up to Op_Halt.
inline std::vector<std::string> Forms(const std::vector<uint32_t>& code) {
  std::vector<std::string> lines;
  PrintCode(code.data(), code.size(), lines);
  for (std::string& l : lines) l = l.substr(9);
  return lines;
}

// The generator's instructions of a piece of compiled code.
inline std::vector<std::string> Generated(const TCompiledInfo* info) {
  if (!info) return {"<no code>"};
  return Forms(Unfused(*info));
}

// The listing as the debugger shows it (optimised code, with addresses).
inline std::vector<std::string> Listing(const TCompiledInfo* info) {
  std::vector<std::string> lines;
  if (info) PrintCode(info->Code.data(), info->Code.size(), lines);
  return lines;
}

class CompilerTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    savedHook_ = CompileClassHooks().compile;
    InstallCompiler();
    root = new TResourceList("", "");
    usrglobal = new TResourceList("usrglobal", "");
    auto* classes = new TResourceList("classes", "");
    lang = new TResourceList("lang", "");
    root->AddChild(usrglobal);
    root->AddChild(classes);
    classes->AddChild(lang);
    ResourceRoot = root;
    GlobalValueList = usrglobal;
    object = Compile("Object", "native print;\nfunction toString() { return \"Object\"; }\n");
    ObjectClass = object;
  }
  void TearDown() override {
    ObjectClass = nullptr;
    DestroyResource(root);
    CompileClassHooks().compile = savedHook_;
    VmTest::TearDown();
  }

  // A class record placed in classes.lang (not compiled).
  TRTTI* AddClass(const std::string& name) {
    auto* cls = new TRTTI(name, "");
    lang->AddChild(cls);
    return cls;
  }

  // Compiles a new class; a compile error fails the test.
  TRTTI* Compile(const std::string& name, const std::string& source) {
    TRTTI* cls = AddClass(name);
    TCompileError error;
    if (CompileClassSource(cls, source, false, &error))
      ADD_FAILURE() << name << ": " << error.Message << " at " << error.Position;
    return cls;
  }

  // Compiles a class named "Bad" that must fail; the class is removed again.
  TCompileError Failure(const std::string& source) {
    TRTTI* cls = AddClass("Bad");
    TCompileError error;
    EXPECT_TRUE(CompileClassSource(cls, source, false, &error)) << source;
    EXPECT_TRUE(cls->CompileFailed);
    EXPECT_FALSE(cls->Compiled);
    DestroyResource(cls);
    return error;
  }

  TNormalFunction* Method(TRTTI* cls, const std::string& name) {
    return dynamic_cast<TNormalFunction*>(cls->FindMethod(name));
  }
  std::vector<std::string> MethodCode(TRTTI* cls, const std::string& name) {
    TNormalFunction* fn = Method(cls, name);
    return fn ? Generated(fn->Code) : std::vector<std::string>{"<no method>"};
  }

  TResourceList *root, *usrglobal, *lang;
  TRTTI* object;

 private:
  CompileClassProc savedHook_ = nullptr;
};

}  // namespace belno::testing
