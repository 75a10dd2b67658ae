// The bundled game played headless from a recorded input: what it prints, its pictures
// at fixed steps, its sound, and the high-score table it leaves for the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/played_project.h"
#include "sound/music_text.h"

namespace belno {
namespace {

using testing::PlayedProject;
using testing::ReadFile;

class Game : public PlayedProject {
 protected:
  void SetUp() override {
    PlayedProject::SetUp();
    CopySource("Usr", "Usr");
  }
  Run PlayRecorded(int steps, const std::string& extra) {
    return Play("--frames " + std::to_string(steps) + " --input " + std::string(BELNO_SOURCE_DIR) +
                "/tests/game/play.rec " + extra);
  }
};

TEST_F(Game, ARecordedGameEndsInTheTableAndTheNextStartReadsItBack) {
  const Run r = PlayRecorded(3000, "--wav-out " + root.Posix("out.wav"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "high scores: 1000 BELNO 800 BELNO 600 BELNO 400 BELNO 200 BELNO",
                "stage 1 starts, score 0", "game over at stage 1, score 900",
                "high score table: 1000 BELNO, place 1",
                "high scores: 1000 BELNO 900 PLAYER 800 BELNO 600 BELNO 400 BELNO"}));
  EXPECT_EQ(root.Get("Usr/files/scores.txt"),
            "1000,BELNO\r\n900,PLAYER\r\n800,BELNO\r\n600,BELNO\r\n400,BELNO\r\n");

  // Music and effects sound: a good share of the recording is not silence.
  const std::string wav = root.Get("out.wav");
  ASSERT_GT(wav.size(), 44u + 3000u * 749u);
  size_t loud = 0;
  for (size_t i = 44; i < wav.size(); ++i) loud += static_cast<unsigned char>(wav[i]) != 128;
  EXPECT_GT(loud, wav.size() / 4) << loud;

  // The next start reads the table back from the files directory.
  const Run next = Play("--frames 5");
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Lines(next.out), (std::vector<std::string>{
                                 "high scores: 1000 BELNO 900 PLAYER 800 BELNO 600 BELNO 400 BELNO"}));
}

// The game can be won: with one star a stage and no rocks, a ship sweeping left and
// right clears the meadow, then space, and the win enters the table with its bonus.
TEST_F(Game, ASweepingShipWinsBothStages) {
  for (const char* page : {"Usr/meadow.cmml", "Usr/space.cmml"}) {
    std::string text = root.Get(page);
    for (const char* from : {"inst_goal=\"10\"", "inst_goal=\"15\""}) {
      const size_t at = text.find(from);
      if (at != std::string::npos) text.replace(at, std::string(from).size(), "inst_goal=\"1\"");
    }
    for (const char* from : {"inst_rockShare=\"3\"", "inst_rockShare=\"5\""}) {
      const size_t at = text.find(from);
      if (at != std::string::npos) text.replace(at, std::string(from).size(), "inst_rockShare=\"0\"");
    }
    root.Put(page, text);
  }
  std::string input;
  for (int t = 10; t < 1400; t += 270) {
    for (const auto& [at, what] : std::vector<std::pair<int, std::string>>{
             {0, "down 37"}, {60, "up 37"}, {70, "down 39"}, {190, "up 39"}, {200, "down 37"},
             {260, "up 37"}}) {
      input += std::to_string(t + at) + " " + what + "\n";
    }
  }
  root.Put("sweep.txt", input);
  const Run r = Play("--frames 1150 --input " + root.Posix("sweep.txt") + " " +
                     root.Posix("Usr/meadow.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "stage 1 starts, score 0", "stage 1 clear, score 100",
                              "stage 2 starts, score 100", "all clear, score 1700",
                              "high score table: 1700 PLAYER, place 0"}));
}

// Seen: a press and its release within one step (a click of xdotool, a touchpad's tap)
// never reached the game; the title's "CLICK to start" ignored it.
TEST_F(Game, APressShorterThanAStepStartsTheGame) {
  // The title reads the keys from its 21st step on; a press belongs to the step after it.
  const struct {
    const char* what;
    const char* lines;
    bool starts;
  } presses[] = {
      {"a click", "30 press 200 150 left\n30 release 200 150 left\n", true},
      {"Space", "30 down 32\n30 up 32\n", true},
      {"no press", "", false},
      {"a press made before the title reads keys is not kept", "5 down 13\n5 up 13\n", false},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.what);
    root.Put("press.txt", p.lines);
    const Run r = Play("--frames 90 --input " + root.Posix("press.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Has(r.out, "stage 1 starts, score 0\n"), p.starts) << r.out;
  }
}

// A short press is recorded as a press and a release at the step that saw it, so that
// the replay starts the game too.
TEST_F(Game, ARecordedShortPressReplays) {
  root.Put("press.txt", "30 down 32\n30 up 32\n");
  const Run r = Play("--frames 90 --input " + root.Posix("press.txt") + " --record " +
                     root.Posix("rec.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(Has(r.out, "stage 1 starts")) << r.out;
  const std::string rec = root.Get("rec.txt");
  EXPECT_TRUE(Has(rec, "30 down 32\n30 up 32\n")) << rec;
  const Run replay = Play("--frames 90 --input " + root.Posix("rec.txt"));
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, r.out);
}

TEST_F(Game, ADamagedTableGivesWayToTheDefaultOne) {
  root.Put("Usr/files/scores.txt", "garbage\r\n12,\r\n,x\r\n");
  const Run r = Play("--frames 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"high scores: 12  0 - 0 - 0 - 0 -"}));
}

// Pictures of the title, a stage in play, the table after the game and the title again.
TEST_F(Game, PicturesAtFixedStepsAreTheCommittedOnes) {
  for (int steps : {20, 900, 2300, 3000}) {
    std::filesystem::remove_all(root.Posix("Usr/files"));
    const std::string shot = root.Posix("shot.png");
    const Run r = PlayRecorded(steps, "--screenshot " + shot);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectPicture(shot, "game-" + std::to_string(steps) + ".png");
  }
}

TEST_F(Game, SixHundredStepsWithoutInputReportNoError) {
  const Run r = Play("--frames 600");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The committed assets are what their recipes make: the music texts compile to the
// committed .cvn files, the asset tool draws the committed sheet and effects.
TEST_F(Game, AssetsAreWhatTheirSourcesMake) {
  const std::string usr = std::string(BELNO_SOURCE_DIR) + "/Usr/";
  for (const char* song : {"title", "play"}) {
    const auto music = sound::CompileMusicText(ReadFile(usr + "music/" + song + ".txt"));
    ASSERT_TRUE(music.ok) << song << ": " << music.error;
    EXPECT_EQ(std::string(music.cvn.begin(), music.cvn.end()),
              ReadFile(usr + "music/" + song + ".cvn"))
        << song;
  }
  const std::string out = root.Posix("assets");
  const std::string cmd = "python3 " + std::string(BELNO_SOURCE_DIR) +
                          "/tools/make_game_assets.py " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"images/sprites.png", "sound/get.wav", "sound/hit.wav", "sound/start.wav",
                        "sound/clear.wav", "sound/over.wav"}) {
    EXPECT_EQ(ReadFile(out + "/" + f), ReadFile(usr + f)) << f;
  }
}

}  // namespace
}  // namespace belno
