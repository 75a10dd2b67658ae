#include "compiler/script_runtime.h"

#include <exception>

#include "base/console.h"
#include "compiler/eval_cache.h"
#include "vm/collector.h"
#include "vm/functions.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/script_hooks.h"

namespace belno {

void RunDestructor(TInstance* instance, TDestructor* destructor) {
  if (!destructor || !destructor->Code || destructor->Code->Code.empty()) return;
  TProcess* p = nullptr;
  try {
    p = TProcess::Create(instance, destructor);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    return;
  }
  RunOnce(p);
  p->Free();
}

void InstallScriptRuntime() {
  ScriptHooks().evalSnippet = &RunSnippet;
  ScriptHooks().runDestructor = &RunDestructor;
  // Marking runs "gc_mark" methods: the collector comes with the interpreter.
  InstallCollector();
  ConsoleHooks().processTrace = [](TProcess* p) { return p->Trace(); };
}

}  // namespace belno
