#include "vm/script_hooks.h"

#include "base/console.h"
#include "platform/text.h"
#include "vm/globals.h"

namespace belno {

EvalSnippetProc EvalSnippetHook = nullptr;
RunDestructorProc RunDestructorHook = nullptr;

int EvalSnippet(const std::string& source) {
  if (!EvalSnippetHook) {
    ConsolePrint(SJ("スクリプトを実行できません(インタプリタがありません):") + source);
    return 1;
  }
  return EvalSnippetHook(source);
}

TValue* EvalExpression(const std::string& text) {
  EvalSnippet("extends Object; $_tmp_valueOf=" + text + ";");
  return FindGlobal("$_tmp_valueOf");
}

}  // namespace belno
