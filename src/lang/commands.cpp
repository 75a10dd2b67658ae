#include "lang/commands.h"

#include <cstdio>
#include <exception>

#include "lang/language_definition.h"
#include "lang/tree_print.h"
#include "lang/yup.h"
#include "platform/fs.h"

namespace belno::lang {
namespace {

bool ReadSource(const std::string& file, std::string& out) {
  if (platform::ReadWholeFile(platform::ToWindowsPath(file), out)) return true;
  std::fprintf(stderr, "belno: cannot read file: %s\n", file.c_str());
  return false;
}

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::unique_ptr<TLexList> TokenizeSource(const std::string& source) {
  TYup yup;
  LoadLanguageDefinition(yup);
  yup.SetOnCreateList(DefaultCreateList);
  return yup.Tokenize(source);
}

}  // namespace

int TokensCommand(const std::string& file) {
  std::string source;
  if (!ReadSource(file, source)) return 2;
  try {
    Write(FormatTokens(*TokenizeSource(source)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "belno: %s\n", e.what());
    return 2;
  }
  return 0;
}

int ParseCommand(const std::string& file) {
  std::string source;
  if (!ReadSource(file, source)) return 2;
  try {
    std::unique_ptr<TLexList> tokens = TokenizeSource(source);
    DropComments(*tokens);
    std::unique_ptr<TResultList> tree = TYup::Parse(*tokens);
    if (!tree) {
      std::fprintf(stderr, "belno: 文法エラー at byte %d\n",
                   static_cast<int>(tokens->LastTokenStart));
      return 1;
    }
    Write(FormatTree(*tree, *tokens));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "belno: %s\n", e.what());
    return 2;
  }
  return 0;
}

}  // namespace belno::lang
