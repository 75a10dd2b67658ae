/*
 * Compiles one class source file on its own and prints its code listings as UTF-8. CompileCommand
 * reads the file and builds a private resource tree: a root holding "usrglobal" and
 * "classes.lang". It compiles an Object class from empty source, then compiles the file's class
 * under the root. On success it prints the main code and each method the class owns through
 * PrintListing, which converts Shift-JIS text with Print. ResourceRoot, GlobalValueList and
 * ObjectClass are set before the first compile, and the tree is destroyed at the end.
 */
#include "compiler/compile_command.h"

#include <cstdio>
#include <exception>

#include "compiler/class_compiler.h"
#include "compiler/rtti.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "storage/paths.h"
#include "vm/code_printer.h"
#include "vm/kernel_classes.h"

namespace belno {
namespace {

void Print(const std::string& sjis) {
  // No newline is added, so callers append their own.
  std::string utf8 = platform::SjisToUtf8(sjis);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void PrintListing(const std::string& title, const TCompiledInfo* info) {
  Print(title + "\n");
  std::vector<std::string> lines;
  // A failure while listing the code becomes one line of the listing instead of ending the
  // command; a null info prints the title alone.
  try {
    if (info) PrintCode(info->Code.data(), info->Code.size(), lines);
  } catch (const std::exception& e) {
    lines.push_back(e.what());
  }
  for (const std::string& line : lines) Print("  " + line + "\n");
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes only between names, so an empty list joins to "".
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

int CompileCommand(const std::string& file) {
  const std::string path = platform::ToWindowsPath(file);
  std::string source;
  // Exit code 2 is returned before any resource is made, so nothing needs freeing.
  if (!platform::ReadWholeFile(path, source)) {
    std::fprintf(stderr, "belno: cannot read file: %s\n", file.c_str());
    return 2;
  }
  // A tree of its own: the global list and an empty classes.lang.Object to extend.
  auto* root = new TResourceList("", "");
  auto* classes = new TResourceList("classes", "");
  auto* lang = new TResourceList("lang", "");
  auto* globals = new TResourceList("usrglobal", "");
  root->AddChild(globals);
  root->AddChild(classes);
  classes->AddChild(lang);
  // Installed as the program-wide roots before either compile runs.
  ResourceRoot = root;
  GlobalValueList = globals;
  auto* object = new TRTTI("Object", "");
  lang->AddChild(object);
  // The result is not checked.
  CompileClassSource(object, "", false);
  ObjectClass = object;
  auto* cls = new TRTTI(BaseName(path), "");
  root->AddChild(cls);

  TCompileError error;
  int status = 0;
  // A true result means failure, with the message and byte offset in error.
  if (CompileClassSource(cls, source, false, &error)) {
    std::fprintf(stderr, "belno: %s: %s at byte %d\n", file.c_str(),
                 platform::SjisToUtf8(error.Message).c_str(), static_cast<int>(error.Position));
    status = 1;
  } else if (!cls->Compiled) {
    std::fprintf(stderr, "belno: %s: the superclass is not compiled\n", file.c_str());
    status = 1;
  } else {
    PrintListing("main:", cls->Info);
    for (TFunction* fn : cls->Methods) {
      auto* normal = dynamic_cast<TNormalFunction*>(fn);
      // Native functions and methods inherited from another class are left out.
      if (!normal || fn->OwnerClass != cls) continue;
      PrintListing(std::string(normal->KindName()) + " " + fn->NameText() + "(" +
                       Joined(normal->ArgNames) + ") var " + Joined(normal->LocalNames) + ":",
                   normal->Code);
    }
  }
  // The global is cleared before the tree is freed, and errors while freeing are swallowed so the
  // status already chosen is returned.
  ObjectClass = nullptr;
  try {
    DestroyResource(root);
  } catch (const std::exception&) {
  }
  return status;
}

}  // namespace belno
