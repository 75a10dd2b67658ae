/*
 * Draws the about window with Dear ImGui and owns the banner as an SDL texture. ShowInfo copies
 * the texts, drops the texture when the file changes, and loads the banner once a renderer exists.
 * DrawContents lays out label and value rows, two links passed to the open callback and the
 * banner, and hides the window on OK, Enter or Escape.
 */
#include "ui/about_window.h"

#include <SDL.h>
#include <imgui.h>

#include "platform/text.h"

namespace belno::ui {
namespace {

// The x offset where every value starts, so values line up after labels of differing widths.
constexpr float kValueColumn = 150.0f;

// A blue, underlined text that acts when clicked.
bool Link(const std::string& utf8) {
  const ImVec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
  ImGui::TextColored(blue, "%s", utf8.c_str());
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max,
                                      ImGui::GetColorU32(blue));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return ImGui::IsItemClicked();
}

}  // namespace

TAboutWindow::TAboutWindow(std::function<void(const std::string&)> open, std::string homePage)
    : TImGuiWindow("アプリケーション情報", 427, 305),
      open_(std::move(open)),
      homePage_(std::move(homePage)) {}

TAboutWindow::~TAboutWindow() {
  if (banner_) SDL_DestroyTexture(banner_);
}

void TAboutWindow::LoadBanner() {
  // Returns early when a texture is already held, the renderer does not exist yet, or no file is
  // named; the next ShowInfo tries again.
  if (banner_ || !Renderer() || bannerFile_.empty()) return;
  SDL_Surface* s = SDL_LoadBMP(bannerFile_.c_str());
  if (!s) return;  // no banner: the place stays empty
  banner_ = SDL_CreateTextureFromSurface(Renderer(), s);
  bannerW_ = s->w;
  bannerH_ = s->h;
  SDL_FreeSurface(s);
}

void TAboutWindow::ShowInfo(const TAboutInfo& info, const std::string& bannerFile) {
  info_ = info;
  // The old texture must go when the file changes, because LoadBanner skips loading while any
  // texture is held and would keep showing the old picture.
  if (bannerFile != bannerFile_ && banner_) {
    SDL_DestroyTexture(banner_);
    banner_ = nullptr;
  }
  bannerFile_ = bannerFile;
  Show();
  LoadBanner();  // once the renderer exists; a file that appeared since is taken too
}

void TAboutWindow::DrawContents() {
  auto row = [](const char* label, const std::string& sjis) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine(kValueColumn);
    ImGui::TextUnformatted(platform::SjisToUtf8(sjis).c_str());
  };
  row("タイトル", info_.title);
  row("バージョン", info_.version);
  row("製作者名", info_.author);
  row("メールアドレス", info_.mail);
  ImGui::TextUnformatted("Webページアドレス");
  ImGui::SameLine(kValueColumn);
  // The link is drawn even for an empty address, but clicking it then opens nothing.
  if (Link(platform::SjisToUtf8(info_.web)) && open_ && !info_.web.empty()) open_(info_.web);
  row("配布条件", info_.cond);
  row("アプリケーションID", info_.appId);
  ImGui::Separator();
  ImGui::TextUnformatted("このプログラムは");
  ImGui::SameLine();
  ImGui::TextUnformatted(info_.labelTitle.c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted("で作成されています");
  if (Link(homePage_) && open_) open_(homePage_);
  if (banner_) {
    // Banners wider than 200 shrink to 200 and keep their proportions: 400x100 shows as 200x50,
    // while a banner 150 wide keeps its size.
    const float scale = bannerW_ > 0 ? std::min(1.0f, 200.0f / static_cast<float>(bannerW_)) : 1;
    ImGui::Image(reinterpret_cast<ImTextureID>(banner_),
                 ImVec2(static_cast<float>(bannerW_) * scale, static_cast<float>(bannerH_) * scale));
    if (ImGui::IsItemClicked() && open_) open_(homePage_);
  }
  ImGui::TextUnformatted("Belno-kernel-ID :");
  ImGui::SameLine();
  ImGui::TextUnformatted(info_.kernelId.c_str());
  ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - 90, ImGui::GetWindowHeight() - 32));
  if (focusRequest_) {
    ImGui::SetKeyboardFocusHere();
    focusRequest_ = false;
  }
  if (ImGui::Button("OK", ImVec2(75, 0)) || EnterPressed() || EscapePressed()) Hide();
}

}  // namespace belno::ui
