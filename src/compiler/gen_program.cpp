// Generation of a class: its superclass, its methods in two passes, its main code.
#include <memory>

#include "compiler/cmp_error.h"
#include "compiler/gen_support.h"
#include "compiler/prog_writer.h"
#include "platform/text.h"
#include "vm/peephole.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

// Runs the peephole pass over freshly finished code.
std::unique_ptr<TCompiledInfo> Optimized(std::unique_ptr<TCompiledInfo> info) {
  OptimizeCode(info->Code.data(), info->Code.size());
  return info;
}

// Collects the names of a parameter list (SYMBOL, {"," SYMBOL}).
void AppendNames(const TResList* list, const TContext& ctx, std::vector<std::string>& names) {
  for (int i = 0; i < list->Count(); ++i) {
    if (const lang::TLexElem* token = list->Token(i)) {
      if (token->RuleName() == "SYMBOL") names.push_back(TokenText(ctx, token));
    } else {
      AppendNames(list->Node(i), ctx, names);
    }
  }
}

// Appends the bytes of every token below `list`, in order.
void AppendTokenTexts(const TResList* list, const TContext& ctx, std::string& out) {
  for (int i = 0; i < list->Count(); ++i) {
    if (const lang::TLexElem* token = list->Token(i)) {
      out += ctx.Text(token);
    } else {
      AppendTokenTexts(list->Node(i), ctx, out);
    }
  }
}

}  // namespace

// Items: Extends, declaration group, statement group.
int G_Program::Generate(TContext& ctx) {
  TRTTI* cls = ctx.Class;
  ctx.CurrentFunction = nullptr;
  ctx.Pass = 1;

  Node(0)->Generate(ctx);
  if (TResource* found = ctx.ChainResource) {
    auto* super = dynamic_cast<TRTTI*>(found);
    if (!super) {
      throw ECmpError(
          ctx.ChainText + "(" + found->HostClassName() + ")" + SJ("はクラスではありません"), ctx);
    }
    cls->SuperClass = super;
    // Not compiled yet (or this very class): initialisation retries in a later pass.
    if (!super->Compiled) return 0;
    cls->InheritMethods();
  } else {
    cls->SuperClass = nullptr;
  }

  TResList* declarations = Node(1);
  GenerateAll(declarations, ctx);  // pass 1: the methods exist, without code
  ctx.Pass = 2;
  cls->InheritFields();                // inherited members keep their superclass slots
  GenerateAllOnce(declarations, ctx);  // pass 2: method bodies, each freed once made

  TProgWriter writer(cls);
  ctx.Writer = &writer;
  ctx.CurrentFunction = nullptr;
  GenerateAllOnce(Node(2), ctx);
  writer.EmitPushFloat(0);
  writer.EmitHalt();
  ctx.Writer = nullptr;
  std::unique_ptr<TCompiledInfo> info = Optimized(writer.Finish());
  delete cls->Info;
  cls->Info = info.release();
  cls->Compiled = true;
  return 0;
}

// Items: none, or "extends", ResourceVal, ";".
int G_Extends::Generate(TContext& ctx) {
  if (Count() == 0) {
    ctx.ChainResource = nullptr;
    return 0;
  }
  Node(1)->Generate(ctx);
  if (!ctx.ChainResource) throw ECmpError(ctx.ChainText + SJ("は未定義です"), ctx);
  return 0;
}

// Items: SYMBOL, {"." SYMBOL}. Emits nothing.
int G_ResourceVal::Generate(TContext& ctx) {
  std::string path;
  AppendTokenTexts(this, ctx, path);
  ctx.ChainText = path;
  ctx.ChainResource = ctx.Root ? ctx.Root->FindPath(path) : nullptr;
  return 0;
}

// Items: keyword, name, "(", VArgList, ")", VarBlock.
int G_FuncDecl::Generate(TContext& ctx) {
  TRTTI* cls = ctx.Class;
  const std::string keyword = TokenText(ctx, Tok(0));
  const std::string name = TokenText(ctx, Tok(1));
  if (ctx.Pass == 1) {
    const int32_t symbol = InternSymbol(name);
    TNormalFunction* fn;
    if (keyword == "constructor") {
      fn = new TConstructor(cls, symbol);
    } else if (keyword == "destructor") {
      fn = new TDestructor(cls, symbol);
    } else {
      fn = new TNormalFunction(cls, symbol);
    }
    ctx.CurrentFunction = fn;
    cls->DefineMethod(fn);
    return 0;
  }
  // Pass 1 put this class's function first among the methods of the name.
  auto* fn = dynamic_cast<TNormalFunction*>(cls->FindMethod(name));
  if (!fn || fn->OwnerClass != cls) throw std::logic_error("method " + name + " was not declared");
  // A later declaration of the same name replaces the whole method: its parameters,
  // locals and body, never a mixture of both declarations.
  fn->ArgNames.clear();
  fn->LocalNames.clear();
  ctx.CurrentFunction = fn;
  TProgWriter writer(cls);
  TProgWriter* outer = ctx.Writer;
  std::vector<int32_t>* outerBreaks = ctx.BreakList;
  ctx.Writer = &writer;
  ctx.BreakList = nullptr;
  Node(3)->Generate(ctx);
  Node(5)->Generate(ctx);
  // A method that falls off its end returns this.
  writer.EmitPushThis();
  writer.EmitRet();
  writer.EmitHalt();
  ctx.Writer = outer;
  ctx.BreakList = outerBreaks;
  std::unique_ptr<TCompiledInfo> code = Optimized(writer.Finish());
  delete fn->Code;
  fn->Code = code.release();
  return 0;
}

// Items: "native", name, ";". Pass 1 only; appended even over an inherited name.
int G_NativeDecl::Generate(TContext& ctx) {
  if (ctx.Pass != 1) return 0;
  const std::string name = TokenText(ctx, Tok(1));
  ctx.Class->AddMethod(new TNativeFunction(ctx.Class, InternSymbol(name)));
  return 0;
}

// Items: none, or SYMBOL, {"," SYMBOL}.
int G_VArgList::Generate(TContext& ctx) {
  if (ctx.CurrentFunction) AppendNames(this, ctx, ctx.CurrentFunction->ArgNames);
  return 0;
}

// Items: "var", VArgList, ";".
int G_VarDecl::Generate(TContext& ctx) {
  if (ctx.CurrentFunction) AppendNames(Node(1), ctx, ctx.CurrentFunction->LocalNames);
  return 0;
}

// Items: "{", VarDecl group, statement group, "}".
int G_VarBlock::Generate(TContext& ctx) {
  GenerateAll(Node(1), ctx);
  GenerateAll(Node(2), ctx);
  return 0;
}

}  // namespace belno
