// Generation of member chains: "a.b.c(2)", "$score", "this.x", "super.draw()".
//
// A chain is generated element by element; ChainState and ChainResource carry what the
// elements so far stand for. Names at the start resolve to a local, a parameter, a
// global value, "this", "super", or else a member variable of the class, which is
// added on first use. Every element but the last leaves a value; the last leaves a
// reference when the chain is an assignment target (LValueMode).
#include "compiler/cmp_error.h"
#include "compiler/gen_support.h"
#include "compiler/prog_writer.h"
#include "platform/text.h"
#include "platform/text_case.h"
#include "vm/global_value.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// Position of `name` among `names`, compared ignoring letter case; -1 when absent.
int32_t IndexOfName(const std::vector<std::string>& names, const std::string& name) {
  const std::string key = platform::FoldCase(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (platform::FoldCase(names[i]) == key) return static_cast<int32_t>(i);
  return -1;
}

[[noreturn]] void CannotAssignToThis(const TContext& ctx) {
  throw ECmpError(SJ("thisには代入できません"), ctx);
}

// A call: "name(args)" in whatever state the chain is in.
void GenerateCall(TContext& ctx, const std::string& name, TResList* args) {
  if (ctx.LValueMode) throw ECmpError(SJ("代入式の左辺がメソッド呼び出しです"), ctx);
  TProgWriter& w = *ctx.Writer;
  TRTTI* cls = ctx.Class;
  switch (ctx.ChainState) {
    case csValue: {
      // The receiver is the value already on the stack; the method is found at run time.
      const int n = args->Generate(ctx);
      w.RecordPoint(cls, ctx.CurrentPos);
      w.EmitDCall(name, n);
      break;
    }
    case csStart:
    case csThis: {
      // After "this." the receiver is already on the stack; a second one would be left
      // behind under the call's result.
      const bool receiverPushed = ctx.ChainState == csThis;
      if (name == "super") {
        TConstructor* ctor = cls->SuperClass ? cls->SuperClass->ConstructorMethod() : nullptr;
        if (!receiverPushed) w.EmitPushThis();
        const int n = args->Generate(ctx);
        if (ctor) {
          w.RecordPoint(cls, ctx.CurrentPos);
          w.EmitSuperCall(ctor, n, "constructor");
        } else {
          // No constructor to run: the arguments are evaluated and dropped, the value is this.
          for (int i = 0; i < n; ++i) w.EmitPop();
        }
        break;
      }
      TFunction* fn = cls->FindMethod(name);
      if (!fn) throw ECmpError(SJ("メソッド") + name + SJ("は未定義です"), ctx);
      if (!receiverPushed) w.EmitPushThis();
      const int n = args->Generate(ctx);
      w.RecordPoint(cls, ctx.CurrentPos);
      if (dynamic_cast<TNativeFunction*>(fn)) {
        w.EmitNativeCall(fn, n, name);
      } else {
        w.EmitSCall(cls->MethodIndex(fn->Name), n, name);
      }
      break;
    }
    case csSuper: {
      TFunction* fn = cls->SuperClass ? cls->SuperClass->FindMethod(name) : nullptr;
      if (!fn) throw ECmpError(SJ("メソッドsuper.") + name + SJ("は未定義です"), ctx);
      if (dynamic_cast<TNativeFunction*>(fn))
        throw ECmpError(SJ("メソッドsuper.") + name + SJ("はNativeのため、呼び出せません"), ctx);
      w.EmitPushThis();
      const int n = args->Generate(ctx);
      w.RecordPoint(cls, ctx.CurrentPos);
      w.EmitSuperCall(fn, n, name);
      break;
    }
    default:
      // A resource that is not a value has nothing to call a method on.
      throw ECmpError(SJ("リソースは直接参照できません"), ctx);
  }
  ctx.ChainState = csValue;  // the call's result is a value: no Op_Deref follows
}

// A name without arguments.
void GenerateName(TContext& ctx, const std::string& name) {
  TProgWriter& w = *ctx.Writer;
  TRTTI* cls = ctx.Class;
  bool valueOnStack = false;  // the element left a value where a reference would be
  switch (ctx.ChainState) {
    case csResource: {
      TResource* child = ctx.ChainResource ? ctx.ChainResource->FindChild(name) : nullptr;
      if (!child) throw ECmpError(cls->DisplayName() + ":" + name + SJ("は未定義です"), ctx);
      ctx.ChainResource = child;
      break;
    }
    case csValue:
      if (name == "this") {
        // "x.this" is x itself, already a value on the stack.
        if (ctx.LValueMode) CannotAssignToThis(ctx);
        valueOnStack = true;
      } else {
        w.EmitDMemberValPtr(name);  // looked up by name at run time
      }
      break;
    case csStart: {
      if (name == "super") {
        ctx.ChainState = csSuper;
        break;
      }
      ctx.ChainState = csValue;
      if (TNormalFunction* fn = ctx.CurrentFunction) {
        if (int32_t local = IndexOfName(fn->LocalNames, name); local >= 0) {
          w.EmitLocalValPtr(local);
          break;
        }
        if (int32_t arg = IndexOfName(fn->ArgNames, name); arg >= 0) {
          w.EmitArgValPtr(arg);
          break;
        }
      }
      TResource* found = ctx.Root ? ctx.Root->FindPath(name) : nullptr;
      if (dynamic_cast<TGlobalValue*>(found)) {
        ctx.ChainResource = found;
        ctx.ChainState = csResource;
      } else if (name == "this") {
        if (ctx.LValueMode) CannotAssignToThis(ctx);
        w.EmitPushThis();
        ctx.ChainState = csThis;
      } else {
        w.EmitPushThis();
        w.EmitSMemberValPtr(cls->AddField(name), name);
      }
      break;
    }
    case csSuper:
      throw ECmpError("super." + name + SJ(" : super.の後ろにはメソッド呼び出ししか記述できません"),
                      ctx);
    case csThis:
      w.EmitSMemberValPtr(cls->AddField(name), name);
      ctx.ChainState = csValue;
      break;
  }
  if (ctx.ChainState == csResource && ctx.ChainResource) {
    if (TValue* slot = ctx.ChainResource->ValueRef()) {
      // A global value (or a class): a reference to its slot, relinked by name.
      w.EmitPushValue(TValue::Ref(slot), ctx.ChainResource->Name);
      ctx.ChainState = csValue;
    }
  }
  if (!ctx.LValueMode && ctx.ChainState == csValue && !valueOnStack) w.EmitDeref();
}

}  // namespace

// Items: SYMBOL or "constructor", optional group ["(" ArgList ")"].
int G_LValE::Generate(TContext& ctx) {
  const std::string name = TokenText(ctx, Tok(0));
  TResList* call = Node(1);
  if (call->Count() > 0) {
    GenerateCall(ctx, name, call->Node(1));
  } else {
    GenerateName(ctx, name);
  }
  return 0;
}

// Items: LValE, group {"." LValE}.
int G_LVal::Generate(TContext& ctx) {
  const bool wantReference = ctx.LValueMode;
  std::vector<TResList*> elements{Node(0)};
  TResList* rest = Node(1);
  for (int i = 1; i < rest->Count(); i += 2) elements.push_back(rest->Node(i));
  LValueModeScope restore(ctx, false);
  ctx.ChainState = csStart;
  for (size_t i = 0; i < elements.size(); ++i) {
    ctx.LValueMode = wantReference && i + 1 == elements.size();
    elements[i]->Generate(ctx);
  }
  if (ctx.ChainState == csResource) throw ECmpError(SJ("リソースは直接参照できません"), ctx);
  if (ctx.ChainState == csSuper)
    throw ECmpError(SJ("super : super.の後ろにはメソッド呼び出ししか記述できません"), ctx);
  return 0;
}

}  // namespace belno
