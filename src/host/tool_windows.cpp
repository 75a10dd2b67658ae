#include "host/tool_windows.h"

#include "host/host_state.h"
#include "host/screen_wiring.h"
#include "storage/paths.h"
#include "platform/fs.h"
#include "ui/about_window.h"
#include "ui/dialog_boxes.h"
#include "ui/dialog_windows.h"
#include "ui/screen_window.h"

namespace belno {

struct TToolWindows::Impl {
  ui::TDialogWindows dialogs{ui::MainInputBox(), ui::MainSelectBox()};
  ui::TAboutWindow about{[](const std::string& url) { ui::OpenWithDesktop(url); }, kHomePage};
};

TToolWindows::TToolWindows() : impl_(std::make_unique<Impl>()) {
  ScreenHooks().showAbout = [this] {
    if (Host().booting) return;
    impl_->about.ShowInfo(ui::CurrentAboutInfo(),
                          platform::ToPosixPath(ProgramDir() + "\\kernel\\banner.bmp"));
  };
}

TToolWindows::~TToolWindows() {
  ScreenHooks().showAbout = nullptr;
}

}  // namespace belno
