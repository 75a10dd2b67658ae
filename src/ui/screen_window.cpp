/*
 * Implements the screen view with SDL2 and an ImGui menu bar. Init makes the window, the renderer
 * and the ImGui context. Upload copies the picture's client rectangle into a texture, and Compose
 * or PresentFullScreen draws it and presents the frame. In windowed mode the game area lies below
 * a menu bar whose height follows the menu font, and HandleEvent tells the caller which events the
 * menu takes. Menu choices wait in pending_ until the frame has been presented.
 */
#include "ui/screen_window.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "platform/fonts.h"

// The spawned opener is given this process's environment.
extern char** environ;

namespace belno::ui {
namespace {

constexpr int32_t kWindowLeft = 272, kWindowTop = 101;
constexpr float kMenuFontSize = 14.0f;
constexpr int32_t kStatusPanels = 3, kStatusPanelWidth = 50;

// ImGui takes UTF-8 (this file is UTF-8) and draws no mnemonics: the labels lose their "&".
constexpr const char* kFileMenu = "ファイル(F)";
constexpr const char* kExitItem = "終了(X)";
constexpr const char* kOptionsMenu = "オプション(O)";
constexpr const char* kSoundItem = "サウンド(S)";
constexpr const char* kDrawMethodMenu = "描画方法(D)";
constexpr const char* kMethodItems[] = {"A方式", "B方式", "C方式"};
constexpr const char* kStatusBarItem = "ステータスバーを表示(B)";
constexpr const char* kHelpMenu = "ヘルプ(H)";
constexpr const char* kHelpItem = "ヘルプ(H)";
constexpr const char* kHomePageItem = "Belnoホームページ(T)";
constexpr const char* kAboutItem = "About..";

// Colours are 0x00BBGGRR: the low byte is red and the third byte is blue.
void SetColor(SDL_Renderer* r, int32_t bgr) {
  SDL_SetRenderDrawColor(r, bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255);
}

}  // namespace

void OpenWithDesktop(const std::string& target) {
  // An empty target starts nothing, and a failed spawn is dropped silently.
  if (target.empty()) return;
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return;
  // The opener is reaped in the background; nothing waits for the person.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::unique_ptr<TScreenWindow> TScreenWindow::Open(int32_t w, int32_t h, bool fullScreen,
                                                   std::string& error) {
  std::unique_ptr<TScreenWindow> win(new TScreenWindow());
  // On failure the unique_ptr destroys the partly made window, and the destructor frees only what
  // Init made.
  if (!win->Init(w, h, fullScreen, error)) return nullptr;
  return win;
}

bool TScreenWindow::Init(int32_t w, int32_t h, bool fullScreen, std::string& error) {
  fullScreen_ = fullScreen;
  // The menu's font first: its size sets the menu bar's height.
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.DisplaySafeAreaPadding = ImVec2(0, 0);
  const std::string font = platform::FindFontFile("IPAGothic");
  ImFont* loaded = nullptr;
  if (!font.empty())
    loaded = io.Fonts->AddFontFromFileTTF(font.c_str(), kMenuFontSize, nullptr,
                                          io.Fonts->GetGlyphRangesJapanese());
  // The menu bar is the font size plus the frame padding above and below: with a padding of 3 a
  // 14-pixel font gives 20.
  const float fontSize = loaded ? kMenuFontSize : 13.0f;  // ImGui's own font otherwise
  menuBarHeight_ = static_cast<int32_t>(fontSize + style.FramePadding.y * 2);

  if (fullScreen) {
    // Borderless, on top, the whole screen at (0, 0): no window manager is needed for it.
    SDL_DisplayMode mode;
    // When the desktop mode can't be read, the size that was asked for is kept.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      w = mode.w;
      h = mode.h;
    }
    window_ = SDL_CreateWindow(kCaption, 0, 0, w, h,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
  } else {
    // The window is the game height plus the menu bar.
    window_ = SDL_CreateWindow(kCaption, kWindowLeft, kWindowTop, w, h + menuBarHeight_,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  }
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  // The keys come to the game's window from the start, with or without a window manager.
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  // GPU scaling of the picture, where the window or the screen needs it, stays sharp.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  ImGui_ImplSDL2_InitForSDLRenderer(window_);
  ImGui_ImplSDLRenderer_Init(renderer_);
  if (fullScreen) {
    int32_t sw = 0, sh = 0;
    ScreenSize(sw, sh);
    // The target is cleared to black once; later frames draw over what it already holds.
    fullScreenTarget_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (fullScreenTarget_) {
      SDL_SetRenderTarget(renderer_, fullScreenTarget_);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_SetRenderTarget(renderer_, nullptr);
    }
  }
  return true;
}

TScreenWindow::~TScreenWindow() {
  // The ImGui back ends are shut down before the context, textures before the renderer, and the
  // renderer before the window.
  if (imgui_) {
    if (renderer_) ImGui_ImplSDLRenderer_Shutdown();
    if (window_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
  if (picture_) SDL_DestroyTexture(picture_);
  if (fullScreenTarget_) SDL_DestroyTexture(fullScreenTarget_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool TScreenWindow::HandleEvent(const SDL_Event& ev) {
  // Full-screen mode has no menu: ImGui is not fed and every event goes to the game.
  if (!imgui_ || fullScreen_) return false;
  ImGui_ImplSDL2_ProcessEvent(&ev);
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      // While a menu is open, every pointer event belongs to it; otherwise only those over the
      // menu bar's rows do.
      return menuOpen_ || ev.motion.y < menuBarHeight_;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return menuOpen_ || ev.button.y < menuBarHeight_;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      // Keys go to the menu only while one of its menus is open.
      return menuOpen_;
    default:
      return false;
  }
}

void TScreenWindow::GameOrigin(int32_t& x, int32_t& y) const {
  x = 0;
  y = fullScreen_ ? 0 : menuBarHeight_;
}

void TScreenWindow::GetClientSize(int32_t& w, int32_t& h) const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  w = ww;
  // The reported height leaves out the menu bar.
  h = wh - MenuBarHeight();
}

bool TScreenWindow::Upload(const graphics::TSurface& picture, graphics::TRect client,
                           TDrawMethod method) {
  // The copied area is the client rectangle clipped at the picture's right and bottom edges; a
  // 560-wide client in a 500-wide picture copies 500 columns. The subtraction is done in 64 bits.
  const int32_t w =
      static_cast<int32_t>(std::min<int64_t>(client.Width(), picture.Width() - client.Left));
  const int32_t h =
      static_cast<int32_t>(std::min<int64_t>(client.Height(), picture.Height() - client.Top));
  if (w <= 0 || h <= 0) return false;
  const void* pixels = picture.Row(client.Top) + client.Left;
  // The pitch is a whole picture row of 4 bytes a pixel, so a clipped area is read in place.
  const int pitch = picture.Width() * 4;
  if (method == TDrawMethod::B) {
    // The canvas copy: a texture made from the picture each time.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), w, h, 32, pitch,
                                                        SDL_PIXELFORMAT_RGB888);
    if (!s) return false;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return false;
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = t;
    textureW_ = textureH_ = 0;  // not the streaming texture: A and C make theirs anew
  } else {
    // The streaming texture is kept while it is at least as large as the area and is used from its
    // top-left corner; a larger area replaces it.
    if (!picture_ || textureW_ < w || textureH_ < h) {
      if (picture_) SDL_DestroyTexture(picture_);
      picture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      textureW_ = picture_ ? w : 0;
      textureH_ = picture_ ? h : 0;
      if (!picture_) return false;
    }
    const SDL_Rect area{0, 0, w, h};
    SDL_UpdateTexture(picture_, &area, pixels, pitch);
  }
  pictureW_ = w;
  pictureH_ = h;
  return true;
}

void TScreenWindow::Present(const graphics::TSurface& picture, graphics::TRect client,
                            TDrawMethod method, bool statusBar) {
  statusBar_ = statusBar;
  // The frame is composed even when the upload fails.
  Upload(picture, client, method);
  Compose();
}

void TScreenWindow::PresentFullScreen(const graphics::TSurface& picture, graphics::TRect client,
                                      int32_t offsetX, int32_t offsetY, bool borders,
                                      int32_t borderColor) {
  if (!Upload(picture, client, TDrawMethod::A)) return;
  int32_t sw = 0, sh = 0;
  ScreenSize(sw, sh);
  // With a target the frame builds up in the texture, so borders stay between paintings; without
  // one they are painted every frame.
  if (fullScreenTarget_) SDL_SetRenderTarget(renderer_, fullScreenTarget_);
  if (borders || !fullScreenTarget_) {
    SetColor(renderer_, borderColor);
    for (const graphics::TRect& b :
         LayoutFullScreen(sw, sh, sw - 2 * offsetX, sh - 2 * offsetY).borders) {
      const SDL_Rect r{b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top};
      if (r.w > 0 && r.h > 0) SDL_RenderFillRect(renderer_, &r);
    }
  }
  // The destination is the screen less the offsets on every side: scaled when it differs.
  const SDL_Rect src{0, 0, pictureW_, pictureH_};
  const SDL_Rect dst{offsetX, offsetY, sw - 2 * offsetX, sh - 2 * offsetY};
  SDL_RenderCopy(renderer_, picture_, &src, &dst);
  if (fullScreenTarget_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, fullScreenTarget_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
}

void TScreenWindow::Redraw() {
  if (!fullScreen_) Compose();
}

void TScreenWindow::Compose() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int32_t cw = 0, ch = 0;
  GetClientSize(cw, ch);
  // The picture is stretched over the game area, which is the client less the status bar and lies
  // below the menu bar. A 560 x 419 client with the bar shows it at 560 x 400.
  const int32_t gameH = ch - (statusBar_ ? TScreenForm::kStatusBarHeight : 0);
  if (picture_ && pictureW_ > 0 && cw > 0 && gameH > 0) {
    const SDL_Rect src{0, 0, pictureW_, pictureH_};
    const SDL_Rect dst{0, menuBarHeight_, cw, gameH};
    SDL_RenderCopy(renderer_, picture_, &src, &dst);
  }
  if (statusBar_) DrawStatusBar();
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  DrawMenu();
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderPresent(renderer_);
  // A chosen item acts after the frame: it may resize or close the window.
  if (pending_) {
    // pending_ is emptied before the call, so the action can store a new action without losing it.
    const std::function<void()> action = std::move(pending_);
    pending_ = nullptr;
    action();
  }
}

void TScreenWindow::DrawStatusBar() {
  int32_t cw = 0, ch = 0;
  GetClientSize(cw, ch);
  // The bar is the bottom 19 rows of the client area, counted from below the menu bar.
  const int32_t top = menuBarHeight_ + ch - TScreenForm::kStatusBarHeight;
  const SDL_Rect bar{0, top, cw, TScreenForm::kStatusBarHeight};
  SDL_SetRenderDrawColor(renderer_, 0xF0, 0xF0, 0xF0, 255);
  SDL_RenderFillRect(renderer_, &bar);
  SDL_SetRenderDrawColor(renderer_, 0xA0, 0xA0, 0xA0, 255);
  for (int i = 0; i < kStatusPanels; ++i) {
    // Three empty panels 50 pixels apart, each inset one pixel at the sides and the bottom and two
    // at the top.
    const SDL_Rect panel{i * kStatusPanelWidth + 1, top + 2, kStatusPanelWidth - 2,
                         TScreenForm::kStatusBarHeight - 3};
    SDL_RenderDrawRect(renderer_, &panel);
  }
}

void TScreenWindow::DrawMenu() {
  auto run = [this](const auto& f, auto... args) {
    // The handler and its arguments are copied into pending_; an unset handler leaves any earlier
    // pending action in place.
    if (f) pending_ = [f, args...] { f(args...); };
  };
  bool open = false;
  if (ImGui::BeginMainMenuBar()) {
    if (ImGui::BeginMenu(kFileMenu)) {
      open = true;
      if (ImGui::MenuItem(kExitItem)) run(actions.exit);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(kOptionsMenu)) {
      open = true;
      if (ImGui::MenuItem(kSoundItem, nullptr, checks.sound)) {
        // The check mark flips here, and the handler gets the new state.
        checks.sound = !checks.sound;
        run(actions.soundSwitch, checks.sound);
      }
      if (ImGui::BeginMenu(kDrawMethodMenu)) {
        for (int i = 0; i < 3; ++i) {
          const auto m = static_cast<TDrawMethod>(i);
          if (ImGui::MenuItem(kMethodItems[i], nullptr, checks.method == m)) {
            checks.method = m;
            run(actions.drawMethod, m);
          }
        }
        ImGui::EndMenu();
      }
      if (ImGui::MenuItem(kStatusBarItem, nullptr, checks.statusBar)) {
        checks.statusBar = !checks.statusBar;
        run(actions.statusBar, checks.statusBar);
      }
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(kHelpMenu)) {
      open = true;
      if (ImGui::MenuItem(kHelpItem, "F1")) run(actions.help);
      if (ImGui::MenuItem(kHomePageItem)) run(actions.homePage);
      if (ImGui::MenuItem(kAboutItem)) run(actions.about);
      ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
  }
  // True when any of the three menus was open this frame; HandleEvent uses it for the events that
  // follow.
  menuOpen_ = open;
}

void TScreenWindow::SetClientSize(int32_t w, int32_t h) {
  if (fullScreen_) return;
  // The asked size is the game area, so the menu bar's height is added; in full screen the size
  // does not change.
  SDL_SetWindowSize(window_, w, h + menuBarHeight_);
}

void TScreenWindow::SetPosition(int32_t x, int32_t y) {
  if (!fullScreen_) SDL_SetWindowPosition(window_, x, y);
}

void TScreenWindow::GetPosition(int32_t& x, int32_t& y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window_, &wx, &wy);
  x = wx;
  y = wy;
}

void TScreenWindow::ScreenSize(int32_t& w, int32_t& h) {
  int ww = 0, wh = 0;
  if (fullScreen_) {
    // In full screen the window covers the screen, so its size is the screen's. Windowed, the
    // desktop mode of the window's display is read, and a failure gives 0 x 0.
    SDL_GetWindowSize(window_, &ww, &wh);
  } else {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0) {
      ww = mode.w;
      wh = mode.h;
    }
  }
  w = ww;
  h = wh;
}

}  // namespace belno::ui
