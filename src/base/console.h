// Console and error reporting.
//
// Every layer reports progress and errors through these operations. The
// player has no visible console: printing a line keeps the user interface alive
// (sound, message pumping during start-up, the splash progress); errors that must
// reach the user are shown in a modal message box. With --console every line is
// also copied to stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/trace_list.h"

namespace belno {

class TProcess;

void ConsolePrint(const std::string& text);
void ConsolePrintTrace(const std::string& text, const TTraceList& trace);
// A line the caller has already written to stdout (print in headless play): --console
// does not copy it to stderr a second time.
void ConsolePrintShown(const std::string& text, const TTraceList& trace);
// A line of detail, one per object (the collector's sweep): copied to stderr only with
// --console=gc.
void ConsolePrintDetail(const std::string& text);
void ReportError(const std::string& text, const TTraceList* trace, bool showDialog);
// A line on the console that is also written to stderr whether or not --console is on
// (a warning about the game that is not an error: the exit code stays as it is).
void ReportNotice(const std::string& text);
void ReportErrorNoTrace(const std::string& text, bool showDialog);
void ReportErrorAt(const std::string& text, const std::string& file, int32_t position,
                   bool showDialog);

// Reports a recoverable run-time error of `process` once: the same text twice in a
// row is shown only the first time.
void ReportRuntimeError(TProcess* process, const std::string& text);

// The text of the last run-time error shown; page loading clears it.
extern std::string LastRuntimeError;

// The application exception handler: for an exception that reaches the message loop.
void HandleApplicationException(const std::exception& e);

// An invalid-operation error of the window system: drawing stops instead of a dialog.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- Hooks that higher layers install (the host, the VM) --------------------------------

struct TConsoleHooks {
  std::function<void()> keepAlive;                    // synthesizer tick, busy mark, splash timer
  std::function<void()> pumpMessages;                 // while start-up runs
  std::function<TTraceList(TProcess*)> processTrace;  // a process's call trace
  std::function<void()> suppressDraw;                 // set the main window's SuppressDraw
  std::function<void(const std::string&)> lineListener;  // tests: every console line
  // The 1-based line of byte `position` in the class source `file`, 0 when unknown:
  // trace echo names lines instead of byte offsets once the host installs it.
  std::function<int(const std::string& file, int32_t position)> sourceLine;
  // A place in a file the player generated, named as what it stands for in the game's
  // own files; empty for other files (they are named by path and line).
  std::function<std::string(const std::string& file, int32_t position)> generatedPlace;
};
TConsoleHooks& ConsoleHooks();

// Where byte `position` of the class source `file` is, as traces name it: the POSIX
// path and ":LINE" (" (byte N)" when the line is unknown).
std::string SourcePlaceText(const std::string& file, int32_t position);

// --console: copy every console line to stderr as UTF-8; `details` (--console=gc) also
// the detail lines.
void SetConsoleEcho(bool on, bool details = false);

// Runs on a terminal (scripts, headless play): after each message box of an error
// report, write where it happened to stderr, one line per trace entry
// ("belno:   at FILE:LINE"), innermost first.
void SetTraceEcho(bool on);

}  // namespace belno
