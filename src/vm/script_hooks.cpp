/*
 * Keeps one program-wide hook record and runs script text through it. Without an evaluator, the
 * text goes to the console instead and the result is 1.
 */
#include "vm/script_hooks.h"

#include "base/console.h"
#include "platform/text.h"
#include "vm/globals.h"

namespace belno {

TScriptHooks& ScriptHooks() {
  static TScriptHooks hooks;
  return hooks;
}

int EvalSnippet(const std::string& source) {
  if (!ScriptHooks().evalSnippet) {
    ConsolePrint(SJ("スクリプトを実行できません(インタプリタがありません):") + source);
    return 1;
  }
  return ScriptHooks().evalSnippet(source);
}

TValue* EvalExpression(const std::string& text) {
  // The result code is ignored, so a failed run returns the global's slot as it already stood.
  EvalSnippet("extends Object; $_tmp_valueOf=" + text + ";");
  return FindGlobal("$_tmp_valueOf");
}

}  // namespace belno
