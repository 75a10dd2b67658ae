// The about window "アプリケーション情報": the project's credits, the system's name and
// version, the two identification numbers and the banner picture.
#pragma once

#include <functional>
#include <string>

#include "ui/about_info.h"
#include "ui/imgui_window.h"

struct SDL_Texture;

namespace belno::ui {

class TAboutWindow : public TImGuiWindow {
 public:
  // `open` hands an address to the browser; `homePage` is the product's home page.
  TAboutWindow(std::function<void(const std::string&)> open, std::string homePage);
  ~TAboutWindow() override;

  // Fills the labels anew (each time the window is shown) and shows it, with the
  // banner picture `bannerFile` (a BMP; none when missing).
  void ShowInfo(const TAboutInfo& info, const std::string& bannerFile);

 protected:
  void DrawContents() override;

 private:
  void LoadBanner();

  std::string bannerFile_;
  std::function<void(const std::string&)> open_;
  std::string homePage_;
  TAboutInfo info_;
  SDL_Texture* banner_ = nullptr;
  int bannerW_ = 0, bannerH_ = 0;
};

}  // namespace belno::ui
