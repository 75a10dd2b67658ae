#include "lang/commands.h"

#include <cstdio>
#include <exception>

#include "lang/language_definition.h"
#include "lang/syntax_report.h"
#include "lang/tree_print.h"
#include "lang/yup.h"
#include "platform/fs.h"
#include "platform/message_text.h"
#include "platform/text.h"

namespace belno::lang {
namespace {

// The file's text as the compiler reads class sources: lines ending in CR LF, in
// Shift-JIS (converted from UTF-8 when the file is UTF-8).
bool ReadSource(const std::string& file, std::string& out) {
  std::string bytes;
  if (!platform::ReadWholeFile(platform::ToWindowsPath(file), bytes)) {
    platform::PrintMessage("cannot read file: " + file);
    return false;
  }
  platform::SourceTextError error;
  if (platform::SourceTextToSjis(platform::WithCrLf(bytes), out, error)) return true;
  const std::string message = platform::SjisToUtf8(platform::SourceTextMessage(file, error));
  platform::PrintMessage(message);
  return false;
}

// Each line of the Shift-JIS `report` on stderr as "belno: LINE" in UTF-8.
void Fail(const std::string& report) {
  platform::PrintMessage(platform::SjisToUtf8(report));
}

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// The tokens refer to `source`, which must outlive them.
std::unique_ptr<TLexList> TokenizeSource(const std::string& source) {
  TYup yup;
  LoadLanguageDefinition(yup);
  yup.SetOnCreateList(DefaultCreateList);
  return yup.TokenizeInPlace(source);
}

}  // namespace

int TokensCommand(const std::string& file) {
  std::string source;
  if (!ReadSource(file, source)) return 1;
  try {
    Write(FormatTokens(*TokenizeSource(source)));
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
  return 0;
}

int ParseCommand(const std::string& file) {
  std::string source;
  if (!ReadSource(file, source)) return 1;
  try {
    std::unique_ptr<TLexList> tokens = TokenizeSource(source);
    DropComments(*tokens);
    // Declarations and statements are held in part until they are written.
    TCutItems cut(*tokens);
    std::unique_ptr<TResultList> tree = TYup::Parse(*tokens, cut.Taker());
    if (!tree) {
      const std::string shown = platform::Utf8ToSjis(file);
      const std::string report =
          SJ("文法エラー:") + shown + "\n" +
          DescribeSyntaxError(shown, source, tokens->LastTokenStart, *tokens);
      Fail(report);
      return 1;
    }
    WriteTree(*tree, *tokens, Write, &cut);
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
  return 0;
}

}  // namespace belno::lang
