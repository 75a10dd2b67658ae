// The real kernel, booted once in this test program as the player boots it (stage one
// and stage two, with recording start-up hooks), so that tests can run Belno snippets
// against the bound natives and look at what start-up did.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_state.h"
#include "host/startup.h"
#include "platform/msgbox.h"
#include "vm/globals.h"
#include "vm/process.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno::testing {

struct BootRecord {
  std::vector<std::string> calls;  // start-up hooks, in the order they ran
  std::vector<std::string> boxes;  // message boxes during start-up
  std::vector<std::string> lines;  // console lines during start-up
};

inline BootRecord& Booted() {
  static BootRecord record;
  return record;
}

// Boots once for the whole program; every test sees the same kernel.
class BootedKernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    BootRecord& r = Booted();
    platform::SetMessageBoxSink([&r](const std::string& t) { r.boxes.push_back(t); });
    ConsoleHooks().lineListener = [&r](const std::string& t) { r.lines.push_back(t); };
    TStartupHooks& h = StartupHooks();
    h.loadPatterns = [&r] { r.calls.push_back("patterns"); };
    h.collectKernelFiles = [&r] { r.calls.push_back("files"); };
    h.loadModules = [&r](const std::string& dir) { r.calls.push_back("modules " + dir); };
    h.loadProject = [&r](const std::string& file) { r.calls.push_back("project " + file); };
    h.projectParam = [&r](const std::string& name) {
      r.calls.push_back("param " + name);
      return name == "mainPage" ? std::string("title") : std::string("manual\\help.html");
    };
    h.projectStartPage = [&r](const std::string& mainPage) {
      r.calls.push_back("start page " + mainPage);
      return std::string("\\pages\\title.cmml");
    };
    h.layoutScreen = [&r] { r.calls.push_back("layout"); };
    h.openStartPage = [&r] { r.calls.push_back("open " + Host().startFile); };
    Host().options.root = std::filesystem::path(BELNO_BINARY).parent_path().string();
    FirstPaint();
    StartupHooks() = TStartupHooks();
    ConsoleHooks().lineListener = nullptr;
    platform::SetMessageBoxSink({});
    DesignMode = false;  // the tests run like a page's objects
  }
};

// Message boxes and console lines of one test, and snippets run against the kernel.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxSink([this](const std::string& t) { boxes.push_back(t); });
    ConsoleHooks().lineListener = [this](const std::string& t) { lines.push_back(t); };
    LastRuntimeError.clear();
  }
  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    platform::SetMessageBoxSink({});
  }

  // Runs `source` (which names its superclass) as a snippet: 0 ran, 1 did not compile,
  // 2 a run-time error ended it.
  int Eval(const std::string& source) { return EvalSnippet(source); }

  // The display text of a global.
  std::string Global(const char* name) {
    TValue* v = FindGlobal(name);
    return v ? ValueToText(v) : std::string("<none>");
  }
  void SetGlobalValue(const char* name, const TValue& v) { SetGlobal(name, &v); }

  std::vector<std::string> boxes;
  std::vector<std::string> lines;
};

}  // namespace belno::testing
