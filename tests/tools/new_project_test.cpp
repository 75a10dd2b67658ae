// `belno new DIR`: the skeleton plays at once and an existing directory is never touched.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

// The first column of a picture holding a pixel unlike its top-left one (the background);
// -1 when the picture is plain or unreadable.
int FirstDrawnColumn(const fs::path& png) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return -1;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  const auto* px = static_cast<const uint32_t*>(s->pixels);
  const int pitch = s->pitch / 4;
  int found = -1;
  for (int x = 0; x < s->w && found < 0; ++x)
    for (int y = 0; y < s->h; ++y)
      if ((px[y * pitch + x] & 0xFFFFFF) != (px[0] & 0xFFFFFF)) {
        found = x;
        break;
      }
  SDL_FreeSurface(s);
  return found;
}

fs::path FreshDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("belno_tools_" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir.parent_path());
  return dir;
}

TEST(NewProject, TheSkeletonPlaysWithoutAnErrorAndTheArrowsMoveTheHero) {
  const fs::path dir = FreshDir("game");
  auto made = testing::RunBelnoSplit("new " + dir.string());
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* f : {"default.belnoprj", "main.cmml", "Hero.belno", "hero.png", "README.md"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;

  // Right arrow held from step 1: the hero walks right 2 pixels a step.
  const fs::path input = dir.parent_path() / "right.txt";
  std::ofstream(input) << "1 down 39\n";
  const fs::path still = dir.parent_path() / "still.png", walked = dir.parent_path() / "walked.png";
  auto idle = testing::RunBelnoSplit("--headless --frames 60 --screenshot " + still.string() +
                                     " " + (dir / "main.cmml").string());
  EXPECT_EQ(idle.status, 0) << idle.err;
  auto run = testing::RunBelnoSplit("--headless --frames 60 --input " + input.string() +
                                    " --screenshot " + walked.string() + " " +
                                    (dir / "main.cmml").string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("belno:"), std::string::npos) << run.err;
  const int from = FirstDrawnColumn(still), to = FirstDrawnColumn(walked);
  ASSERT_GE(from, 0);
  // 60 steps at 2 pixels (the first step reads the key too): about 120 pixels further right.
  EXPECT_GE(to - from, 100) << from << " -> " << to;
  fs::remove_all(dir.parent_path());
}

TEST(NewProject, AnExistingDirectoryOrAMissingNameIsRefused) {
  const fs::path dir = FreshDir("taken");
  fs::create_directories(dir);
  std::ofstream(dir / "main.cmml") << "mine";
  auto r = testing::RunBelnoSplit("new " + dir.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  std::ifstream in(dir / "main.cmml");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "mine");
  EXPECT_FALSE(fs::exists(dir / "Hero.belno"));
  EXPECT_EQ(testing::RunBelnoSplit("new").status, 64);
  fs::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace belno
