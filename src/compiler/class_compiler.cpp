#include "compiler/class_compiler.h"

#include <exception>
#include <memory>

#include "base/console.h"
#include "base/paths.h"
#include "base/time_analyzer.h"
#include "compiler/class_file_cache.h"
#include "compiler/context.h"
#include "compiler/generators.h"
#include "lang/language_definition.h"
#include "lang/lex_elem.h"
#include "lang/syntax_report.h"
#include "lang/yup.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "vm/compile_class.h"
#include "vm/kernel_classes.h"
#include "vm/resource.h"
#include "vm/rtti.h"

namespace belno {

lang::TYup& CompilerYup() {
  // Never destroyed: parse trees made from its tables may outlive static destruction.
  static lang::TYup* yup = [] {
    auto* y = new lang::TYup;
    lang::LoadLanguageDefinition(*y);
    y->SetOnCreateList(&CompilerCreateList);
    return y;
  }();
  return *yup;
}

std::string ShownSourcePath(const std::string& src) {
  return src.empty() ? src : platform::Utf8ToSjis(platform::ToPosixPath(src));
}

bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors) {
  return CompileClassSource(cls, source, showErrors, nullptr);
}

bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors,
                        TCompileError* error) {
  if (!cls->Src.empty()) {
    ConsolePrint("Compiling " + platform::ShownPath(RelativePath(cls->Src, ResourceBaseDir)));
    if (LoadCachedClass(cls, source)) return false;
  }
  // The file as the user named it when the caller knows that, else the class's source.
  const std::string file =
      error && !error->ShownPath.empty() ? error->ShownPath : ShownSourcePath(cls->Src);
  const std::string shown = file.empty() ? cls->Name : file;
  std::unique_ptr<lang::TLexList> tokens;
  auto fail = [&](const std::string& text, int32_t position, bool syntax = false) {
    // A half-built record must not look usable: back to the state before compilation.
    cls->Uncompile();
    cls->CompileFailed = true;
    const std::string where =
        syntax ? lang::DescribeSyntaxError(shown, tokens->Source(), position, *tokens)
               : lang::DescribeSourcePosition(shown, source, position, tokens.get());
    if (error) *error = {error->ShownPath, text, position, where};
    // A class source's report shows the place itself, no trace line after it; a snippet
    // (no file) is reported with its text only.
    if (showErrors && !cls->Src.empty()) ReportErrorNoTrace(text + "\n" + where, true);
    if (showErrors && cls->Src.empty()) ReportErrorAt(text, cls->Src, position, true);
    return true;
  };

  std::unique_ptr<lang::TResultList> tree;
  std::unique_ptr<lang::TCutItems> cut;
  try {
    ProfileScope checkpoint(Profiler(), 10);
    tokens = CompilerYup().TokenizeInPlace(source);  // `source` outlives the tokens
    lang::DropComments(*tokens);                     // comments are dropped before parsing
    // Declarations and statements are kept in part until their code is made.
    cut = std::make_unique<lang::TCutItems>(*tokens);
    tree = lang::TYup::Parse(*tokens, cut->Taker());
  } catch (const std::exception& e) {
    return fail(e.what(), 0);
  }
  if (!tree) return fail(SJ("文法エラー:") + file, tokens->LastTokenStart, true);

  TContext ctx(ResourceRoot, ObjectClass, cls, tokens->Source());
  ctx.CutItems = cut.get();
  cls->CompileFailed = false;
  try {
    auto* program = dynamic_cast<TResList*>(tree.get());
    if (!program) throw std::logic_error("the parse tree was not made by the compiler");
    // Compilation starts from an empty record; whatever an earlier attempt left goes.
    if (cls->Compiled || cls->Info || !cls->Methods.empty() || cls->FieldNames.Count() > 0)
      cls->Uncompile();
    program->Generate(ctx);
  } catch (const std::exception& e) {
    return fail(e.what(), ctx.CurrentPos);
  }
  // The tree and the tokens go before the class file is written: for a large source
  // they are much more than the file.
  tree.reset();
  cut.reset();
  tokens.reset();
  if (!cls->Src.empty() && cls->Compiled) SaveCachedClass(cls, source);
  return false;
}

void InstallCompiler() {
  CompileClassHooks().compile = [](TRTTI* cls, const std::string& source, bool showErrors) {
    return CompileClassSource(cls, source, showErrors, nullptr);
  };
}

}  // namespace belno
