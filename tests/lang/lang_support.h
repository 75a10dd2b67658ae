// Helpers shared by the language front-end tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lang/language_definition.h"
#include "lang/yup.h"
#include "platform/msgbox.h"

namespace belno::lang::testing {

// Captures every message box while alive.
class MessageCapture {
 public:
  MessageCapture() {
    platform::SetMessageBoxSink([this](const std::string& t) { texts.push_back(t); });
  }
  ~MessageCapture() { platform::SetMessageBoxSink({}); }
  std::vector<std::string> texts;
};

// A TYup loaded with the language's definition texts and plain result lists.
inline std::unique_ptr<TYup> LanguageYup() {
  auto yup = std::make_unique<TYup>();
  LoadLanguageDefinition(*yup);
  yup->SetOnCreateList(DefaultCreateList);
  return yup;
}

// "kind text" of every token, e.g. {"SYMBOL a", "+= +=", "NUM 1"}.
inline std::vector<std::string> Kinds(TYup& yup, const std::string& source) {
  auto tokens = yup.Tokenize(source);
  std::vector<std::string> out;
  for (int i = 0; i < tokens->Count(); ++i)
    out.push_back((*tokens)[i].RuleName() + " " + std::string(tokens->Text(i)));
  return out;
}

// Tokenises, drops comments and parses, as compilation does.
struct ParseOutcome {
  std::unique_ptr<TLexList> tokens;
  std::unique_ptr<TResultList> tree;
  bool ok() const { return tree != nullptr; }
};
inline ParseOutcome ParseSource(TYup& yup, const std::string& source) {
  ParseOutcome r;
  r.tokens = yup.Tokenize(source);
  DropComments(*r.tokens);
  r.tree = TYup::Parse(*r.tokens);
  return r;
}

}  // namespace belno::lang::testing
