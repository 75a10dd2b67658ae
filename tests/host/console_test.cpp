/*
 * Checks where console output goes: the fixture routes printed lines into lines_ and message boxes
 * into boxes_ through the global hook and sink, so each test sees what reached which.
 */
#include "base/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/msgbox.h"

namespace belno {
namespace {

// Captures console lines and message boxes for one test.
class ConsoleTest : public ::testing::Test {
 protected:
  // LastRuntimeError is global and decides whether a runtime error counts as a repeat, so it is
  // cleared on both sides of each test.
  void SetUp() override {
    LastRuntimeError.clear();
    ConsoleHooks().lineListener = [this](const std::string& s) { lines_.push_back(s); };
    platform::SetMessageBoxSink([this](const std::string& s) { boxes_.push_back(s); });
  }
  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    platform::SetMessageBoxSink(nullptr);
    LastRuntimeError.clear();
  }
  std::vector<std::string> lines_, boxes_;
};

TEST_F(ConsoleTest, PrintingNeverShowsADialog) {
  ConsolePrint("Compiling x");
  ConsolePrint("");
  EXPECT_EQ(lines_, (std::vector<std::string>{"Compiling x", ""}));
  EXPECT_TRUE(boxes_.empty());
  ReportErrorAt("bad", "a.belno", 17, true);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"bad"}));
}

TEST_F(ConsoleTest, RuntimeErrorIsShownOncePerDistinctText) {
  ReportRuntimeError(nullptr, "e1");
  ReportRuntimeError(nullptr, "e1");  // the same error on the next frame
  ReportRuntimeError(nullptr, "e2");
  ReportRuntimeError(nullptr, "e1");  // a different text came between
  // Only an immediate repeat is dropped, since each text is compared with LastRuntimeError: e1,
  // e1, e2, e1 give three boxes.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"e1", "e2", "e1"}));
  LastRuntimeError.clear();  // a page load
  ReportRuntimeError(nullptr, "e1");
  EXPECT_EQ(boxes_.size(), 4u);
}

TEST_F(ConsoleTest, InvalidOperationStopsDrawingInsteadOfADialog) {
  bool suppressed = false;
  ConsoleHooks().suppressDraw = [&] { suppressed = true; };
  // EInvalidOperation calls the suppressDraw hook and prints its message; any other exception
  // shows a box.
  HandleApplicationException(EInvalidOperation("surface lost"));
  EXPECT_TRUE(suppressed);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(lines_.back(), "surface lost");
  HandleApplicationException(std::runtime_error("boom"));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"boom"}));
  // TearDown does not clear this hook, so the test does.
  ConsoleHooks().suppressDraw = nullptr;
}

}  // namespace
}  // namespace belno
