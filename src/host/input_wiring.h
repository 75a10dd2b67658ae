// The run's input: the mouse rules and joysticks fed from the window's events or from an
// input file, and the recording of everything the run received (--record FILE).
//
// Events are stamped with the step they precede: the steps run so far plus one. Keys and
// joystick readings are recorded as the changes a step sees when it starts, mouse events
// as they arrive; replaying the file with --input feeds the steps the same input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/input_script.h"
#include "platform/atomic_file.h"
#include "ui/joystick.h"
#include "ui/mouse_input.h"

union SDL_Event;

namespace belno {

class TInputHub {
 public:
  // Connects the mouse rules to the screen, the globals and the snippet evaluator.
  void Install();

  // Starts writing every event of the run for `posixPath` (into a temporary file beside
  // it); false with `error` ("PATH: REASON") set.
  bool OpenRecord(const std::string& posixPath, std::string& error);
  // Writes what is left, with a last comment naming the steps run, and puts the file in
  // place; false with `error` ("PATH: REASON") when it could not be written (the file
  // that was there stays).
  bool CloseRecord(std::string& error);

  // Just before step `step` runs (after the input file's events of that step).
  void BeforeStep(int64_t step);
  int64_t StepsRun() const { return stepsRun_; }

  // Mouse events in game coordinates. `live`: from the window, so a drag runs a
  // frame-loop pass at once; from a file the step that follows runs anyway.
  void MousePress(int32_t x, int32_t y, ui::TMouseButton b, bool live);
  void MouseMove(int32_t x, int32_t y, bool live);
  void MouseRelease(int32_t x, int32_t y, ui::TMouseButton b, bool live);

  // The window's mouse and joystick events; the game picture's top-left lies at
  // (offsetX, offsetY) of the window.
  void HandleWindowEvent(const SDL_Event& ev, int32_t offsetX, int32_t offsetY);

  // Joystick devices: hot-plugging and the readings of the first two sticks.
  void OpenJoysticks();
  void HandleJoystickEvent(const SDL_Event& ev);
  void CloseJoysticks();

  // One frame-loop pass, run on a drag move of the window's mouse.
  std::function<void()> runPass;

 private:
  ui::TMouseContext Context() const;
  void Record(TInputScript::Event e);
  void ReadJoystickDevices();

  int64_t stepsRun_ = 0;
  bool live_ = false;  // the mouse event being handled came from the window
  void WriteRecord(bool all);

  platform::TAtomicFile record_;
  std::string recordText_;  // lines not yet written
  bool recording_ = false;
  bool keys_[256] = {};
  uint32_t presses_[256] = {};  // platform::KeyPresses at the last step
  ui::TJoyReading joys_[ui::kSticks];
  void* devices_[ui::kSticks] = {};  // SDL_Joystick*
};

TInputHub& InputHub();

}  // namespace belno
