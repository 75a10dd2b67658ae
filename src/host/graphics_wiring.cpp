/*
 * Connects the graphics code to the pattern, start-up, page-loading and frame-loop hook tables, so
 * those modules reach the screen and the pattern list only through callbacks. InstallGraphics sets
 * every hook. LoadPatterns records in PatternBase how many patterns the kernel left, so that a
 * page change can cut the list back to that count. DrawScreen and SyncScreenGlobals read
 * "$bgcolor", "$screenWidth" and "$screenHeight" through GlobalInt, which treats a missing or
 * non-numeric global as absent.
 */
#include "host/graphics_wiring.h"

#include "graphics/cpattern.h"
#include "graphics/patterns.h"
#include "graphics/screen.h"
#include "base/console.h"
#include "host/game_loop_host.h"
#include "base/host_state.h"
#include "host/startup.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/page_hooks.h"
#include "resources/page_loader.h"
#include "vm/resource.h"
#include "vm/globals.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// Start-up: the kernel's sheets were added while its tree initialised. When the kernel
// and the page both have pattern lists, the list is rebuilt from both in that order.
void LoadPatterns() {
  // This count is recorded before the early returns, so it is set even when the list is left as it
  // is. cutPatternsToKernel truncates back to it.
  graphics::PatternBase = graphics::PatternList().TotalCount();
  if (!ResourceRoot) return;
  TResource* kernel = ResourceRoot->FindChild("patterns");
  TResource* page = ResourceRoot->FindPath("usr.patterns");
  if (!kernel || !page) return;
  // The list is emptied before both are initialised again, so the kernel's entries come first and
  // the page's follow.
  graphics::PatternList().TruncateFrom(0);
  kernel->Initialize();
  page->Initialize();
}

int32_t GlobalInt(const char* name, bool& present) {
  const TValue* v = FindGlobal(name);
  // Only an int or float tag counts as present. No global, or any other tag, gives 0 with present
  // false.
  present = v && (v->tag == vkInt || v->tag == vkFloat);
  return present ? ValueToInt(v) : 0;
}

}  // namespace

void InstallGraphics(bool mainWindow) {
  graphics::InstallPatternResources();
  graphics::SpriteState().AcceptSprites = mainWindow;

  graphics::TPatternHooks& patterns = graphics::PatternHooks();
  patterns.console = [](const std::string& line) { ConsolePrint(line); };
  patterns.messageBox = [](const std::string& text) { platform::ShowMessageBox(text); };
  patterns.keepAlive = [] {
    if (ConsoleHooks().keepAlive) ConsoleHooks().keepAlive();
  };

  StartupHooks().loadPatterns = &LoadPatterns;
  StartupHooks().layoutScreen = &SyncScreenGlobals;
  TPageHooks& page = PageHooks();
  page.cutPatternsToKernel = [] { graphics::PatternList().TruncateFrom(graphics::PatternBase); };
  page.clearPatterns = [] { graphics::PatternList().TruncateFrom(0); };
  page.showMainWindow = &SyncScreenGlobals;

  TGameLoopHooks& loop = GameLoopHooks();
  loop.freeSprites = [] { graphics::MainScreen().Sprites().FreeSprites(); };
  loop.draw = &DrawScreen;
  loop.acceptSprites = [](bool on) { graphics::SpriteState().AcceptSprites = on; };
}

void DrawScreen() {
  // There is no fill while booting or when no page is loaded.
  const bool fill = !Host().booting && !NoPage;
  bool present = false;
  // `present` is ignored here, so a missing "$bgcolor" draws with 0.
  const int32_t bgcolor = GlobalInt("$bgcolor", present);
  graphics::MainScreen().DrawAll(fill, bgcolor);
}

void SyncScreenGlobals() {
  graphics::TScreen& screen = graphics::MainScreen();
  bool hasW = false, hasH = false;
  const int32_t w = GlobalInt("$screenWidth", hasW), h = GlobalInt("$screenHeight", hasH);
  // Both values must be present and positive. For example, 640 and 0 falls through, and both
  // globals are overwritten with the current client size.
  if (hasW && hasH && w > 0 && h > 0) {
    screen.SetClientSize(w, h);
    return;
  }
  const TValue width = TValue::Int(screen.ClientWidth());
  const TValue height = TValue::Int(screen.ClientHeight());
  SetGlobal("$screenWidth", &width);
  SetGlobal("$screenHeight", &height);
}

bool WriteScreenshot(const std::string& posixPath) {
  std::string error;
  if (graphics::MainScreen().SavePng(posixPath, error)) return true;
  platform::PrintMessage("cannot write the screenshot " + error);
  return false;
}

}  // namespace belno
