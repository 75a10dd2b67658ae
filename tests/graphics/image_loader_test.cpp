/*
 * Checks that LoadImageFile decodes BMP and PNG pixel for pixel. Every damaged, oversized,
 * zero-sized or missing file must raise EImageError naming the file, and the target surface must
 * keep its old size and pixels. Each test works in its own temporary directory, made in SetUp and
 * removed in TearDown.
 */
#include "graphics/image_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "image_files.h"

namespace belno::graphics {
namespace {

namespace fs = std::filesystem;

class ImageLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the directory unique, so parallel runs and different tests
    // never write over each other's files.
    dir_ = fs::temp_directory_path() /
           ("belno_img_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TSurface Sample() {
  TSurface s(3, 2);
  s.SetPixel(0, 0, 0xFF0000), s.SetPixel(1, 0, 0x00FF00), s.SetPixel(2, 0, 0x0000FF);
  s.SetPixel(0, 1, 0x123456), s.SetPixel(1, 1, 0xFFFFFF), s.SetPixel(2, 1, 0x000000);
  return s;
}

TEST_F(ImageLoader, LoadsBmpAndPngPixelForPixel) {
  const TSurface sample = Sample();
  testing::WriteBmp(sample, Path("a.bmp"));
  // The upper-case extension must still select the PNG decoder.
  testing::WritePngFile(sample, Path("a.PNG"));
  for (const char* name : {"a.bmp", "a.PNG"}) {
    TSurface s;
    LoadImageFile(Path(name), s);
    ASSERT_EQ(s.Width(), 3) << name;
    ASSERT_EQ(s.Height(), 2) << name;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(s.Pixel(x, y), sample.Pixel(x, y)) << name;
  }
}

TEST_F(ImageLoader, BadFilesRaiseTheLoadersErrorAndLeaveTheSurface) {
  const TSurface sample = Sample();
  testing::WritePngFile(sample, Path("whole.png"));
  std::ifstream in(Path("whole.png"), std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteBytes("cut.png", png.substr(0, png.size() / 2));
  std::mt19937 rng(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  WriteBytes("noise.bmp", noise);
  // A BMP signature followed by noise passes the magic check, so the failure has to come from the
  // header itself.
  WriteBytes("noiseBM.bmp", "BM" + noise);
  WriteBytes("png-named.bmp", png);  // the extension chooses the decoder
  // Headers announcing 0 x 0 and 100000 x 100000 pixels.
  auto bmpHeader = [](int32_t w, int32_t h) {
    std::string b = "BM";
    auto le32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // File size 66 (54 header bytes plus 12 data bytes), reserved 0, data offset 54, info size 40,
    // then the width and height under test.
    le32(54 + 12), le32(0), le32(54), le32(40), le32(w), le32(h);
    // Planes 1 and 24 bits per pixel, as WriteBmp writes them.
    b += std::string("\x01\x00\x18\x00", 4);
    b += std::string(24 + 12, '\0');
    return b;
  };
  WriteBytes("zero.bmp", bmpHeader(0, 0));
  WriteBytes("huge.bmp", bmpHeader(100000, 100000));
  WriteBytes("negative.bmp", bmpHeader(-5, 5));
  std::string hugePng = png;
  // Offset 16 holds the PNG header chunk's width and height, after the 8-byte signature and the
  // chunk's length and type; both become 100000, big-endian.
  hugePng.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
  WriteBytes("huge.png", hugePng);
  std::string zeroPng = png;
  zeroPng.replace(16, 8, std::string(8, '\0'));
  WriteBytes("zero.png", zeroPng);
  WriteBytes("empty.png", "");

  for (const char* name : {"cut.png", "noise.bmp", "noiseBM.bmp", "png-named.bmp", "zero.bmp",
                           "huge.bmp", "negative.bmp", "huge.png", "zero.png", "empty.png",
                           "missing.bmp"}) {
    // A 1 x 1 surface with a marked pixel shows afterwards whether a failed load touched the
    // target.
    TSurface s(1, 1);
    s.SetPixel(0, 0, 0xABCDEF);
    try {
      LoadImageFile(Path(name), s);
      ADD_FAILURE() << name << " loaded";
    } catch (const EImageError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.Width(), 1) << name;
    EXPECT_EQ(s.Pixel(0, 0), 0xABCDEFu) << name;
  }
}

// A 2 KB file whose image data chunk claims 16 MB, though the pixels it holds are all
// there: the decoder worked on it for minutes (found by fuzzing). It is refused at once.
TEST_F(ImageLoader, AChunkLongerThanTheFileIsRefusedAtOnce) {
  const std::string file = BELNO_SOURCE_DIR "/tests/graphics/fixtures/overlong-data-chunk.png";
  const auto start = std::chrono::steady_clock::now();
  TSurface s(1, 1);
  try {
    LoadImageFile(file, s);
    ADD_FAILURE() << "loaded";
  } catch (const EImageError& e) {
    EXPECT_NE(std::string(e.what()).find("the file is cut short"), std::string::npos) << e.what();
  }
  // The time bound is the point of this test: refusing the overlong chunk must not depend on
  // working through its claimed length.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(s.Width(), 1);
}

}  // namespace
}  // namespace belno::graphics
