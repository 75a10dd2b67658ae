/*
 * Splits a written pattern such as s#a#b#gi into its pattern, replacement and flags. The form
 * fixes where the delimiter sits, ReadPart cuts each part at the next unescaped delimiter, and
 * every byte after the last delimiter must be a known flag. Escapes are kept as written: the
 * backslash and the byte after it both stay in the part, for the pattern and replacement readers
 * that come later.
 */
#include "lang/regexp_expression.h"

#include <cctype>

#include "lang/bregexp_error.h"

namespace belno {
namespace {

// A delimiter is any visible punctuation byte except the backslash.
bool IsDelimiter(unsigned char c) {
  // Only bytes from '!' to '~' qualify, so a space, a control byte or a non-ASCII byte is never a
  // delimiter.
  return c > 0x20 && c < 0x7F && !std::isalnum(c) && c != '\\';
}

// Reads up to the next unescaped `delim` starting at `pos`; leaves `pos` after it.
bool ReadPart(std::string_view text, size_t& pos, char delim, std::string& part) {
  size_t start = pos;
  while (pos < text.size()) {
    char c = text[pos];
    // An escape skips two bytes, so an escaped delimiter never ends the part.
    if (c == '\\' && pos + 1 < text.size()) {
      pos += 2;
      continue;
    }
    if (c == delim) {
      part.assign(text.substr(start, pos - start));
      ++pos;
      return true;
    }
    ++pos;
  }
  return false;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

TRegExpExpression ParseRegExpExpression(std::string_view text, TRegExpForm form) {
  TRegExpExpression expr;
  size_t pos = 0;
  const bool subst = form == TRegExpForm::Substitution;
  if (subst) {
    if (text.size() < 2 || text[0] != 's' || !IsDelimiter(text[1]))
      throw EBRegExpError("substitution must be written as s/pattern/replacement/: " +
                          Quoted(text));
    pos = 1;
  } else if (text.size() >= 2 && text[0] == 'm' && IsDelimiter(text[1])) {
    pos = 1;
  } else if (text.empty() || text[0] != '/') {
    throw EBRegExpError("pattern must be written as /pattern/: " + Quoted(text));
  }
  // For s#a#b# and m#a#, pos is 1 and the delimiter is '#'. For /a/, pos is 0 and the slash is the
  // delimiter. Either way pos then points at the pattern's first byte.
  const char delim = text[pos++];
  if (!ReadPart(text, pos, delim, expr.re))
    throw EBRegExpError("pattern has no closing " + std::string(1, delim) + ": " + Quoted(text));
  if (subst && !ReadPart(text, pos, delim, expr.replacement))
    throw EBRegExpError("replacement has no closing " + std::string(1, delim) + ": " +
                        Quoted(text));
  // Everything after the last delimiter is read as flags. A repeated flag only sets its field
  // again, and s/a/b/gz fails at the z.
  for (; pos < text.size(); ++pos) {
    switch (text[pos]) {
      case 'g':
        expr.global = true;
        break;
      case 'i':
        expr.ignoreCase = true;
        break;
      case 'm':
        expr.multiLine = true;
        break;
      case 's':
        expr.dotAll = true;
        break;
      case 'x':
        expr.extended = true;
        break;
      default:
        throw EBRegExpError("unknown flag '" + std::string(1, text[pos]) + "' in " + Quoted(text));
    }
  }
  return expr;
}

}  // namespace belno
