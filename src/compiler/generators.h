// Code generators: the classes of the parse-tree nodes.
//
// The parser makes every node of a class chosen by the node's grammar rule (see
// CompilerCreateList), and each class knows how to generate the code of its construct
// into the compile context's writer: G_Program compiles a whole class, G_While a while
// loop, G_LValE one element of a member chain. Items are read by position, following
// the shapes of the grammar: item i is the i-th item of the node's list, groups ("[]",
// "{}") are one list holding the items of all their repetitions.
#pragma once

#include "compiler/context.h"
#include "lang/result_list.h"
#include "lang/yup.h"

namespace belno {

class TResList : public lang::TResultList {
 public:
  std::unique_ptr<lang::TResultList> NewEmpty() const override {
    return std::make_unique<TResList>();
  }
  // Generates the construct's code. Returns the number of arguments for G_ArgList and
  // 0 for everything else; the base class generates nothing.
  virtual int Generate(TContext& ctx);

  // Item i as a node, or as a token; raises std::logic_error when the item is missing
  // or of the other sort (a tree the grammar cannot produce). Only for trees parsed with
  // the compiler's tables (CompilerYup), whose nodes are all TResList.
  TResList* Node(int i) const;
  const lang::TLexElem* Tok(int i) const;
};

template <class Derived>
using TGen = lang::TResultListOf<Derived, TResList>;

#define BELNO_GENERATOR(name)             \
  class name : public TGen<name> {        \
   public:                                \
    int Generate(TContext& ctx) override; \
  };

// Classes, methods and declarations.
BELNO_GENERATOR(G_Program)
BELNO_GENERATOR(G_Extends)
BELNO_GENERATOR(G_ResourceVal)
BELNO_GENERATOR(G_FuncDecl)
BELNO_GENERATOR(G_NativeDecl)
BELNO_GENERATOR(G_VArgList)
BELNO_GENERATOR(G_VarBlock)
BELNO_GENERATOR(G_VarDecl)
// Statements.
BELNO_GENERATOR(G_Sentence)
BELNO_GENERATOR(G_ExprS)
BELNO_GENERATOR(G_Block)
BELNO_GENERATOR(G_While)
BELNO_GENERATOR(G_For)
BELNO_GENERATOR(G_Forin)
BELNO_GENERATOR(G_If)
BELNO_GENERATOR(G_Break)
BELNO_GENERATOR(G_Return)
// Expressions.
BELNO_GENERATOR(G_Expr)
BELNO_GENERATOR(G_RVal)
BELNO_GENERATOR(G_OrEx)
BELNO_GENERATOR(G_AndEx)
BELNO_GENERATOR(G_CompEx)
BELNO_GENERATOR(G_IsEx)
BELNO_GENERATOR(G_ASEx)
BELNO_GENERATOR(G_IncEx)
BELNO_GENERATOR(G_MDEx)
BELNO_GENERATOR(G_Una)
BELNO_GENERATOR(G_Par)
BELNO_GENERATOR(G_Const)
BELNO_GENERATOR(G_This)
BELNO_GENERATOR(G_NewObj)
BELNO_GENERATOR(G_ArgList)
// Member chains.
BELNO_GENERATOR(G_LVal)
BELNO_GENERATOR(G_LValE)
// Any other name (inline groups, tokens, the grammar's root): never generated.
BELNO_GENERATOR(G_Err)

#undef BELNO_GENERATOR

// The parser's OnCreateList handler: a new node of the class named for the rule (exact,
// case-sensitive names), TResList for "Comment", G_Err for any other name.
void CompilerCreateList(lang::PResListGetter p);

}  // namespace belno
