/*
 * Routes the run's mouse, joystick and dialog-box input to the script side, and records it. Window
 * events (HandleWindowEvent) and script events (ApplyScriptedInput) both reach the mouse rules
 * through MousePress, MouseMove and MouseRelease. These stamp each event with stepsRun_ + 1 and
 * record it before passing it on. BeforeStep has to run before each step: it reads the open
 * joysticks, records key and joystick changes since the previous step, and then sets stepsRun_,
 * which both the stamps and the game time in the mouse context use. Recorded lines collect in
 * recordText_ and go to the file in blocks.
 */
#include "host/input_wiring.h"

#include <SDL.h>

#include "graphics/screen.h"
#include "graphics/sprites.h"
#include "host/frame_loop.h"
#include "base/host_state.h"
#include "platform/keyboard.h"
#include "resources/page_loader.h"
#include "ui/dialog_boxes.h"
#include "ui/input_natives.h"
#include "vm/globals.h"
#include "vm/process.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

using Kind = TInputScript::Kind;

// SDL's axes run from -32768 to 32767; scripts read 0..65535.
int32_t AxisValue(int16_t v) {
  // For example, -32768 gives 0, 0 gives 32768, and 32767 gives 65535.
  return int32_t{v} + 32768;
}

int KeyCodeOfButton(ui::TMouseButton b) {
  // The left button maps to key code 1 and the right to 2.
  return b == ui::TMouseButton::Left ? 1 : 2;
}

// The input box answered as its window would: the text typed, then the button.
void ApplyInputBoxAnswer(const TInputScript::Event& e) {
  ui::TInputBox& box = ui::MainInputBox();
  // With no visible box, the answer is dropped.
  if (!box.Visible()) return;
  if (e.code == 1) {
    // The text is set before OK, as typing precedes the click.
    if (e.hasText) box.SetText(e.text);
    box.PressOk();
  } else if (e.code == 2) {
    box.PressCancel();
  } else {
    box.Close();
  }
}

}  // namespace

TInputHub& InputHub() {
  // A function-local static, created on the first call.
  static TInputHub hub;
  return hub;
}

void ApplyScriptedInput(const TInputScript::Event& e) {
  TInputHub& hub = InputHub();
  // Used only by Press and Release.
  const ui::TMouseButton b = e.right ? ui::TMouseButton::Right : ui::TMouseButton::Left;
  switch (e.kind) {
    case Kind::Key:
      platform::SetKeyDown(e.code, e.down);
      break;
    case Kind::Move:
      // With live false, no frame-loop pass runs. Like window events, these calls also record the
      // event when recording is on.
      hub.MouseMove(e.x, e.y, false);
      break;
    case Kind::Press:
      // getkey sees the button as a window's press would show it.
      platform::SetKeyDown(KeyCodeOfButton(b), true);
      hub.MousePress(e.x, e.y, b, false);
      break;
    case Kind::Release:
      platform::SetKeyDown(KeyCodeOfButton(b), false);
      hub.MouseRelease(e.x, e.y, b, false);
      break;
    case Kind::Axis:
      ui::JoystickInputs().SetAxes(e.stick, e.x, e.y);
      break;
    case Kind::Button:
      ui::JoystickInputs().SetButton(e.stick, e.code, e.down);
      break;
    case Kind::Detach:
      ui::JoystickInputs().Detach(e.stick);
      break;
    case Kind::InputBox:
      ApplyInputBoxAnswer(e);
      break;
    case Kind::SelectBox:
      if (e.code < 0) {
        ui::MainSelectBox().Close();
      } else {
        ui::MainSelectBox().Press(e.code);
      }
      break;
  }
}

void TInputHub::Install() {
  ui::TMouseHooks& h = ui::MainMouse().Hooks();
  // The hit test checks a 1x1 rectangle at the point.
  h.hitTest = [](int32_t x, int32_t y) {
    graphics::TScreen& screen = graphics::MainScreen();
    return graphics::HitTest(graphics::Rect(x, y, x + 1, y + 1), screen.Sprites(),
                             screen.DrawingSurface());
  };
  h.eval = [](const std::string& source) { EvalSnippet(source); };
  h.setInt = [](std::string_view name, int32_t v) {
    const TValue value = TValue::Int(v);
    SetGlobal(name, &value);
  };
  h.setObject = [](std::string_view name, TInstance* obj) {
    // An object is stored only into a global that already exists; none is created.
    if (TValue* slot = FindGlobal(name)) StoreObject(slot, obj);
  };
  // A move from a file is followed by its step anyway: only the window's drags run a pass.
  h.runPass = [this] {
    // The pass runs only when the mouse event being handled came from the window and a runPass is
    // set.
    if (live_ && runPass) runPass();
  };
}

ui::TMouseContext TInputHub::Context() const {
  ui::TMouseContext c;
  c.designMode = DesignMode;
  c.booting = Host().booting;
  c.booted = Host().booted;
  c.noPage = NoPage;
  // Game time, so that a replay sees the same pauses between moves as the recorded run.
  c.nowMs = static_cast<double>(stepsRun_) * FrameLoop::kTickMs;
  return c;
}

void TInputHub::MousePress(int32_t x, int32_t y, ui::TMouseButton b, bool live) {
  // The event is recorded before the mouse rules run, stamped for the step that follows the steps
  // run so far.
  Record({stepsRun_ + 1, true, 0, Kind::Press, x, y, b == ui::TMouseButton::Right});
  // live_ is set before the mouse call so that the runPass hook sees it.
  live_ = live;
  ui::MainMouse().Press(x, y, b, Context());
}

void TInputHub::MouseMove(int32_t x, int32_t y, bool live) {
  Record({stepsRun_ + 1, false, 0, Kind::Move, x, y});
  live_ = live;
  ui::MainMouse().Move(x, y, Context());
}

void TInputHub::MouseRelease(int32_t x, int32_t y, ui::TMouseButton b, bool live) {
  Record({stepsRun_ + 1, false, 0, Kind::Release, x, y, b == ui::TMouseButton::Right});
  live_ = live;
  ui::MainMouse().Release(x, y, b, Context());
}

bool TInputHub::OpenRecord(const std::string& posixPath, std::string& error) {
  if (!record_.Open(posixPath, error)) return false;
  // This header is a "#" line, so Parse skips it on replay.
  recordText_ = "# belno input record: replay with --input FILE\n";
  recording_ = true;
  return true;
}

// Lines go to the file a few kilobytes at a time, the rest when the recording closes.
void TInputHub::WriteRecord(bool all) {
  // Below 4096 bytes the text is held, unless `all` asks for everything.
  if (!all && recordText_.size() < 4096) return;
  record_.Write(recordText_.data(), recordText_.size());
  recordText_.clear();
}

bool TInputHub::CloseRecord(std::string& error) {
  if (!recording_) return true;
  recordText_ += "# " + std::to_string(stepsRun_) + " steps\n";
  WriteRecord(true);
  recording_ = false;
  // Recording stops whether or not the commit succeeds.
  return record_.Commit(error);
}

void TInputHub::Record(TInputScript::Event e) {
  if (!recording_) return;
  recordText_ += TInputScript::Format(e);
  recordText_ += '\n';
  WriteRecord(false);
}

void TInputHub::BeforeStep(int64_t step) {
  ReadJoystickDevices();
  if (recording_) {
    for (int code = 0; code < 256; ++code) {
      const bool down = platform::IsKeyDown(code);
      const uint32_t presses = platform::KeyPresses(code);
      // A changed press count means at least one press since the last step, even if the key is up
      // now. For example, key 7 tapped between steps records a down and then an up at this step.
      // If it was already down, an up comes first so the replay sees a new press.
      if (presses != presses_[code]) {
        // Pressed since the last step, maybe released again: the replay presses it
        // anew at this step, so that getkey sees the press there as this run did.
        if (keys_[code]) Record({step, false, code});
        Record({step, true, code});
        if (!down) Record({step, false, code});
      } else if (down != keys_[code]) {
        Record({step, down, code});
      }
      presses_[code] = presses;
      keys_[code] = down;
    }
    for (int s = 0; s < ui::kSticks; ++s) {
      const ui::TJoyReading& now = ui::JoystickInputs().Stick(s);
      ui::TJoyReading& was = joys_[s];
      if (now == was) continue;
      if (!now.present) {
        Record({step, false, 0, Kind::Detach, 0, 0, false, s});
      } else {
        // An axis line is written when the stick appeared or moved.
        if (!was.present || now.x != was.x || now.y != was.y)
          Record({step, false, 0, Kind::Axis, now.x, now.y, false, s});
        for (int b = 0; b < ui::kStickButtons; ++b) {
          const bool d = (now.buttons >> b) & 1u, wasDown = (was.buttons >> b) & 1u;
          if (d != wasDown) Record({step, d, b, Kind::Button, 0, 0, false, s});
        }
      }
      was = now;
    }
  }
  // This is set after recording, so mouse events arriving during step `step` are stamped step + 1.
  stepsRun_ = step;
}

void TInputHub::HandleWindowEvent(const SDL_Event& ev, int32_t offsetX, int32_t offsetY) {
  // Buttons other than left and right are ignored.
  auto button = [](uint8_t b, ui::TMouseButton& out) {
    if (b == SDL_BUTTON_LEFT)
      out = ui::TMouseButton::Left;
    else if (b == SDL_BUTTON_RIGHT)
      out = ui::TMouseButton::Right;
    else
      return false;
    return true;
  };
  ui::TMouseButton b;
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      // The offsets are subtracted to turn window coordinates into game coordinates.
      MouseMove(ev.motion.x - offsetX, ev.motion.y - offsetY, true);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (button(ev.button.button, b))
        MousePress(ev.button.x - offsetX, ev.button.y - offsetY, b, true);
      break;
    case SDL_MOUSEBUTTONUP:
      if (button(ev.button.button, b))
        MouseRelease(ev.button.x - offsetX, ev.button.y - offsetY, b, true);
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      HandleJoystickEvent(ev);
      break;
    default:
      break;
  }
}

void TInputHub::OpenJoysticks() {
  // If joystick initialisation fails, every slot stays null and nothing is read.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;  // no joysticks: the sticks never answer
  SDL_JoystickEventState(SDL_ENABLE);
  // The first kSticks devices are opened in index order; a slot can stay null if opening fails.
  for (int i = 0; i < SDL_NumJoysticks() && i < ui::kSticks; ++i) devices_[i] = SDL_JoystickOpen(i);
}

void TInputHub::HandleJoystickEvent(const SDL_Event& ev) {
  if (ev.type == SDL_JOYDEVICEADDED) {
    // A new device takes the first free slot; with every slot taken, it is ignored.
    for (void*& d : devices_) {
      if (d) continue;
      d = SDL_JoystickOpen(ev.jdevice.which);
      break;
    }
  } else if (ev.type == SDL_JOYDEVICEREMOVED) {
    for (int s = 0; s < ui::kSticks; ++s) {
      auto* j = static_cast<SDL_Joystick*>(devices_[s]);
      // The slot is matched by instance id, then closed, cleared and detached.
      if (!j || SDL_JoystickInstanceID(j) != ev.jdevice.which) continue;
      SDL_JoystickClose(j);
      devices_[s] = nullptr;
      ui::JoystickInputs().Detach(s);
    }
  }
}

// Only sticks that are open are read, so an input file's sticks stay as it set them.
void TInputHub::ReadJoystickDevices() {
  for (int s = 0; s < ui::kSticks; ++s) {
    auto* j = static_cast<SDL_Joystick*>(devices_[s]);
    if (!j) continue;
    // An unplugged device keeps its slot and is detached again at each step.
    if (!SDL_JoystickGetAttached(j)) {
      ui::JoystickInputs().Detach(s);
      continue;
    }
    ui::JoystickInputs().SetAxes(s, AxisValue(SDL_JoystickGetAxis(j, 0)),
                                 AxisValue(SDL_JoystickGetAxis(j, 1)));
    // Buttons beyond kStickButtons are ignored.
    const int buttons = std::min(SDL_JoystickNumButtons(j), ui::kStickButtons);
    for (int b = 0; b < buttons; ++b)
      ui::JoystickInputs().SetButton(s, b, SDL_JoystickGetButton(j, b) != 0);
  }
}

void TInputHub::CloseJoysticks() {
  for (void*& d : devices_) {
    if (d) SDL_JoystickClose(static_cast<SDL_Joystick*>(d));
    // Slots are cleared, so a second call closes nothing.
    d = nullptr;
  }
}

}  // namespace belno
