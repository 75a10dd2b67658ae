// Compiling one class from its source text: tokenise, drop comments, parse, generate.
#pragma once

#include <cstdint>
#include <string>

namespace belno {

class TRTTI;

namespace lang {
class TYup;
}

// The program's one lexer and parser for compilation, loaded with the language's
// definition texts and the generators' OnCreateList handler.
lang::TYup& CompilerYup();

// Compiles `cls` from `source`. Returns true when compilation failed: the class's
// CompileFailed is set and, with showErrors, the error has been reported at the
// class's source path (a syntax error at the byte offset where parsing stopped, a
// compile error at the ";" of the statement being compiled). Returns false when the
// class compiled, or when it must wait for its superclass to be compiled first.
bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors);

// What a failed compilation reports: the message and the byte offset in the source.
struct TCompileError {
  // In: the path to show, as the user named the file (empty: the source path of the
  // class as a POSIX path, or the class name when it has none).
  std::string ShownPath;
  std::string Message;
  int32_t Position = 0;
  // Where that is, for people: file, line and column, the token, the source line with a
  // caret and possibly a hint (lang/syntax_report.h); Shift-JIS, lines split by "\n".
  std::string Where;
};

// The path of a class source as the user knows it: a POSIX path, in Shift-JIS.
std::string ShownSourcePath(const std::string& src);

// CompileClassSource that also hands the error, if any, to `error` (when not null).
bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors,
                        TCompileError* error);

// Makes CompileClass (host/compile_class.h) compile through CompileClassSource.
void InstallCompiler();

}  // namespace belno
