// Generation of statements. Forward jumps are written with offset 0 and patched once
// their target is known; loops collect their breaks in a list of their own.
#include "compiler/gen_support.h"
#include "compiler/prog_writer.h"

namespace belno {
namespace {

// A loop's own break list for the scope of the loop; the enclosing list comes back after.
class BreakScope {
 public:
  explicit BreakScope(TContext& ctx) : ctx_(ctx), outer_(ctx.BreakList) { ctx.BreakList = &breaks; }
  ~BreakScope() { ctx_.BreakList = outer_; }
  BreakScope(const BreakScope&) = delete;
  BreakScope& operator=(const BreakScope&) = delete;

  // Patches every break of the loop to `target`.
  void PatchBreaks(TProgWriter& w, int32_t target) {
    for (int32_t at : breaks) w.PatchJump(at, target);
  }

  std::vector<int32_t> breaks;

 private:
  TContext& ctx_;
  std::vector<int32_t>* outer_;
};

// From here on the code belongs to the statement whose expression ends at `end` (its ";",
// or the ")" of a condition): a run-time error's trace and a compile error point there.
// Without it an error in a condition or a returned expression was placed at whichever
// expression statement came before, in the method or even outside it.
void MarkStatement(TContext& ctx, const lang::TLexElem* end) {
  ctx.CurrentPos = end->Start;
  ctx.Writer->RecordPoint(ctx.Class, ctx.CurrentPos);
}

}  // namespace

// Items: Expr, ";".
int G_ExprS::Generate(TContext& ctx) {
  ctx.LValueMode = false;
  MarkStatement(ctx, Tok(1));
  Node(0)->Generate(ctx);
  ctx.Writer->EmitPop();
  return 0;
}

// Items: "{", statement group, "}".
int G_Block::Generate(TContext& ctx) {
  GenerateAll(Node(1), ctx);
  return 0;
}

// Items: "return", optional group [Expr], ";".
int G_Return::Generate(TContext& ctx) {
  TResList* value = Node(1);
  if (value->Count() == 0) {
    ctx.Writer->EmitPushThis();
  } else {
    MarkStatement(ctx, Tok(2));
    value->Node(0)->Generate(ctx);
  }
  ctx.Writer->EmitRet();
  return 0;
}

// Items: "if", "(", cond, ")", then, optional group ["else" statement].
int G_If::Generate(TContext& ctx) {
  TProgWriter& w = *ctx.Writer;
  MarkStatement(ctx, Tok(3));
  Node(2)->Generate(ctx);
  const int32_t toElse = w.Tell();
  w.EmitJumpZero(0);
  Node(4)->Generate(ctx);
  // The jump over the else part is there even when there is no else part.
  const int32_t toEnd = w.Tell();
  w.EmitJump(0);
  w.PatchJump(toElse, w.Tell());
  TResList* otherwise = Node(5);
  if (otherwise->Count() > 0) otherwise->Node(1)->Generate(ctx);
  w.PatchJump(toEnd, w.Tell());
  return 0;
}

// Items: "while", "(", cond, ")", body.
int G_While::Generate(TContext& ctx) {
  TProgWriter& w = *ctx.Writer;
  BreakScope loop(ctx);
  const int32_t top = w.Tell();
  MarkStatement(ctx, Tok(3));
  Node(2)->Generate(ctx);
  const int32_t exit = w.Tell();
  w.EmitJumpZero(0);
  Node(4)->Generate(ctx);
  w.EmitJump(top - w.Tell());
  const int32_t end = w.Tell();
  w.PatchJump(exit, end);
  loop.PatchBreaks(w, end);
  return 0;
}

// Items: "for", "(", init, ";", cond, ";", step, ")", body.
int G_For::Generate(TContext& ctx) {
  TProgWriter& w = *ctx.Writer;
  BreakScope loop(ctx);
  MarkStatement(ctx, Tok(3));
  Node(2)->Generate(ctx);
  w.EmitPop();
  const int32_t top = w.Tell();
  MarkStatement(ctx, Tok(5));
  Node(4)->Generate(ctx);
  const int32_t exit = w.Tell();
  w.EmitJumpZero(0);
  Node(8)->Generate(ctx);
  MarkStatement(ctx, Tok(7));
  Node(6)->Generate(ctx);
  w.EmitPop();
  w.EmitJump(top - w.Tell());
  const int32_t end = w.Tell();
  w.PatchJump(exit, end);
  loop.PatchBreaks(w, end);
  return 0;
}

// Items: "for", "(", target, "in", collection, ")", body. Op_DoForIn leaves the loop
// through Op_ClearForIn, and so do the breaks.
int G_Forin::Generate(TContext& ctx) {
  TProgWriter& w = *ctx.Writer;
  BreakScope loop(ctx);
  MarkStatement(ctx, Tok(5));
  {
    LValueModeScope reference(ctx, true);
    Node(2)->Generate(ctx);
  }
  Node(4)->Generate(ctx);
  w.EmitInitForIn();
  const int32_t top = w.Tell();
  w.EmitDoForIn(0);
  Node(6)->Generate(ctx);
  w.EmitJump(top - w.Tell());
  const int32_t end = w.Tell();
  w.PatchJump(top, end);
  loop.PatchBreaks(w, end);
  w.EmitClearForIn();
  return 0;
}

// Items: "break", ";". Outside a loop nothing is emitted.
int G_Break::Generate(TContext& ctx) {
  if (!ctx.BreakList) return 0;
  ctx.BreakList->push_back(ctx.Writer->Tell());
  ctx.Writer->EmitJump(0);
  return 0;
}

}  // namespace belno
