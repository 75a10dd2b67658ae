/*
 * Checks how an input script is read, written back and played. Parse turns text into events sorted
 * by step, reports the first bad line as "file:line: reason (\"line\")", and leaves no events when
 * it fails. Format writes an event back as the line it came from. ApplyUpTo replays each event
 * once, against the shared key state in platform. Load reads a file and names it when it cannot be
 * read.
 */
#include "host/input_script.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace belno {
namespace {

TEST(InputScript, ReadsEventsInStepOrder) {
  TInputScript in;
  std::string error;
  // Comment lines starting with "#", blank lines, a CR before the LF, leading and trailing blanks
  // and tabs between fields are all accepted, so only three of the five lines carry events.
  ASSERT_TRUE(in.Parse("# keys\n3 up 65\r\n\n1 down 65\n  1\tdown 13  \n", "keys.txt", error))
      << error;
  ASSERT_EQ(in.Events().size(), 3u);
  // Ordered by step; within a step, in file order.
  EXPECT_EQ(in.Events()[0].step, 1);
  EXPECT_EQ(in.Events()[0].code, 65);
  EXPECT_TRUE(in.Events()[0].down);
  // The "13" line comes second: it has the same step as the "65" line and is later in the file.
  EXPECT_EQ(in.Events()[1].code, 13);
  EXPECT_EQ(in.Events()[2].step, 3);
  EXPECT_FALSE(in.Events()[2].down);
}

TEST(InputScript, BadLinesAreNamedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 down 65\n2 hold 65\n",
       "in.txt:2: expected \"down\", \"up\", \"move\", \"press\", \"release\", \"axis\", "
       "\"button\", \"detach\", \"inputbox\" or \"selectbox\" (\"2 hold 65\")"},
      {"2 inputbox yes\n",
       "in.txt:1: expected \"STEP inputbox ok [TEXT]\", \"... cancel\" or \"... close\" "
       "(\"2 inputbox yes\")"},
      {"2 inputbox cancel now\n",
       "in.txt:1: expected \"STEP inputbox ok [TEXT]\", \"... cancel\" or \"... close\" "
       "(\"2 inputbox cancel now\")"},
      // Text that is not UTF-8 (a stray byte, a cut-short character) is refused.
      {"2 inputbox ok a\xff" "b\n",
       "in.txt:1: the text of \"STEP inputbox ok TEXT\" is not valid UTF-8 (\"2 inputbox ok "
       "a\xff" "b\")"},
      {"2 inputbox ok \xe6\x97\n",
       "in.txt:1: the text of \"STEP inputbox ok TEXT\" is not valid UTF-8 (\"2 inputbox ok "
       "\xe6\x97\")"},
      {"2 selectbox 5\n",
       "in.txt:1: expected \"STEP selectbox N\" (N from 1 to 4) or \"STEP selectbox close\" "
       "(\"2 selectbox 5\")"},
      {"2 selectbox\n",
       "in.txt:1: expected \"STEP selectbox N\" (N from 1 to 4) or \"STEP selectbox close\" "
       "(\"2 selectbox\")"},
      {"2 press 65\n",
       "in.txt:1: expected \"STEP press X Y left\" or \"... right\" (\"2 press 65\")"},
      {"2 press 1 2 middle\n",
       "in.txt:1: expected \"STEP press X Y left\" or \"... right\" (\"2 press 1 2 middle\")"},
      {"2 move 1\n", "in.txt:1: expected \"STEP move X Y\" (\"2 move 1\")"},
      {"2 move 1 9999999\n",
       "in.txt:1: a position must be a whole number from -1000000 to 1000000 (\"2 move 1 "
       "9999999\")"},
      {"2 axis 2 0 0\n", "in.txt:1: the stick must be 0 or 1 (\"2 axis 2 0 0\")"},
      {"2 axis 0 0 65536\n",
       "in.txt:1: an axis must be a whole number from 0 to 65535 (\"2 axis 0 0 65536\")"},
      {"2 button 0 32 down\n",
       "in.txt:1: the button must be a whole number from 0 to 31 (\"2 button 0 32 down\")"},
      {"2 button 0 1 pressed\n",
       "in.txt:1: expected \"STEP button STICK N down\" or \"... up\" (\"2 button 0 1 pressed\")"},
      {"2 detach\n", "in.txt:1: expected \"STEP detach STICK\" (\"2 detach\")"},
      {"0 down 65\n", "in.txt:1: the step must be a whole number from 1 (\"0 down 65\")"},
      {"x down 65\n", "in.txt:1: the step must be a whole number from 1 (\"x down 65\")"},
      {"1 down 256\n",
       "in.txt:1: the key code must be a whole number from 0 to 255 (\"1 down 256\")"},
      {"1 down -1\n",
       "in.txt:1: the key code must be a whole number from 0 to 255 (\"1 down -1\")"},
      {"1 down 6.5\n",
       "in.txt:1: the key code must be a whole number from 0 to 255 (\"1 down 6.5\")"},
      {"\n\n1 down\r\n", "in.txt:3: expected \"STEP down CODE\" or \"STEP up CODE\" (\"1 down\")"},
      {"1 down 65 66\n",
       "in.txt:1: expected \"STEP down CODE\" or \"STEP up CODE\" (\"1 down 65 66\")"},
  };
  // Each case gets a fresh script, so nothing parsed by an earlier case can hide a failure.
  for (const Case& c : cases) {
    TInputScript in;
    std::string error;
    EXPECT_FALSE(in.Parse(c.text, "in.txt", error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(in.Events().empty());
  }
}

// The lines are already in step order, so the sorted events read back in file order. Text after
// "inputbox ok" is kept exactly, including the doubled space and UTF-8 text.
TEST(InputScript, EveryKindOfLineReadsBackAsItIsWritten) {
  const std::string text =
      "1 down 65\n1 up 13\n2 move -5 7\n2 press 10 20 left\n3 release 10 20 right\n"
      "4 axis 1 0 65535\n4 button 0 31 down\n5 button 1 0 up\n6 detach 1\n"
      "7 inputbox ok\n7 inputbox ok two  words\n7 inputbox ok 日本語\n8 inputbox cancel\n"
      "8 inputbox close\n9 selectbox 4\n9 selectbox close\n";
  TInputScript in;
  std::string error;
  ASSERT_TRUE(in.Parse(text, "t", error)) << error;
  std::string back;
  for (const TInputScript::Event& e : in.Events()) back += TInputScript::Format(e) + "\n";
  EXPECT_EQ(back, text);
}

TEST(InputScript, AppliesEachEventOnceWhenItsStepComes) {
  // Key state is global to the process, so this test clears it first and again at the end.
  platform::ReleaseAllKeys();
  TInputScript in;
  std::string error;
  ASSERT_TRUE(in.Parse("2 down 65\n4 up 65\n4 down 66\n", "t", error));
  // ApplyUpTo(n) plays the events with a step up to n that it has not played yet. No event has
  // step 1, so nothing changes.
  in.ApplyUpTo(1);
  EXPECT_FALSE(platform::IsKeyDown(65));
  in.ApplyUpTo(2);
  EXPECT_TRUE(platform::IsKeyDown(65));
  // The key is released by hand. Because ApplyUpTo(3) does not replay the step-2 event, the key
  // stays up.
  platform::SetKeyDown(65, false);  // not applied again
  in.ApplyUpTo(3);
  EXPECT_FALSE(platform::IsKeyDown(65));
  platform::SetKeyDown(65, true);
  // Skipped steps catch up in order: 65 goes up, 66 down.
  in.ApplyUpTo(10);
  EXPECT_FALSE(platform::IsKeyDown(65));
  EXPECT_TRUE(platform::IsKeyDown(66));
  platform::ReleaseAllKeys();
}

// Load fails with "cannot read input file: " followed by the path.
TEST(InputScript, MissingFileIsAnError) {
  TInputScript in;
  std::string error;
  EXPECT_FALSE(in.Load("/no/such/input", error));
  EXPECT_EQ(error, "cannot read input file: /no/such/input");
}

}  // namespace
}  // namespace belno
