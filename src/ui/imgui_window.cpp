/*
 * Manages separate SDL windows, each with its own renderer and ImGui context, and keeps a registry
 * of every live instance. The constructor adds an instance to AllWindows and the destructor
 * removes it and frees its resources. The SDL resources are created lazily by Show through Create,
 * and Hide only hides the window. DispatchToolWindowEvent routes each SDL event to the window with
 * the matching ID, which feeds it to its own ImGui context and redraws. Every ImGui use switches
 * to the window's context and then restores whatever context was current before.
 */
#include "ui/imgui_window.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <vector>

#include "platform/fonts.h"

namespace belno::ui {
namespace {

constexpr float kFontSize = 14.0f;

// A function-local static exists before any constructor uses it, whatever the order of static
// initialisation.
std::vector<TImGuiWindow*>& AllWindows() {
  static std::vector<TImGuiWindow*> windows;
  return windows;
}

// Makes `ctx` ImGui's current context for the lifetime of the object.
class ContextScope {
 public:
  // The previous context is restored in the destructor, so it comes back on every exit path from
  // the scope.
  explicit ContextScope(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(ctx);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }

 private:
  ImGuiContext* previous_;
};

// Event types without a window ID give 0, which HandleEvent treats as belonging to no tool window.
uint32_t EventWindowId(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      return ev.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return ev.key.windowID;
    case SDL_TEXTINPUT:
      return ev.text.windowID;
    case SDL_TEXTEDITING:
      return ev.edit.windowID;
    case SDL_MOUSEMOTION:
      return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return ev.button.windowID;
    case SDL_MOUSEWHEEL:
      return ev.wheel.windowID;
    default:
      return 0;
  }
}

}  // namespace

TImGuiWindow::TImGuiWindow(std::string captionUtf8, int32_t w, int32_t h, bool resizable)
    : caption_(std::move(captionUtf8)), width_(w), height_(h), resizable_(resizable) {
  // Registered before any SDL window exists; HandleEvent ignores the instance until Create has
  // succeeded.
  AllWindows().push_back(this);
}

TImGuiWindow::~TImGuiWindow() {
  auto& all = AllWindows();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  Destroy();
}

bool TImGuiWindow::Create() {
  // Repeated calls return at once, so Show can call Create every time.
  if (window_) return true;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(caption_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width_, height_, flags);
  if (!window_) return false;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // If no accelerated renderer is available, any renderer SDL offers is tried.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    // Frees the window made above, so a later Show tries again from scratch.
    Destroy();
    return false;
  }
  // The caller's current context is saved here and restored at the end, so creating a window never
  // changes which context is current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null file names keep ImGui from writing settings or log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // Tab, arrows and Space
  ImGui::StyleColorsLight();
  const std::string font = platform::FindFontFile("IPAGothic");
  // Without the font file ImGui falls back to its built-in font, which has no Japanese glyphs.
  if (!font.empty())
    io.Fonts->AddFontFromFileTTF(font.c_str(), kFontSize, nullptr,
                                 io.Fonts->GetGlyphRangesJapanese());
  ImGui_ImplSDL2_InitForSDLRenderer(window_);
  ImGui_ImplSDLRenderer_Init(renderer_);
  ImGui::SetCurrentContext(previous);
  // Runs after the previous context is back, so it is not inside this window's ImGui context.
  OnCreated();
  return true;
}

void TImGuiWindow::Destroy() {
  if (context_) {
    // Shut down as the current context, then give the previous one back.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    // If this context was the current one, no context is left current rather than a freed one.
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    context_ = nullptr;
  }
  // The renderer is destroyed before the window it draws into.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

void TImGuiWindow::Show() {
  if (!Create()) return;
  // Only a hidden-to-visible change requests focus, so calling Show again does not pull focus back
  // to the first field.
  if (!visible_) focusRequest_ = true;
  visible_ = true;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  // Text from an input method arrives as text-input events.
  SDL_StartTextInput();
  // Draws at once, so the window is not blank until its first event arrives.
  Redraw();
}

void TImGuiWindow::Hide() {
  if (!visible_) return;
  visible_ = false;
  if (window_) SDL_HideWindow(window_);
}

void TImGuiWindow::SetCaption(const std::string& utf8) {
  if (utf8 == caption_) return;
  caption_ = utf8;
  if (window_) SDL_SetWindowTitle(window_, caption_.c_str());
}

bool TImGuiWindow::HandleEvent(const SDL_Event& ev) {
  if (!window_ || !context_) return false;
  const uint32_t id = EventWindowId(ev);
  // Events for other windows, or with no window ID, are left for the next window or for the main
  // window.
  if (id == 0 || id != WindowId()) return false;
  if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) {
    // The close request is not passed to ImGui; OnClose decides what happens.
    OnClose();
    return true;
  }
  {
    ContextScope scope(context_);
    ImGui_ImplSDL2_ProcessEvent(&ev);
  }
  // Mouse motion alone does not redraw; any other event for this window redraws at once.
  if (visible_ && ev.type != SDL_MOUSEMOTION) Redraw();
  return true;
}

bool TImGuiWindow::EnterPressed() const {
  // Repeat is off, so only the frame in which the key goes down counts. These read the current
  // context, so they are meaningful only inside DrawContents.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

bool TImGuiWindow::EscapePressed() const {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

void TImGuiWindow::Redraw() {
  // drawing_ stops re-entry: for example, PressOk inside DrawContents may lead to ShowBox, then
  // Show, then Redraw on this same window, and that nested call returns at once.
  if (!visible_ || !context_ || drawing_) return;
  drawing_ = true;
  ContextScope scope(context_);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  int w = 0, h = 0;
  // The ImGui client window fills the SDL window at its current size.
  SDL_GetWindowSize(window_, &w, &h);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)));
  ImGui::Begin("##client", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  DrawContents();
  ImGui::End();
  ImGui::Render();
  SDL_SetRenderDrawColor(renderer_, 0xF0, 0xF0, 0xF0, 255);
  SDL_RenderClear(renderer_);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderPresent(renderer_);
  drawing_ = false;
}

bool DispatchToolWindowEvent(const SDL_Event& ev) {
  // A copy: handling an event may show or hide windows.
  const std::vector<TImGuiWindow*> windows = AllWindows();
  for (TImGuiWindow* w : windows)
    if (w->HandleEvent(ev)) return true;
  return false;
}

void RedrawToolWindows() {
  // Iterates over a copy for the same reason as the dispatch above.
  const std::vector<TImGuiWindow*> windows = AllWindows();
  for (TImGuiWindow* w : windows) w->Redraw();
}

bool AnyToolWindowVisible() {
  for (TImGuiWindow* w : AllWindows())
    if (w->Visible()) return true;
  return false;
}

}  // namespace belno::ui

namespace belno::ui {

// A window counts only when it is visible, has been created and SDL reports that it has input
// focus.
bool ToolWindowHasFocus() {
  for (TImGuiWindow* w : AllWindows())
    if (w->Visible() && w->Window() && (SDL_GetWindowFlags(w->Window()) & SDL_WINDOW_INPUT_FOCUS))
      return true;
  return false;
}

}  // namespace belno::ui
