// The rule table: which generator class the parser makes for each grammar rule.
#include <cstring>

#include "compiler/generators.h"
#include "lang/lex_elem.h"
#include "platform/msgbox.h"

namespace belno {

int TResList::Generate(TContext&) {
  return 0;
}

TResList* TResList::Node(int i) const {
  if (i < 0 || i >= Count()) throw std::logic_error("parse tree lacks item " + std::to_string(i));
  // Every node of a tree parsed with the compiler's tables is made from one of the
  // prototypes CompilerCreateList gives, all of them TResList (the compile step checks
  // the root), so the cast needs no run-time test.
  lang::TResultList* node = List(i);
  if (!node) throw std::logic_error("parse tree item " + std::to_string(i) + " is not a node");
  return static_cast<TResList*>(node);
}

const lang::TLexElem* TResList::Tok(int i) const {
  if (i < 0 || i >= Count()) throw std::logic_error("parse tree lacks item " + std::to_string(i));
  const lang::TLexElem* token = Token(i);
  if (!token) throw std::logic_error("parse tree item " + std::to_string(i) + " is not a token");
  return token;
}

int G_Err::Generate(TContext&) {
  platform::ShowMessageBox("Error!? Usrsub");
  return 0;
}

int G_Sentence::Generate(TContext& ctx) {
  return Node(0)->Generate(ctx);
}
int G_Una::Generate(TContext& ctx) {
  return Node(0)->Generate(ctx);
}

namespace {

template <class T>
std::unique_ptr<lang::TResultList> Make() {
  return std::make_unique<T>();
}

struct RuleClass {
  const char* name;
  std::unique_ptr<lang::TResultList> (*make)();
};

constexpr RuleClass kRules[] = {
    {"Program", Make<G_Program>},
    {"Extends", Make<G_Extends>},
    {"Sentence", Make<G_Sentence>},
    {"ExprS", Make<G_ExprS>},
    {"Expr", Make<G_Expr>},
    {"RVal", Make<G_RVal>},
    {"OrEx", Make<G_OrEx>},
    {"AndEx", Make<G_AndEx>},
    {"CompEx", Make<G_CompEx>},
    {"IsEx", Make<G_IsEx>},
    {"ASEx", Make<G_ASEx>},
    {"IncEx", Make<G_IncEx>},
    {"MDEx", Make<G_MDEx>},
    {"Una", Make<G_Una>},
    {"Par", Make<G_Par>},
    {"Const", Make<G_Const>},
    {"This", Make<G_This>},
    {"NewObj", Make<G_NewObj>},
    {"LVal", Make<G_LVal>},
    {"LValE", Make<G_LValE>},
    {"ArgList", Make<G_ArgList>},
    {"Block", Make<G_Block>},
    {"While", Make<G_While>},
    {"For", Make<G_For>},
    {"Forin", Make<G_Forin>},
    {"If", Make<G_If>},
    {"Break", Make<G_Break>},
    {"Return", Make<G_Return>},
    {"FuncDecl", Make<G_FuncDecl>},
    {"NativeDecl", Make<G_NativeDecl>},
    {"VArgList", Make<G_VArgList>},
    {"VarBlock", Make<G_VarBlock>},
    {"VarDecl", Make<G_VarDecl>},
    {"Comment", Make<TResList>},
    {"ResourceVal", Make<G_ResourceVal>},
};

}  // namespace

void CompilerCreateList(lang::PResListGetter p) {
  for (const RuleClass& r : kRules) {
    if (p->Name == r.name) {
      p->List = r.make();
      return;
    }
  }
  p->List = std::make_unique<G_Err>();
}

}  // namespace belno
