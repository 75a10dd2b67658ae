// Matches, substitutions and splits run through TBRegExp and through Perl on the
// same byte strings (bytes 0x80-0xFF and Shift-JIS text included); the results must
// be identical.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/bregexp.h"
#include "platform/text.h"

namespace belno {
namespace {

using platform::Utf8ToSjis;

struct Case {
  char kind;  // 'M' match, 'S' substitution, 'P' split
  std::string re;
  std::string flags;
  std::string replacement;
  std::string target;
  int limit = 0;
};

// Each byte becomes two lowercase hex digits, high half first, so byte 0xA5 gives "a5". Reading
// through unsigned char keeps bytes 0x80-0xFF from turning negative and indexing outside digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reads pairs of hex digits back into bytes, so "a5" gives byte 0xA5. Because the loop needs i + 1
// < size, a trailing odd digit is dropped, and an empty string gives an empty result.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Splits on every tab and keeps empty fields, so "1\t\t3" gives "1", "" and "3". The last field
// runs to the end of the line because substr clamps the npos-based length.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Runs every case through perl at once; one output line per case.
std::vector<std::string> RunPerl(const std::vector<Case>& cases) {
  // mkstemp fills in the X's with a unique name and creates the file. Its descriptor is closed at
  // once because the file is reopened below through ofstream. If creation fails, the empty vector
  // trips the size assertion in the test.
  char path[] = "/tmp/belno-regexp-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    // Each case is one line of six tab-separated fields. Patterns, replacements and targets go as
    // hex so that tabs, newlines and high bytes in them cannot break the line format. Flags and
    // limit are plain text.
    std::ofstream in(path, std::ios::binary);
    for (const Case& c : cases)
      in << c.kind << '\t' << Hex(c.re) << '\t' << c.flags << '\t' << Hex(c.replacement) << '\t'
         << Hex(c.target) << '\t' << c.limit << '\n';
  }
  // BELNO_SOURCE_DIR is a string macro that names the source tree. The case file reaches perl as
  // its standard input.
  std::string cmd =
      std::string("perl ") + BELNO_SOURCE_DIR + "/tests/regexp/perl_oracle.pl < " + path;
  std::vector<std::string> lines;
  // All output is collected in 4096-byte chunks before it is cut into lines, so line k answers
  // case k. If popen fails, lines stays empty.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    std::istringstream s(out);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
  }
  // The temporary file is removed whether or not perl ran.
  unlink(path);
  return lines;
}

// Builds the text that TBRegExp parses. For example, {'S', ":", "g", ""} gives "s/://g", and a
// match or split with flags "i" gives "/re/i".
std::string Expression(const Case& c) {
  if (c.kind == 'S') return "s/" + c.re + "/" + c.replacement + "/" + c.flags;
  return "/" + c.re + "/" + c.flags;
}

// The Shift-JIS texts are made at run time with Utf8ToSjis, so both engines see the same
// double-byte sequences.
std::vector<Case> Cases() {
  const std::string jp = Utf8ToSjis("ようこそ日本へ、日本語の世界");
  const std::string kana = Utf8ToSjis("カタカナとひらがなとカナ");
  const std::string comma = Utf8ToSjis("、");
  const std::string fruit = Utf8ToSjis("りんご、みかん、ぶどう、、");
  // The explicit length of 10 makes the string exactly these bytes. It mixes ASCII with values
  // from 0x80 to 0xFF, some of which are Shift-JIS lead bytes.
  const std::string high("a\x80\x81\x40z\xfe\xff\x9f_1", 10);
  std::vector<Case> cases = {
      // Matches, with groups.
      {'M', "^-?[0-9]+$", "", "", "-12"},
      {'M', "^-?[0-9]+$", "", "", "12a"},
      {'M', "^([^=]+)=(.+)$", "", "", "env:statusBar=0"},
      {'M', "^([^=]+)=(.+)$", "", "", "name="},
      {'M', "<[^>]*>", "", "", "text <tag a=\"1\"> more <b>"},
      {'M', "^const_(.*)", "", "", "const_"},
      {'M', "^const_(.*)", "", "", "const_max"},
      {'M', "^\\$([\\_A-Za-z0-9]|([\\x80-\\x9f\\xa0-\\xff].))*$", "", "", "$abc_1"},
      {'M', "^\\$([\\_A-Za-z0-9]|([\\x80-\\x9f\\xa0-\\xff].))*$", "", "",
       "$" + Utf8ToSjis("変数x")},
      {'M', "^\\$([\\_A-Za-z0-9]|([\\x80-\\x9f\\xa0-\\xff].))*$", "", "", "$a-b"},
      {'M', "(a)|(b)", "", "", "xb"},
      {'M', "(a)(x)?(b)", "", "", "ab"},
      {'M', "\\w+", "", "", high},
      {'M', "\\W+", "", "", high},
      {'M', "[\\x80-\\xff]+", "", "", high},
      {'M', "(\\d+)\\.(\\d+)", "", "", "version 1.16"},
      {'M', "abc", "i", "", "xaBcx"},
      {'M', "[a-z]+", "i", "", "ABC\x83\x61"},
      {'M', "\\x83a", "i", "", "\x83\x41"},
      {'M', "^b", "m", "", "a\nb"},
      {'M', "^b", "", "", "a\nb"},
      {'M', "a.b", "s", "", "a\nb"},
      {'M', "a.b", "", "", "a\nb"},
      {'M', "\\.\\\\\\/\\:\\%\\\"\\<\\>\\_", "", "", "x.\\/:%\"<>_y"},
      {'M', Utf8ToSjis("日本"), "", "", jp},
      {'M', "(?:\\x82[\\x9f-\\xf1])+", "", "", kana},
      {'M', "(x*)", "", "", "abc"},
      {'M', "$", "", "", "ab\n"},
      {'M', "a|ab", "", "", "xab"},
      {'M', "(\\w+)\\s*=\\s*\"([^\"]*)\"", "", "", "<page src = \"index.cmml\">"},
      // Substitutions, with and without g, with $& and groups.
      {'S', "\\W", "", "\\\\$&", ", x"},
      {'S', "\\W", "g", "\\\\$&", ", x;y"},
      {'S', ":", "g", "", "no colon"},
      {'S', "\\%", "g", "\\%25", "100%%"},
      {'S', "\\.[^.]*$", "", "", "page.old.cmml"},
      {'S', "x*", "g", "-", "abc"},
      {'S', "b*", "g", "-", "abc"},
      {'S', "a*?", "g", "-", "aaa"},
      {'S', "(\\w+)=(\\w+)", "g", "$2=$1", "a=b c=d"},
      {'S', "\\\\", "g", "\\/", "a\\b\\c"},
      {'S', "([\\x80-\\xff])", "g", "[$1]", high},
      {'S', Utf8ToSjis("日本"), "g", Utf8ToSjis("世界"), jp},
      {'S', "(a)(b)?", "", "<$2|$1>", "a"},
      {'S', "^", "gm", "> ", "a\nb\n"},
      {'S', "(\\w)(\\w*)", "g", "\\u$1\\L$2", "hello WORLD"},
      {'S', "(\\w+)", "", "\\U$1\\E!", "abc def"},
      {'S', "\\s+", "g", " ", "a \t\n b"},
      {'S', "&", "g", "&amp;", "a&b&"},
      {'S', "$", "", "!", "ab"},
      {'S', "a", "g", "$&$&", "banana"},
      {'S', "o", "gi", "0", "fOo"},
      {'S', "\"", "g", "\\\\\\\"", "say \"hi\""},
      {'S', "(.)", "", "$1\\x41\\t", "z"},
      {'S', "b", "", "[$`|$']", "abc"},
      {'S', "[\\x81-\\x9f\\xe0-\\xfc].", "g", "*", "a" + kana + "b"},
      {'S', "(?=b)", "g", "^", "abab"},
      // Splits with limits.
      {'P', "\\\\", "", "", "a\\b\\c", 0},
      {'P', "\\\\", "", "", "a\\b\\c", 1},
      {'P', "\\\\", "", "", "a\\b\\c", 2},
      {'P', "\\\\", "", "", "a\\b\\c\\\\", 0},
      {'P', "\\\\", "", "", "a\\b\\c\\\\", -1},
      {'P', ",", "", "", ",a,,b,,", 0},
      {'P', ",", "", "", ",a,,b,,", 2},
      {'P', ",", "", "", ",a,,b,,", -1},
      {'P', ",", "", "", ",a,,b,,", 10},
      {'P', ",", "", "", "a,b,c,d", 3},
      {'P', ",", "", "", "", 0},
      {'P', ",", "", "", "", -1},
      {'P', ",", "", "", ",,,", 0},
      {'P', ",", "", "", ",,,", -1},
      {'P', "", "", "", "abc", 0},
      {'P', "", "", "", "abc", 2},
      {'P', "x*", "", "", "axxb", 0},
      {'P', "x*", "", "", "axxb", -1},
      {'P', "(,)", "", "", "a,b,c", 0},
      {'P', "(,)", "", "", "a,b,c", 2},
      {'P', "(,)|(;)", "", "", "a,b;c,", 0},
      {'P', "(,)|(;)", "", "", "a,b;c,", -1},
      {'P', "\\s+", "", "", " a b ", 0},
      {'P', "\\s+", "", "", " a b ", -1},
      {'P', "^", "", "", "a\nb\nc", 0},
      {'P', comma, "", "", fruit, 0},
      {'P', comma, "", "", fruit, -1},
      {'P', "[\\x80-\\xff]", "", "", high, 0},
      {'P', "b", "", "", "abc", 1},
      {'P', "(?=b)", "", "", "abab", 0},
      {'P', "b", "i", "", "aBcbd", 0},
      // Plain byte strings (searched without the pattern engine).
      {'P', "\\, ", "", "", "a, b,c, d, ", 0},
      {'P', "ab", "", "", "xabyababz", -1},
      {'P', "\\" + comma, "", "", fruit, 2},
      {'S', "\\.\\.", "g", "-", "a..b...c"},
      {'M', "w\\-1_", "", "", "aw-1_b"},
  };
  return cases;
}

// For each case, the fields of the matching perl output line are compared with what one shared
// TBRegExp reports.
TEST(PerlDifferential, ResultsEqualPerls) {
  const std::vector<Case> cases = Cases();
  const std::vector<std::string> expected = RunPerl(cases);
  // When perl is missing or fails, there are fewer lines than cases. The assertion stops the test
  // before expected[k] is read out of range.
  ASSERT_EQ(expected.size(), cases.size()) << "perl gave no answer for every case";
  // All cases use one object, so the compiled pattern is swapped on almost every call.
  TBRegExp& re = SharedRegExp();  // one object for all: compiled patterns change each time
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string expr = Expression(c);
    SCOPED_TRACE("case " + std::to_string(k) + ": " + expr + " on hex " + Hex(c.target));
    std::vector<std::string> want = Fields(expected[k]);
    if (c.kind == 'M') {
      bool matched = re.Match(expr, c.target);
      EXPECT_EQ(matched, want[0] == "1");
      // If either side found no match, nothing more can be compared.
      if (!matched || want[0] != "1") continue;
      EXPECT_EQ(re.MatchStart(), std::stoul(want[1]));
      EXPECT_EQ(re.MatchEnd(), std::stoul(want[2]));
      // Fields from index 3 on hold one entry per group, starting with group 0, the whole match.
      // Each entry is hex, or "-" for a group perl left unset.
      std::vector<std::string> groups(want.begin() + 3, want.end());
      // Count covers the leading groups up to the first unset or empty one. For (a)(x)?(b) on "ab"
      // the groups are "6162", "61", "-", "62", so count is 2.
      int count = 0;  // leading groups that matched something
      while (count < static_cast<int>(groups.size()) && groups[count] != "-" &&
             !groups[count].empty())
        ++count;
      EXPECT_EQ(re.Count(), count);
      // Reads one group past count, which must come back as "" because "-" is compared as empty.
      // In the example above, groups 0 to 2 are checked.
      for (int i = 0; i <= count && i < static_cast<int>(groups.size()); ++i)
        EXPECT_EQ(re.Strings(i), groups[i] == "-" ? "" : Unhex(groups[i])) << "group " << i;
      // In the example, 2 + 1 < 4, so reading group 3, which lies past the first gap, must raise.
      if (count + 1 < static_cast<int>(groups.size())) {
        EXPECT_THROW(re.Strings(count + 1), EBRegExpError);
      }
    } else if (c.kind == 'S') {
      // Subst edits the copy in place. The changed flag is compared with field 0 and the final
      // bytes with field 1 as hex.
      std::string text = c.target;
      bool changed = re.Subst(expr, text);
      EXPECT_EQ(changed, want[0] == "1");
      EXPECT_EQ(Hex(text), want[1]);
    } else {
      SCOPED_TRACE("limit " + std::to_string(c.limit));
      int n = re.Split(expr, c.target, c.limit);
      // After a split, Count must report the same piece count that Split returned.
      EXPECT_EQ(re.Count(), n);
      // The count is compared as a string, so no number is parsed from a malformed field. On a
      // mismatch the piece loop is skipped, because it would read fields that are not there.
      if (std::to_string(n) != want[0]) {
        ADD_FAILURE() << "split gave " << n << " pieces, perl " << expected[k];
        continue;
      }
      // Piece i is in field 1 + i, since field 0 holds the count.
      for (int i = 0; i < n; ++i) EXPECT_EQ(Hex(re.Strings(i)), want[1 + i]) << "piece " << i;
    }
  }
}

}  // namespace
}  // namespace belno
