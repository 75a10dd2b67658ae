/*
 * Checks the player's command line twice over: ParseCommandLine is called on argument vectors and
 * its CommandLine result read, while RunBelno starts the built executable to check exit status and
 * standard output.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include "support/run_belno.h"

namespace belno {
namespace {

using testing::RunBelno;

TEST(CommandLine, ParsesOptionsAndArguments) {
  CommandLine cl = ParseCommandLine({"--headless", "--frames", "12", "page.cmml"});
  EXPECT_EQ(cl.action, CommandLine::Action::Play);
  EXPECT_TRUE(cl.options.headless);
  EXPECT_EQ(cl.options.frames, 12);
  ASSERT_EQ(cl.options.args.size(), 1u);
  EXPECT_EQ(cl.options.args[0], "page.cmml");
}

// Every case yields action Error with exactly this text; a negative or non-numeric count reads
// like a missing one, and file and directory arguments are already checked while parsing.
TEST(CommandLine, BadInputIsAnError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--frames"}, "--frames needs a number of steps"},
      {{"--frames", "x"}, "--frames needs a number of steps"},
      {{"--frames", "-3"}, "--frames needs a number of steps"},
      {{"tokens"}, "tokens needs a file"},
      {{"parse", "/no/such/file"}, "cannot read file: /no/such/file"},
      {{"--root", "/no/such/dir"}, "no such directory: /no/such/dir"},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, CommandLine::Action::Error) << c.message;
    EXPECT_EQ(cl.error, c.message);
  }
}

TEST(CommandLine, ExecutableExitCodes) {
  auto help = RunBelno("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: belno"), std::string::npos);
  auto version = RunBelno("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "belno 1.16\n");
  auto bad = RunBelno("--nope");
  // An unknown option exits with 64 and prints the parser's message after belno:, an unreadable
  // file exits with 1, so the status tells the two apart.
  EXPECT_EQ(bad.status, 64);
  EXPECT_EQ(bad.out, "belno: unknown option: --nope (see belno --help)\n");
  auto missing = RunBelno("tokens /no/such/file");
  EXPECT_EQ(missing.status, 1);
}

TEST(CommandLine, HeadlessPlayEndsAfterFrames) {
  auto r = RunBelno("--headless --frames 3");
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace belno
