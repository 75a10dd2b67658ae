#include "lang/syntax_report.h"

#include <algorithm>

#include "lang/lex_elem.h"
#include "lang/rule_table.h"

namespace belno::lang {
namespace {

bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

size_t Clamp(std::string_view source, int32_t position) {
  return std::min(source.size(), static_cast<size_t>(std::max(position, 0)));
}

// The longest part of a line or token a report shows on either side of the place it
// points at: a generated or minified source may hold one line of megabytes.
constexpr size_t kShownBytes = 60;

// The first character boundary at or after `from` in [start, end), walking whole
// characters from `start` (a trail byte can look like any other byte).
size_t CharacterBoundary(std::string_view source, size_t start, size_t from) {
  size_t i = start;
  while (i < from) i += IsLeadByte(static_cast<unsigned char>(source[i])) ? 2 : 1;
  return std::min(i, source.size());
}

size_t LineStart(std::string_view source, size_t at) {
  const size_t nl = at == 0 ? std::string_view::npos : source.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The token that starts at `at` or contains it; nullptr when none does.
const TLexElem* TokenAt(const TLexList& tokens, size_t at) {
  for (int i = 0; i < tokens.Count(); ++i) {
    const TLexElem& t = tokens[i];
    if (static_cast<size_t>(t.Start) <= at &&
        at < static_cast<size_t>(std::max(t.End, t.Start + 1)))
      return &t;
    if (static_cast<size_t>(t.Start) > at) break;
  }
  return nullptr;
}

bool IsDeclarationStart(const std::string& rule) {
  return rule == "function" || rule == "constructor" || rule == "destructor" || rule == "native";
}

// The first declaration that follows a statement of the main code at the top level, when
// it lies at or before `at` (the parse failed there because of it); nullptr otherwise.
const TLexElem* DeclarationAfterStatements(const TLexList& tokens, size_t at) {
  int depth = 0;
  bool inDeclaration = false;  // extends, native or function header and body
  bool sawStatement = false;
  for (int i = 0; i < tokens.Count(); ++i) {
    const TLexElem& t = tokens[i];
    if (static_cast<size_t>(t.Start) > at) break;
    const std::string& rule = t.RuleName();
    if (rule == "COMM") continue;
    if (depth == 0 && !inDeclaration) {
      if (IsDeclarationStart(rule)) {
        if (sawStatement) return &t;
        inDeclaration = true;
      } else if (rule == "extends") {
        inDeclaration = true;
      } else {
        sawStatement = true;
      }
    }
    if (rule == "{") {
      ++depth;
    } else if (rule == "}") {
      depth = std::max(depth - 1, 0);
      if (depth == 0 && inDeclaration) inDeclaration = false;
    } else if (rule == ";" && depth == 0 && inDeclaration) {
      inDeclaration = false;
    }
  }
  return nullptr;
}

// What the token found at the position is called.
std::string Found(std::string_view source, size_t at, const TLexList* tokens) {
  if (at >= source.size()) return "the end of the file";
  if (tokens) {
    if (const TLexElem* t = TokenAt(*tokens, at)) {
      const std::string_view text = tokens->Text(*t);
      if (text.size() <= kShownBytes) return "\"" + std::string(text) + "\"";
      const size_t cut = CharacterBoundary(text, 0, kShownBytes);
      return "\"" + std::string(text.substr(0, cut)) + "...\"";
    }
  }
  size_t end = at;
  while (end < source.size() && source[end] != '\r' && source[end] != '\n' && source[end] != ' ' &&
         end - at < 20)
    ++end;
  return "\"" + std::string(source.substr(at, end - at)) + "\"";
}

}  // namespace

void LineAndColumn(std::string_view source, int32_t position, int& line, int& column) {
  const size_t at = Clamp(source, position);
  line = 1 + static_cast<int>(std::count(source.begin(), source.begin() + at, '\n'));
  column = 1;
  for (size_t i = LineStart(source, at); i < at; ++i, ++column)
    if (IsLeadByte(static_cast<unsigned char>(source[i])) && i + 1 < at) ++i;
}

namespace {

// The source line holding `at`, then a caret under `at` (tabs kept, a double-byte,
// full-width character given two columns). A long line is shown only around `at`, its
// cut ends marked "...".
std::string LineWithCaret(std::string_view source, size_t at) {
  size_t start = LineStart(source, at);
  size_t end = source.find_first_of("\r\n", start);
  if (end == std::string_view::npos) end = source.size();
  std::string before;
  std::string after;
  if (at - start > kShownBytes) {
    start = CharacterBoundary(source, start, at - kShownBytes);
    before = "...";
  }
  if (end > at && end - at > kShownBytes) {
    end = CharacterBoundary(source, at, at + kShownBytes);
    after = "...";
  }
  std::string caret(before.size(), ' ');
  for (size_t i = start; i < at; ++i) {
    const auto c = static_cast<unsigned char>(source[i]);
    if (c == '\t') {
      caret += '\t';
    } else if (IsLeadByte(c) && i + 1 < at) {
      caret += "  ";
      ++i;
    } else {
      caret += ' ';
    }
  }
  return "\n  " + before + std::string(source.substr(start, end - start)) + after + "\n  " +
         caret + "^";
}

std::string Place(const std::string& shownPath, std::string_view source, size_t at) {
  int line = 0;
  int column = 0;
  LineAndColumn(source, static_cast<int32_t>(at), line, column);
  return shownPath + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

std::string DescribeSourcePosition(const std::string& shownPath, std::string_view source,
                                   int32_t position, const TLexList* tokens) {
  const size_t at = Clamp(source, position);
  return Place(shownPath, source, at) + " (byte " + std::to_string(position) + "): at " +
         Found(source, at, tokens) + LineWithCaret(source, at);
}

std::string DescribeSyntaxError(const std::string& shownPath, std::string_view source,
                                int32_t lastTokenStart, const TLexList& tokens) {
  const size_t last = Clamp(source, lastTokenStart);
  // The first token after the one consumed last; the end of the text when there is none.
  const TLexElem* failing = nullptr;
  for (int i = 0; i < tokens.Count() && !failing; ++i)
    if (static_cast<size_t>(tokens[i].Start) > last && tokens[i].RuleName() != "COMM")
      failing = &tokens[i];
  const size_t next = failing ? static_cast<size_t>(failing->Start) : source.size();
  const TLexElem* decl = DeclarationAfterStatements(tokens, next);
  // The place shown: the token that did not fit; but when it lies on a later line than
  // the token before it (something is missing at the end of a line, such as a ";"),
  // just after that token.
  size_t at = next;
  const TLexElem* lastToken = lastTokenStart > 0 || (tokens.Count() > 0 && tokens[0].Start == 0)
                                  ? TokenAt(tokens, last)
                                  : nullptr;
  if (!decl && lastToken &&
      source.substr(last, next - std::min(next, last)).find('\n') != std::string_view::npos)
    at = static_cast<size_t>(lastToken->End);
  std::string out = Place(shownPath, source, at) + ": found " + Found(source, next, &tokens);
  if (lastToken) out += " after " + Found(source, last, &tokens);
  out += " (byte " + std::to_string(lastTokenStart) + ")" + LineWithCaret(source, at);
  if (decl) {
    int declLine = 0;
    int declColumn = 0;
    LineAndColumn(source, decl->Start, declLine, declColumn);
    out += "\nhint: the " + decl->RuleName() + " on line " + std::to_string(declLine) +
           " follows statements of the main code; declarations (function, constructor, "
           "destructor, native) must come before the first statement";
  } else if (tokens.NestingLimitReached) {
    out +=
        "\nhint: the text nests too deeply here to be read (parentheses, blocks, if "
        "statements or signs inside each other, some hundreds of levels); split it up";
  } else if (tokens.RepetitionLimitReached) {
    out +=
        "\nhint: a list (the statements of a block or of the main code, the arguments of "
        "a call, the terms of an expression) holds at most " +
        std::to_string(kUnbounded) + " items; split it up";
  }
  return out;
}

}  // namespace belno::lang
