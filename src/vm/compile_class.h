// Compiling one class record from its source text.
//
// Class initialisation, generators and snippet evaluation compile through this one
// operation. The compiler installs its implementation in CompileClassHooks(); until it
// does, every compilation fails with a console message.
#pragma once

#include <string>

namespace belno {

class TRTTI;

// Returns true when compilation failed (the class's CompileFailed is set), false when
// it succeeded or the class must wait for its superclass.
using CompileClassProc = bool (*)(TRTTI* cls, const std::string& source, bool showErrors);

struct TCompileClassHooks {
  CompileClassProc compile = nullptr;
};
TCompileClassHooks& CompileClassHooks();

bool CompileClass(TRTTI* cls, const std::string& source, bool showErrors);

}  // namespace belno
