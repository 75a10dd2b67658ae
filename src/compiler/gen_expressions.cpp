// Generation of expressions: operators, constants, object creation and arguments.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "compiler/cmp_error.h"
#include "compiler/gen_support.h"
#include "compiler/prog_writer.h"
#include "platform/text.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// "a op b op c": the first operand, then each operand followed by its operator's
// instruction, left to right. Items: operand, group {operator operand}.
void GenerateLeftToRight(TResList* node, TContext& ctx) {
  node->Node(0)->Generate(ctx);
  TResList* rest = node->Node(1);
  for (int i = 0; i + 1 < rest->Count(); i += 2) {
    rest->Node(i + 1)->Generate(ctx);
    ctx.Writer->EmitOperator(ctx.Text(rest->Tok(i)));
  }
}

// "a || b || c" and "a && b && c": every operand but the last is followed by a
// conditional jump, and all of them jump to the end of the last operand.
void GenerateShortCircuit(TResList* node, TContext& ctx, bool orJumps) {
  TProgWriter& w = *ctx.Writer;
  node->Node(0)->Generate(ctx);
  TResList* rest = node->Node(1);
  std::vector<int32_t> jumps;
  for (int i = 0; i + 1 < rest->Count(); i += 2) {
    jumps.push_back(w.Tell());
    if (orJumps) {
      w.EmitJumpOr(0);
    } else {
      w.EmitJumpAnd(0);
    }
    rest->Node(i + 1)->Generate(ctx);
  }
  const int32_t end = w.Tell();
  for (int32_t at : jumps) w.PatchJump(at, end);
}

bool IsLeadByte(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The bytes a string token stands for: the text between the quotes, with "\n", "\r" and
// "\t" and "\" + any other byte decoded. The second byte of a double-byte character is
// copied as it is, even when it is a backslash.
std::string DecodeString(std::string_view token) {
  std::string out;
  if (token.size() < 2) return out;
  const std::string_view body = token.substr(1, token.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (IsLeadByte(c)) {
      out.push_back(body[i]);
      if (i + 1 < body.size()) out.push_back(body[++i]);
    } else if (c == '\\') {
      if (i + 1 == body.size()) break;  // nothing left to escape
      const char next = body[++i];
      out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next);
    } else {
      out.push_back(body[i]);
    }
  }
  return out;
}

// A number token without "." is a 32-bit integer; one that does not fit is an error,
// never a wrapped value.
int32_t IntegerLiteral(std::string_view text, const TContext& ctx) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw ECmpError("'" + std::string(text) + "' is not a valid integer value", ctx);
  return value;
}

// A number token with "." is a single-precision float; one too large for it is an error.
float FloatLiteral(std::string_view text, const TContext& ctx) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      std::fabs(value) > FLT_MAX)
    throw ECmpError("'" + std::string(text) + "' is not a valid floating point value", ctx);
  return static_cast<float>(value);
}

}  // namespace

// Items: optional group [target, operator], RVal.
int G_Expr::Generate(TContext& ctx) {
  TResList* assignment = Node(0);
  const bool assigns = assignment->Count() > 0;
  if (assigns) {
    LValueModeScope reference(ctx, true);
    assignment->Node(0)->Generate(ctx);
  }
  Node(1)->Generate(ctx);
  if (assigns) ctx.Writer->EmitOperator(ctx.Text(assignment->Tok(1)));
  return 0;
}

int G_RVal::Generate(TContext& ctx) {
  GenerateShortCircuit(this, ctx, true);
  return 0;
}

int G_OrEx::Generate(TContext& ctx) {
  GenerateShortCircuit(this, ctx, false);
  return 0;
}

int G_AndEx::Generate(TContext& ctx) {
  GenerateLeftToRight(this, ctx);
  return 0;
}

int G_CompEx::Generate(TContext& ctx) {
  GenerateLeftToRight(this, ctx);
  return 0;
}

int G_ASEx::Generate(TContext& ctx) {
  GenerateLeftToRight(this, ctx);
  return 0;
}

// Items: operand, optional group ["is" ResourceVal].
int G_IsEx::Generate(TContext& ctx) {
  Node(0)->Generate(ctx);
  TResList* test = Node(1);
  if (test->Count() == 0) return 0;
  test->Node(1)->Generate(ctx);
  auto* cls = dynamic_cast<TRTTI*>(ctx.ChainResource);
  if (!cls) throw ECmpError(SJ("isの後ろがクラスでありません"), ctx);
  ctx.Writer->EmitIs(cls);
  return 0;
}

// Items: optional group ["-" | "!"], operand.
int G_MDEx::Generate(TContext& ctx) {
  TResList* prefix = Node(0);
  Node(1)->Generate(ctx);
  if (prefix->Count() == 0) return 0;
  if (ctx.Text(prefix->Tok(0)) == "-") {
    ctx.Writer->EmitNeg();
  } else {
    ctx.Writer->EmitNot();
  }
  return 0;
}

// Items: LVal, optional group ["++" | "--"]. "x++" is exactly "x += 1".
int G_IncEx::Generate(TContext& ctx) {
  TResList* postfix = Node(1);
  if (postfix->Count() == 0) {
    LValueModeScope value(ctx, false);
    Node(0)->Generate(ctx);
    return 0;
  }
  LValueModeScope reference(ctx, true);
  Node(0)->Generate(ctx);
  ctx.Writer->EmitPushInt(1);
  ctx.Writer->EmitOperator(ctx.Text(postfix->Tok(0)) == "++" ? "+=" : "-=");
  return 0;
}

// Items: "(", Expr, ")".
int G_Par::Generate(TContext& ctx) {
  Node(1)->Generate(ctx);
  return 0;
}

int G_This::Generate(TContext& ctx) {
  ctx.Writer->EmitPushThis();
  return 0;
}

// Items: one token: "null", NUM or STRING.
int G_Const::Generate(TContext& ctx) {
  const lang::TLexElem* token = Tok(0);
  const std::string_view text = ctx.Text(token);
  TProgWriter& w = *ctx.Writer;
  const std::string& kind = token->RuleName();
  if (kind == "null") {
    w.EmitPushValue(TValue::Null(), "");
  } else if (kind == "STRING") {
    w.EmitPushString(DecodeString(text));
  } else if (text.find('.') != std::string_view::npos) {
    w.EmitPushFloat(FloatLiteral(text, ctx));
  } else {
    w.EmitPushInt(IntegerLiteral(text, ctx));
  }
  return 0;
}

// Items: "new", ResourceVal, "(", ArgList, ")".
int G_NewObj::Generate(TContext& ctx) {
  TProgWriter& w = *ctx.Writer;
  w.EmitPushFloat(0);  // the slot that receives the new object
  const int n = Node(3)->Generate(ctx);
  Node(1)->Generate(ctx);
  TResource* found = ctx.ChainResource;
  if (!found) throw ECmpError(ctx.ChainText + SJ("は定義されていません"), ctx);
  auto* cls = dynamic_cast<TRTTI*>(found);
  if (!cls) {
    throw ECmpError(
        ctx.ChainText + "(" + found->HostClassName() + ")" + SJ("はクラスではありません"), ctx);
  }
  w.EmitConstructor(cls, n);
  return 0;
}

// Items: none, or Expr, {"," Expr}. Returns the number of arguments.
int G_ArgList::Generate(TContext& ctx) {
  if (Count() == 0) return 0;
  LValueModeScope values(ctx, false);
  Node(0)->Generate(ctx);
  int n = 1;
  TResList* rest = Node(1);
  for (int i = 1; i < rest->Count(); i += 2, ++n) rest->Node(i)->Generate(ctx);
  return n;
}

}  // namespace belno
