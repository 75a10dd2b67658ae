// Running script code from host code.
//
// Resource wrappers, resource destruction, global initial values and instance
// destructors all run script code. The interpreter installs these hooks; until it
// does, nothing runs: EvalSnippet says so on the console and reports that the text
// did not run.
#pragma once

#include <string>

#include "vm/value.h"

namespace belno {

class TDestructor;

// Compiles `source` as a class of its own and runs its main code to completion.
// Returns 0 when it ran, 1 when it did not compile, 2 when a run-time error aborted it.
using EvalSnippetProc = int (*)(const std::string& source);

// Runs `destructor` for `instance` in a short-lived process of its own.
using RunDestructorProc = void (*)(TInstance* instance, TDestructor* destructor);

struct TScriptHooks {
  EvalSnippetProc evalSnippet = nullptr;
  RunDestructorProc runDestructor = nullptr;
};
TScriptHooks& ScriptHooks();

int EvalSnippet(const std::string& source);

// Evaluates "extends Object; $_tmp_valueOf=" + text + ";" and returns the value slot of
// $_tmp_valueOf (nullptr when there is no such global).
TValue* EvalExpression(const std::string& text);

}  // namespace belno
