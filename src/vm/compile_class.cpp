/*
 * Compiles a class through the compiler hook when one is installed. Without a hook, it marks the
 * class failed and prints a console message. Either failure records kExitUnusable through
 * NoteFailure, and a true result means failure.
 */
#include "vm/compile_class.h"

#include "base/console.h"
#include "base/host_state.h"
#include "platform/text.h"
#include "vm/rtti.h"

namespace belno {

TCompileClassHooks& CompileClassHooks() {
  static TCompileClassHooks hooks;
  return hooks;
}

bool CompileClass(TRTTI* cls, const std::string& source, bool showErrors) {
  if (CompileClassHooks().compile) {
    const bool failed = CompileClassHooks().compile(cls, source, showErrors);
    if (failed) NoteFailure(kExitUnusable);
    return failed;
  }
  NoteFailure(kExitUnusable);
  cls->CompileFailed = true;
  ConsolePrint(SJ("コンパイラが組み込まれていないため、クラス") + cls->Name +
               SJ("をコンパイルできません"));
  return true;
}

}  // namespace belno
