// Every example under examples/ plays headless from its page, with a few steps of
// input, to its committed picture, and reports no error in 600 steps.
#include <gtest/gtest.h>

#include "game/played_project.h"

namespace belno {
namespace {

using testing::PlayedProject;

struct Example {
  const char* name;
  const char* input;  // what a player does in the first steps
};

const Example kExamples[] = {
    {"keys", "2 down 39\n20 up 39\n22 down 40\n30 up 40\n31 down 32\n40 up 32\n41 down 88\n50 up 88\n"},
    {"drag", "2 move 150 200\n3 press 150 200 left\n4 move 200 150\n5 move 260 120\n"
             "7 release 260 120 left\n10 move 410 200\n11 press 410 200 left\n12 move 300 300\n"},
    {"tilemap", "2 down 39\n40 up 39\n41 down 40\n55 up 40\n"},
    {"sound", "5 down 49\n6 up 49\n20 down 50\n21 up 50\n"},
    {"messages", "3 down 32\n4 up 32\n"},
};

class Examples : public PlayedProject, public ::testing::WithParamInterface<Example> {};

TEST_P(Examples, PlaysToItsPicture) {
  const std::string name = GetParam().name;
  CopySource("examples/" + name, "examples/" + name);
  root.Put("in.txt", GetParam().input);
  const std::string page = root.Posix("examples/" + name + "/" + name + ".cmml");
  const Run r = Play("--frames 60 --input " + root.Posix("in.txt") + " --screenshot " +
                     root.Posix("shot.png") + " --wav-out " + root.Posix("out.wav") + " " + page);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectPicture(root.Posix("shot.png"), "example-" + name + ".png");

  const Run quiet = Play("--frames 600 " + page);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// The music example is heard: its recording is not silence.
TEST_F(PlayedProject, TheSoundExampleSounds) {
  CopySource("examples/sound", "examples/sound");
  const Run r = Play("--frames 200 --wav-out " + root.Posix("out.wav") + " " +
                     root.Posix("examples/sound/sound.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = root.Get("out.wav");
  size_t loud = 0;
  for (size_t i = 44; i < wav.size(); ++i) loud += static_cast<unsigned char>(wav[i]) != 128;
  EXPECT_GT(loud, wav.size() / 10) << loud;
}

INSTANTIATE_TEST_SUITE_P(All, Examples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace belno
