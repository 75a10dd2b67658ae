// The command line as a new user meets it: every case runs the built player and checks its
// exit code (0 success, 1 a page or FILE that cannot be used or a class that does not
// compile, 2 a run-time error, 64 a usage error) and what it said.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player_fixture.h"

namespace belno::testing {
namespace {

// A page placing one object of each named class.
std::vector<std::string> PageOf(const std::vector<std::string>& classes) {
  std::vector<std::string> page = {"<resourcelist name=\"usr\">",
                                   " <resourcelist name=\"classes\">"};
  for (const std::string& c : classes)
    page.push_back("  <class name=\"" + c + "\" src=\"" + c + ".belno\"/>");
  page.push_back(" </resourcelist>");
  page.push_back(" <resourcelist name=\"gen\">");
  for (const std::string& c : classes)
    page.push_back("  <generator className=\"" + c + "\" name=\"$" + c + "\"/>");
  page.push_back(" </resourcelist>");
  page.push_back("</resourcelist>");
  return page;
}

// The declaration after a statement, as people write it.
const std::vector<std::string> kDeclarationAfterStatement = {"extends Object;", "n=0;",
                                                             "function f(){}"};

// Starts from the player fixture and adds a small playable game and a bundled game, so that each
// case shows from stdout which one actually ran.
class CommandLineTable : public PlayerTest {
 protected:
  // Writes the shared files before every test. game/hello.cmml prints "hello". Usr holds a default
  // project whose only page prints "bundled", so a run that falls back to the bundled game shows
  // it on stdout.
  void SetUp() override {
    PlayerTest::SetUp();
    Put("game/Hello.belno", {"extends Object;", "print(\"hello\");"});
    Put("game/hello.cmml", PageOf({"Hello"}));
    // A bundled game that says so: a run that fails over to it would print "bundled".
    Put("Usr/Bundled.belno", {"extends Object;", "print(\"bundled\");"});
    Put("Usr/main.cmml", PageOf({"Bundled"}));
    Put("Usr/default.belnoprj",
        {"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
         "  <page name=\"$page_main\" src=\"main.cmml\"/>", " </resourcelist>", "</resourcelist>"});
  }

  // The first argument carries the words placed before the player's own arguments, as the cases
  // use them: "-u DISPLAY" to drop a variable, "NAME=value" to set one, "-C dir" for the working
  // directory, or "" for none.
  Run WithEnv(const std::string& env, const std::string& args) { return BelnoWithEnv(env, args); }
  // Every headless case also gets --root of the fixture's directory, so the given page is the only
  // thing that varies between cases.
  Run Headless(const std::string& args) {
    return WithEnv("", "--headless --root " + root.Posix() + " " + args);
  }

  // One row of a table. The run is a lambda, so the player starts only when Check calls it, one
  // case at a time, and never while the table is being built.
  struct Case {
    Case(std::string what, std::function<Run()> run, int status, std::vector<std::string> err = {},
         std::vector<std::string> out = {})
        : what(std::move(what)),
          run(std::move(run)),
          status(status),
          err(std::move(err)),
          out(std::move(out)) {}
    std::string what;
    std::function<Run()> run;
    int status;
    std::vector<std::string> err;  // each is on stderr
    std::vector<std::string> out;  // each is on stdout; empty: stdout is empty
  };
  // Runs the cases in order and checks each one. The status is compared with stderr attached to
  // any failure. Each err text must appear in stderr, and stderr must never hold a backslash. An
  // empty out list demands an exactly empty stdout; otherwise each out text must appear somewhere
  // in stdout.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Run r = c.run();
      EXPECT_EQ(r.status, c.status) << r.err;
      for (const std::string& text : c.err) EXPECT_TRUE(Has(r.err, text)) << text << "\n" << r.err;
      // Paths are shown as the user writes them, never in the player's inner form.
      EXPECT_FALSE(Has(r.err, "\\")) << "a Windows path\n" << r.err;
      // Rows that list no stdout text therefore also assert that the player printed nothing, so a
      // failing case that quietly played a game is still caught.
      if (c.out.empty()) {
        EXPECT_EQ(r.out, "");
      }
      for (const std::string& text : c.out) EXPECT_TRUE(Has(r.out, text)) << text << "\n" << r.out;
    }
  }
};

// Seen: without a display the player waited for a window nobody could see.
TEST_F(CommandLineTable, NoDisplay) {
  // Neither case passes --headless. The first removes both display variables. The second sets
  // DISPLAY and forces SDL's dummy driver, and must still end with 1 and name the driver.
  Check({
      {"no DISPLAY or WAYLAND_DISPLAY",
       [&] { return WithEnv("-u DISPLAY -u WAYLAND_DISPLAY", "--root " + root.Posix()); },
       1,
       {"belno: no display", "try --headless"}},
      {"SDL would fall back to its dummy driver",
       [&] { return WithEnv("DISPLAY=:97 SDL_VIDEODRIVER=dummy", "--root " + root.Posix()); },
       1,
       {"belno: no display (SDL chose the \"dummy\" video driver); try --headless"}},
  });
}

// Seen: a missing, binary, empty or broken page played the bundled game or ran forever.
TEST_F(CommandLineTable, PagesThatCannotBeUsedEndTheRun) {
  // The explicit length of 16 keeps the embedded NUL bytes; building from the bare literal would
  // stop at the first NUL.
  root.Put("game/bin.cmml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  root.Put("game/empty.cmml", "");
  Put("game/Broken.belno", {"extends Object;", "n = = 1;"});
  Put("game/broken.cmml", PageOf({"Broken"}));
  Put("game/mixed.cmml", PageOf({"Broken", "Hello"}));
  Put("game/gone.cmml", PageOf({"Gone", "Hello"}));
  // Prints "before" and lets one frame pass before opening the broken page. The case below
  // therefore expects that text on stdout and still an exit code of 1.
  Put("game/Opener.belno", {"extends Object;", "print(\"before\");", "update();", "p = new Page();",
                            "p.open(\"broken.cmml\");", "update();"});
  Put("game/opener.cmml", PageOf({"Opener"}));
  std::vector<std::string> sheet = PageOf({"Hello"});
  // Placed at index 1, just inside the usr list and before classes. The element holds a whole
  // patterns list as one string with its own CRLF line breaks, and it names a sheet file that is
  // never written.
  sheet.insert(sheet.begin() + 1,
               " <resourcelist name=\"patterns\">\r\n"
               "  <cpattern name=\"$pat\" src=\"gone.png\"/>\r\n"
               " </resourcelist>");
  Put("game/nosheet.cmml", sheet);
  // The relative and windowed cases show that a FILE is named in messages exactly as it was typed.
  // The last two cases show that a usable page, or no page at all, still ends with 0.
  Check({
      {"missing page",
       [&] { return Headless(root.Posix("game/nosuch.cmml")); },
       1,
       {"game/nosuch.cmmlはありません"}},
      {"missing page, windowed",
       [&] { return WithEnv("", "--root " + root.Posix() + " nosuch.cmml"); },
       1,
       {"belno: nosuch.cmmlはありません"}},
      {"binary file",
       [&] { return Headless(root.Posix("game/bin.cmml")); },
       1,
       {"bin.cmmlはページファイルではありません"}},
      {"empty file",
       [&] { return Headless(root.Posix("game/empty.cmml")); },
       1,
       {"game/empty.cmmlはページファイルではありません"}},
      {"a class with a syntax error, no --frames",
       [&] { return Headless(root.Posix("game/broken.cmml")); },
       1,
       {"文法エラー:", "Broken.belno:2:5: found \"=\" after \"=\""}},
      {"binary file, --frames",
       [&] { return Headless("--frames 5 " + root.Posix("game/bin.cmml")); },
       1,
       {"belno: " + root.Posix("game/bin.cmml") + "はページファイルではありません"}},
      {"empty file, named relative to the working directory",
       [&] { return WithEnv("-C " + root.Posix(), "--headless --root . game/empty.cmml"); },
       1,
       {"game/empty.cmmlはページファイルではありません"}},
      {"a class with a syntax error, --frames: nothing is left to play",
       [&] { return Headless("--frames 5 " + root.Posix("game/broken.cmml")); },
       1,
       {"Broken.belno:2:5: found \"=\" after \"=\""}},
      // A page's classes are set up together: one that fails leaves the page unplayable.
      {"a broken class beside a working one",
       [&] { return Headless("--frames 3 " + root.Posix("game/mixed.cmml")); },
       1,
       {"Broken.belno:2:5: found \"=\" after \"=\""}},
      {"a class whose source is missing",
       [&] { return Headless("--frames 3 " + root.Posix("game/gone.cmml")); },
       1,
       {"belno: " + root.Posix("game/Gone.belno") + "が見つかりません"}},
      {"a running game opens a page with a broken class",
       [&] { return Headless("--frames 8 " + root.Posix("game/opener.cmml")); },
       1,
       {"Broken.belno:2:5: found \"=\" after \"=\""},
       {"before\n"}},
      {"a pattern sheet that is missing: the game plays on, the run ends with 1",
       [&] { return Headless("--frames 3 " + root.Posix("game/nosheet.cmml")); },
       1,
       {root.Posix("game/gone.png") + "というキャラクタパターンのファイルはありません"},
       {"hello\n"}},
      {"a usable page still plays",
       [&] { return Headless("--frames 2 " + root.Posix("game/hello.cmml")); },
       0,
       {},
       {"hello\n"}},
      {"no page: the bundled game plays",
       [&] { return Headless("--frames 2"); },
       0,
       {},
       {"bundled\n"}},
  });
}

// Seen: a missing pattern sheet was said twice and the run ended with 0.
TEST_F(CommandLineTable, AMissingSheetIsSaidOnceAndTheRunEndsWithOne) {
  // The page is built the same way as nosheet above. Twenty frames give the missing sheet many
  // chances to be reported again, yet the count must be exactly 1 and the game must still print
  // "hello".
  std::vector<std::string> page = PageOf({"Hello"});
  page.insert(page.begin() + 1, " <resourcelist name=\"patterns\">\r\n"
                                "  <cpattern name=\"$pat\" src=\"gone.png\"/>\r\n"
                                " </resourcelist>");
  Put("game/nosheet.cmml", page);
  const Run r = Headless("--frames 20 " + root.Posix("game/nosheet.cmml"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Count(r.err, "gone.pngというキャラクタパターンのファイルはありません"), 1u) << r.err;
  EXPECT_EQ(r.out, "hello\n");
}

// Seen: `belno game/default.belnoprj` played a black screen and ended with 0, and
// `belno game` (a folder) said "gameはありません".
TEST_F(CommandLineTable, AProjectDirectoryOrFilePlaysItsStartPage) {
  // The start page is the project's mainPage, not its first page.
  Put("game/First.belno", {"extends Object;", "print(\"first\");"});
  // First is the project's first page, while mainPage below names the second one, hello. Output of
  // "hello" therefore proves that mainPage picks the start page.
  Put("game/first.cmml", PageOf({"First"}));
  const std::vector<std::string> project = {
      "<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
      "  <page name=\"$page_first\" src=\"first.cmml\"/>",
      "  <page name=\"$page_hello\" src=\"hello.cmml\"/>", " </resourcelist>",
      " <resourcelist name=\"params\">", "  <param name=\"mainPage\" value=\"$page_hello\"/>",
      " </resourcelist>", "</resourcelist>"};
  // Written over the fixture's game directory so that the directory case and the file case read
  // the same project.
  Put("game/default.belnoprj", project);
  // A project file of another name, whose only page is the first one.
  Put("game/other.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
       "  <page name=\"$page_first\" src=\"first.cmml\"/>", " </resourcelist>",
       "</resourcelist>"});
  // A project whose pages list is empty must end with 1 and the "no pages" message, not play
  // anything.
  Put("empty/default.belnoprj", {"<resourcelist name=\"project\">",
                                 " <resourcelist name=\"pages\">", " </resourcelist>",
                                 "</resourcelist>"});
  // Its only page points at gone.cmml, which is never written. The check after the table shows the
  // run does not create it.
  Put("lost/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
       "  <page name=\"$page_gone\" src=\"gone.cmml\"/>", " </resourcelist>",
       "</resourcelist>"});
  // An existing directory with no default.belnoprj inside.
  std::filesystem::create_directories(root.Posix("bare"));
  const std::string expected =
      "expected a page file (.cmml), a project file (.belnoprj) or a project directory "
      "holding default.belnoprj";
  // A directory, a directory given with a trailing slash and its project file all reach hello.
  // other.belnoprj has no mainPage and plays its only page, first. /dev/null exists but is not a
  // regular file, so it gets the "is no file" message.
  Check({
      {"a project directory",
       [&] { return Headless("--frames 2 " + root.Posix("game")); },
       0,
       {},
       {"hello\n"}},
      {"a project directory, relative, with a slash",
       [&] { return WithEnv("-C " + root.Posix(), "--headless --root . --frames 2 game/"); },
       0,
       {},
       {"hello\n"}},
      {"its project file",
       [&] { return Headless("--frames 2 " + root.Posix("game/default.belnoprj")); },
       0,
       {},
       {"hello\n"}},
      {"a project file of another name",
       [&] { return Headless("--frames 2 " + root.Posix("game/other.belnoprj")); },
       0,
       {},
       {"first\n"}},
      {"a directory without a project",
       [&] { return Headless("--frames 2 " + root.Posix("bare")); },
       1,
       {"belno: " + root.Posix("bare") + " is a directory without default.belnoprj: " +
        expected}},
      {"a directory without a project, windowed",
       [&] { return WithEnv("", "--root " + root.Posix() + " " + root.Posix("bare")); },
       1,
       {"is a directory without default.belnoprj"}},
      {"a project file that does not exist",
       [&] { return Headless("--frames 2 " + root.Posix("game/nosuch.belnoprj")); },
       1,
       {"belno: " + root.Posix("game/nosuch.belnoprj") + "はありません"}},
      {"something that is no file",
       [&] { return Headless("--frames 2 /dev/null"); },
       1,
       {"belno: /dev/null is no file: " + expected}},
      {"a project without pages",
       [&] { return Headless("--frames 2 " + root.Posix("empty")); },
       1,
       {root.Posix("empty/default.belnoprj") + "にはページがありません"}},
      {"a project whose start page is missing",
       [&] { return Headless("--frames 2 " + root.Posix("lost")); },
       1,
       {root.Posix("lost/gone.cmml") + "はありません"}},
  });
  // The missing page is not made from the template.
  EXPECT_FALSE(std::filesystem::exists(root.Posix("lost/gone.cmml")));
}

// Seen: failures the game plays on through still ended with 0.
TEST_F(CommandLineTable, FailuresThatPlayOnGiveTheirCodeAtTheEnd) {
  // The division by zero comes only after one update(), so the error happens on a later frame
  // while Counter keeps running. The case expects "step 5" after five frames and exit code 2 at
  // the end.
  Put("game/Divider.belno", {"extends Object;", "update();", "x = 1 / 0;", "print(\"never\");"});
  Put("game/Counter.belno",
      {"extends Object;", "i = 0;", "while (1) { i++; print(\"step \" + i); update(); }"});
  Put("game/error.cmml", PageOf({"Divider", "Counter"}));
  Put("game/Size.belno",
      {"extends Object;", "print(\"picture \" + $screenWidth + \" x \" + $screenHeight);"});
  Put("game/size.cmml", PageOf({"Size"}));
  // x starts at 10 and grows by one each frame along with n. After five frames the last line is
  // "ship 5 at 15", because n = 5 and x = 10 + 5.
  Put("game/Ship.belno", {"extends Char;", "constructor Ship() { super(); x = 10; }", "n = 0;",
                          "while (x < $screenWidth) {", "  n++; x++;",
                          "  print(\"ship \" + n + \" at \" + x);", "  update();", "}"});
  Put("game/ship.cmml", PageOf({"Ship"}));
  std::vector<std::string> nobody = PageOf({"Hello"});
  // end() - 2 lands before the closing lines of gen and usr, so Nobody becomes the last generator,
  // after Hello's. Hello still prints and the run still ends with 1.
  nobody.insert(nobody.end() - 2, "  <generator className=\"Nobody\" name=\"$nobody\"/>");
  Put("game/nobody.cmml", nobody);
  Check({
      {"a run-time error in one object",
       [&] { return Headless("--frames 5 " + root.Posix("game/error.cmml")); },
       2,
       {"belno: "},
       {"step 5\n"}},
      {"a generator of a class that does not exist",
       [&] { return Headless("--frames 3 " + root.Posix("game/nobody.cmml")); },
       1,
       {"$nobodyのクラスNobodyはありません"},
       {"hello\n"}},
      {"a Char of the author's with an update loop plays",
       [&] { return Headless("--frames 5 " + root.Posix("game/ship.cmml")); },
       0,
       {},
       {"ship 5 at 15\n"}},
      {"the picture size is known to every page",
       [&] { return Headless("--frames 1 " + root.Posix("game/size.cmml")); },
       0,
       {},
       {"picture 560 x 381\n"}},
  });
}

// Seen: UTF-8 class sources and pages printed mojibake; parse refused what script ran.
TEST_F(CommandLineTable, Utf8AndShiftJisReadAlike) {
  // The global $名前 and the generator's inst_label are quoted with %22. The expected output "自機 自機
  // 敵機" shows the inst_label value replacing the "なし" set by the constructor.
  const std::vector<std::string> ship = {"// 自機のクラス", "extends Object;",
                                         "constructor Ship() { label = \"なし\"; }",
                                         "print(\"自機 \" + $名前 + \" \" + label);"};
  const std::vector<std::string> page = {
      "<resourcelist name=\"usr\">",
      " <resourcelist name=\"classes\">",
      "  <class name=\"Ship\" src=\"Ship.belno\"/>",
      " </resourcelist>",
      " <resourcelist name=\"global\">",
      "  <globalvalue name=\"$名前\" value=\"%22自機%22\"/>",
      " </resourcelist>",
      " <resourcelist name=\"gen\">",
      "  <generator className=\"Ship\" name=\"$ship\" inst_label=\"%22敵機%22\"/>",
      " </resourcelist>",
      "</resourcelist>"};
  // Converts every line to Shift-JIS, so the two directories differ only in their encoding.
  auto sjis = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(platform::Utf8ToSjis(l));
    return out;
  };
  Put("utf8/Ship.belno", ship);
  Put("utf8/page.cmml", page);
  Put("sjis/Ship.belno", sjis(ship));
  Put("sjis/page.cmml", sjis(page));
  const std::vector<std::string> script = {"extends Object;", "s = \"自機\";",
                                           "print(s + s.length());"};
  Put("utf8.belno", script);
  Put("sjis.belno", sjis(script));
  Put("emoji.belno", {"extends Object;", "// ok", "print(\"😀\");"});

  // The UTF-8 page must run cleanly, and the Shift-JIS page must print byte-for-byte the same
  // line.
  const Run u = Headless("--frames 2 " + root.Posix("utf8/page.cmml"));
  const Run s = Headless("--frames 2 " + root.Posix("sjis/page.cmml"));
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.out, "自機 自機 敵機\n") << u.err;
  EXPECT_EQ(s.out, u.out) << s.err;
  const Run su = Script("utf8.belno");
  const Run ss = Script("sjis.belno");
  // The two characters give a length of 4 in both files, so a UTF-8 source is measured exactly as
  // its Shift-JIS twin.
  EXPECT_EQ(su.out, "自機4\n") << su.err;
  EXPECT_EQ(ss.out, su.out) << ss.err;
  // Each of the three tools must succeed on the UTF-8 file, show the kanji, and print output
  // identical to that for the Shift-JIS file.
  for (const std::string tool : {"tokens", "parse", "compile"}) {
    SCOPED_TRACE(tool);
    const Run a = WithEnv("", tool + " " + root.Posix("utf8.belno") + " --root " + root.Posix());
    const Run b = WithEnv("", tool + " " + root.Posix("sjis.belno") + " --root " + root.Posix());
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_TRUE(Has(a.out, "自機")) << a.out;
    EXPECT_EQ(b.out, a.out);
  }

  // The error is placed at 3:8: in print("😀"), the emoji is the eighth character after p, r, i, n,
  // t, the parenthesis and the quote.
  Check({
      {"parse a UTF-8 source",
       [&] { return WithEnv("", "parse " + root.Posix("utf8.belno")); },
       0,
       {},
       {"自機"}},
      {"a character without a Shift-JIS form",
       [&] { return Script("emoji.belno"); },
       1,
       {"emoji.belno:3:8: U+1F600はShift-JISにない文字です"}},
      {"the same, parsed",
       [&] { return WithEnv("", "parse " + root.Posix("emoji.belno")); },
       1,
       {"emoji.belno:3:8: U+1F600はShift-JISにない文字です"}},
  });
}

// Seen: a syntax error was "byte 34" or a line, worded three ways, with Windows paths.
TEST_F(CommandLineTable, SyntaxErrorsShowWhere) {
  // The source has a function declared after the statement "n=0;", which the hint in the expected
  // text describes.
  Put("game/Decl.belno", kDeclarationAfterStatement);
  Put("game/decl.cmml", PageOf({"Decl"}));
  const std::string file = root.Posix("game/Decl.belno");
  const std::string where =
      "Decl.belno:3:1: found \"function\" after \";\" (byte 20)\n"
      "belno:   function f(){}\n"
      "belno:   ^\n"
      "belno: hint: the function on line 3 follows statements of the main "
      "code; declarations (function, constructor, destructor, native) must "
      "come before the first statement\n";
  // Each tool is checked on an absolute path and on a relative path, and play is checked through a
  // page. All must word the error identically.
  std::vector<Case> cases;
  for (const std::string tool : {"parse", "compile", "script"})
    cases.push_back(
        {tool,
         [=, this] { return WithEnv("", tool + " " + file); },
         1,
         {"belno: 文法エラー:" + file + "\nbelno: " + file.substr(0, file.size() - 10) + where}});
  // A relative FILE is named as it was given, by each tool alike.
  for (const std::string tool : {"parse", "compile", "script"})
    cases.push_back({tool + ", relative FILE",
                     [=, this] {
                       return WithEnv("-C " + root.Posix(),
                                      tool + " game/Decl.belno --root " + root.Posix());
                     },
                     1,
                     {"belno: 文法エラー:game/Decl.belno\nbelno: game/" + where}});
  // Play reaches the same error through a page and must print the same text as the tools given the
  // absolute path.
  cases.push_back(
      {"play",
       [&] { return Headless(root.Posix("game/decl.cmml")); },
       1,
       {"belno: 文法エラー:" + file + "\nbelno: " + file.substr(0, file.size() - 10) + where}});
  Check(cases);
  EXPECT_FALSE(Has(Headless(root.Posix("game/decl.cmml")).err, "\\")) << "no Windows paths";
}

// Seen: a missing FILE for script gave 2, the code of a run-time error; usage errors too.
TEST_F(CommandLineTable, FilesAndUsage) {
  // Missing files end with 1 and wrong command lines with 64, never 2, which is kept for run-time
  // errors. Help itself succeeds and lists the codes.
  Check({
      {"script, missing FILE",
       [&] { return WithEnv("", "script /no/such.belno"); },
       1,
       {"belno: cannot read file: /no/such.belno"}},
      {"tokens, missing FILE",
       [&] { return WithEnv("", "tokens /no/such.belno"); },
       1,
       {"cannot read file"}},
      {"unknown option",
       [&] { return WithEnv("", "--bogus"); },
       64,
       {"belno: unknown option: --bogus (see belno --help)"}},
      {"a tool without its FILE", [&] { return WithEnv("", "parse"); }, 64, {"parse needs a file"}},
      {"--frames without a number", [&] { return WithEnv("", "--frames x"); }, 64, {"--frames"}},
      {"help names the codes and --console=gc",
       [&] { return WithEnv("", "--help"); },
       0,
       {},
       {"exit codes:", "64  the command line is wrong", "--console=gc"}},
  });
}

// Seen: a source that did not compile still left a class file behind.
TEST_F(CommandLineTable, NoClassFileForASourceThatDidNotCompile) {
  Put("bad.belno", {"extends Object;", "x = = 1;"});
  Put("good.belno", {"extends Object;", "print(1);"});
  // Counts entries in root/Temp whose names contain the given fragment. A missing Temp directory
  // counts as zero.
  auto classFiles = [&](const std::string& name) {
    int n = 0;
    if (std::filesystem::exists(root.Posix("Temp")))
      for (const auto& e : std::filesystem::directory_iterator(root.Posix("Temp")))
        if (e.path().filename().string().find(name) != std::string::npos) ++n;
    return n;
  };
  // The failed compile must leave no file, while the good source must leave exactly one, which
  // shows the count can see a class file at all.
  EXPECT_EQ(Script("bad.belno").status, 1);
  EXPECT_EQ(classFiles("badbelno"), 0);
  EXPECT_EQ(Script("good.belno").status, 0);
  EXPECT_EQ(classFiles("goodbelno"), 1);
}

// Seen: --console printed every line twice and a line per swept class.
TEST_F(CommandLineTable, ConsoleLinesOnce) {
  // Opening a page of another project unloads the first one, which runs the collector.
  Put("game/Away.belno", {"extends Object;", "print(\"away\");", "p = new Page();",
                          "p.open(\"..\\\\other\\\\b.cmml\");"});
  // Opening the page in other unloads game. The default --console must still show "away" once, on
  // stdout, and no sweeping lines; --console=gc must show at least one.
  Put("game/away.cmml", PageOf({"Away"}));
  Put("other/B.belno", {"extends Object;", "print(\"in b\");"});
  Put("other/b.cmml", PageOf({"B"}));
  const Run plain = Headless("--console --frames 4 " + root.Posix("game/away.cmml"));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Count(plain.out + plain.err, "away\n"), 1u) << "printed once, on stdout";
  EXPECT_TRUE(Has(plain.out, "in b\n")) << plain.out;
  EXPECT_EQ(Count(plain.err, "sweeping"), 0u) << plain.err;
  const Run gc = Headless("--console=gc --frames 4 " + root.Posix("game/away.cmml"));
  EXPECT_EQ(gc.status, 0) << gc.err;
  EXPECT_GT(Count(gc.err, "sweeping"), 0u) << gc.err;
}

// Seen: Page.open of a missing page stopped everything for the rest of the run.
TEST_F(CommandLineTable, OpeningAMissingPageStartsTheCurrentOneOver) {
  // $runs counts how often the class starts. "start 2" after the failed open shows that the page
  // began again instead of stopping.
  Put("game/Opener.belno",
      {"extends Object;", "$runs = $runs + 1;", "print(\"start \" + $runs);", "update();",
       "p = new Page();", "p.open(\"nope.cmml\");", "update();", "print(\"after open\");"});
  Put("game/open.cmml", PageOf({"Opener"}));
  // Eight frames leave room for the first start, the failed open and the restart.
  const Run r = Headless("--frames 8 " + root.Posix("game/open.cmml"));
  EXPECT_EQ(r.status, 1) << "the missing page is a failure the game plays on through\n" << r.err;
  EXPECT_TRUE(Has(r.err, "belno: " + root.Posix("game/nope.cmml") + "はありません")) << r.err;
  EXPECT_TRUE(Has(r.out, "start 1\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "start 2\n")) << "the page starts over\n" << r.out;
}

// Seen: Page.open understood only "\\" between the parts of a path.
TEST_F(CommandLineTable, PageOpenTakesPosixPaths) {
  // One page opens b.cmml by a path relative to its own directory, game. The other uses the
  // absolute POSIX path. Both must reach "in b" and end with 0.
  Put("other/B.belno", {"extends Object;", "print(\"in b\");"});
  Put("other/b.cmml", PageOf({"B"}));
  Put("game/Rel.belno",
      {"extends Object;", "update();", "p = new Page();", "p.open(\"../other/b.cmml\");"});
  Put("game/rel.cmml", PageOf({"Rel"}));
  Put("game/Abs.belno", {"extends Object;", "update();", "p = new Page();",
                         "p.open(\"" + root.Posix("other/b.cmml") + "\");"});
  Put("game/abs.cmml", PageOf({"Abs"}));
  Check({
      {"relative, with \"/\"",
       [&] { return Headless("--frames 6 " + root.Posix("game/rel.cmml")); },
       0,
       {},
       {"in b\n"}},
      {"absolute POSIX path",
       [&] { return Headless("--frames 6 " + root.Posix("game/abs.cmml")); },
       0,
       {},
       {"in b\n"}},
  });
}

// Seen: a class source restored with an older time stamp kept a stale placement program.
TEST_F(CommandLineTable, ThePlacementProgramFollowsTheContentOfTheClasses) {
  std::vector<std::string> page = PageOf({"Ship"});
  // In a one-class page from PageOf, index 5 is the generator line. It is replaced to give the
  // placed Ship a speed of 7.
  page[5] = "  <generator className=\"Ship\" name=\"$Ship\" inst_speed=\"7\"/>";
  Put("game/ship.cmml", page);
  Put("game/Ship.belno", {"extends Object;", "print(\"speed \" + speed);"});
  // The first source's time stamp is saved so the restored source can be dated before it.
  const auto old = std::filesystem::last_write_time(root.Posix("game/Ship.belno"));
  const Run first = Headless("--frames 2 " + root.Posix("game/ship.cmml"));
  // Only checks that the first run got as far as mentioning speed, on either stream, so a program
  // exists before the source changes.
  EXPECT_TRUE(Has(first.err + first.out, "speed")) << first.err << first.out;
  // The version with the field comes back from a backup, older than the program.
  Put("game/Ship.belno",
      {"extends Object;", "constructor Ship() { speed = 1; }", "print(\"speed \" + speed);"});
  // Dated a day before the first source, so a decision made by time stamps alone would keep the
  // program built earlier. "speed 7" shows the new content, with its constructor and field, was
  // used.
  std::filesystem::last_write_time(root.Posix("game/Ship.belno"), old - std::chrono::hours(24));
  const Run second = Headless("--frames 2 " + root.Posix("game/ship.cmml"));
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.out, "speed 7\n")) << second.out << second.err;
}

}  // namespace
}  // namespace belno::testing
