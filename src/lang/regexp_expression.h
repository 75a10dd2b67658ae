// The written forms of patterns.
//
//   /re/flags  or  m#re#flags            a match (and split) expression
//   s/re/replacement/flags  or  s#..#..#  a substitution expression
//
// The delimiter may be any punctuation byte; inside the pattern and the replacement
// a backslash keeps the next byte from ending the part. Flags: g (replace every
// occurrence), i (ignore letter case), m (^ and $ at every line), s (. matches a
// line feed too), x (spaces and # comments in the pattern are ignored).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno {

enum class TRegExpForm { Match, Substitution };

struct TRegExpExpression {
  std::string re;           // the pattern between the delimiters, as written
  std::string replacement;  // substitutions only, as written
  bool global = false;      // flag g
  bool ignoreCase = false;  // flag i
  bool multiLine = false;   // flag m
  bool dotAll = false;      // flag s
  bool extended = false;    // flag x
};

// Splits `text` into its parts; throws EBRegExpError when it is not of the form.
TRegExpExpression ParseRegExpExpression(std::string_view text, TRegExpForm form);

}  // namespace belno
