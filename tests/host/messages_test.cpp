// What the player writes to the terminal about text that came from outside: an --input
// line, a file name, a string a script read. A line of a message is cut to a bounded
// length with the count of what was left out, control characters are written as escapes,
// and files are named by their POSIX paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pages/player_fixture.h"
#include "platform/text.h"

namespace belno {
namespace {

class Messages : public testing::PlayerTest {};

bool HasControlBytes(const std::string& text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

TEST_F(Messages, OutsideTextIsCutEscapedAndPathsArePosix) {
  const std::string page = root.Posix("game/page.cmml");
  Put("game/page.cmml",
      {"<resourcelist name=\"usr\">", " <resourcelist name=\"patterns\">",
       "  <cpattern name=\"$pat\" src=\"bad.png\"/>", " </resourcelist>", "</resourcelist>"});
  root.Put("game/bad.png", "these bytes are no picture");
  root.Put("big.input", "1 down " + std::string(5 * 1024 * 1024, 'x') + "\n");
  std::string japanese;
  for (int i = 0; i < 1000; ++i) japanese += "\xE3\x81\x82";  // あ
  root.Put("japanese.input", "1 inputbox ok " + japanese + "\xFF\n");
  root.Put("files/evil.txt", "x\x1b]0;owned\x07y\x1b[2J\n");
  Put("evil.belno", {"extends Object;", "r = new FileReader(\"evil.txt\");", "s = r.readLn();",
                     "w = new ResourceWriter(s + \".map\");"});
  Put("writer.belno", {"extends Object;", "w = new ResourceWriter(\"missing.map\");"});

  struct Case {
    const char* name;
    std::function<Run()> run;
    std::vector<std::string> shown;     // each must be on stderr
    std::vector<std::string> notShown;  // none may be
  } cases[] = {
      {"a 5 MB --input line",
       [&] { return Play("--frames 1 --input " + root.Posix("big.input") + " " + page); },
       {"big.input:1: the key code must be", " more characters) \u2026", "xx\")"},
       {std::string(1000, 'x')}},
      {"a long --input text in Japanese that is not UTF-8",
       [&] { return Play("--frames 1 --input " + root.Posix("japanese.input") + " " + page); },
       {"is not valid UTF-8", " more characters) \u2026", "\\xff\")"},
       {japanese.substr(0, 3 * 200)}},
      {"control characters in a file name",
       [&] { return Play("--frames 1 '" + root.Posix("game/a\x1b[2Jb\tc.cmml") + "'"); },
       {root.Posix("game/a\\x1b[2Jb\\tc.cmml") + "はありません"},
       {}},
      {"control characters a script read from a file, in an error",
       [&] { return Script("evil.belno"); },
       {"x\\x1b]0;owned\\x07y\\x1b[2J.map\". No such file"},
       {}},
      {"an image that is no picture",
       [&] { return Play("--frames 1 " + page); },
       {root.Posix("game/bad.png") + ": not a PNG file"},
       {"\\tmp\\"}},
      {"a ResourceWriter that cannot open its file",
       [&] { return Script("writer.belno"); },
       {"Cannot open file \"/", "/missing.map\". No such file"},
       {"\\missing.map", "\\tmp\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = c.run();
    const std::string err = r.err.substr(0, 20000);
    for (const std::string& text : c.shown) EXPECT_TRUE(Has(r.err, text)) << text << "\n" << err;
    for (const std::string& text : c.notShown) EXPECT_FALSE(Has(r.err, text)) << err;
    EXPECT_FALSE(HasControlBytes(r.err)) << err;
    EXPECT_LT(r.err.size(), 4000u);
    EXPECT_TRUE(platform::LooksLikeUtf8(r.err + "\u2026")) << err;
  }
}

}  // namespace
}  // namespace belno
