// Console and error reporting.
//
// Every subsystem reports progress and errors through these operations. The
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

namespace belno {

class TProcess;

// A call trace, innermost call first: the source file of a class and a byte offset in it.
class TTraceList {
 public:
  struct Entry {
    std::string file;
    int32_t position;
  };
  void Add(std::string file, int32_t position) { entries_.push_back({std::move(file), position}); }
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

void ConsolePrint(const std::string& text);
void ConsolePrintTrace(const std::string& text, const TTraceList& trace);
// A line the caller has already written to stdout (print in headless play): --console
// does not copy it to stderr a second time.
void ConsolePrintShown(const std::string& text, const TTraceList& trace);
// A line of detail, one per object (the collector's sweep): copied to stderr only with
// --console=gc.
void ConsolePrintDetail(const std::string& text);
void ReportError(const std::string& text, const TTraceList* trace, bool showDialog);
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

// --- Hooks that later subsystems install -------------------------------------------

struct ConsoleHooks {
  std::function<void()> keepAlive;                    // synthesizer tick, busy mark, splash timer
  std::function<void()> pumpMessages;                 // while start-up runs
  std::function<TTraceList(TProcess*)> processTrace;  // a process's call trace
  std::function<void()> suppressDraw;                 // set the main window's SuppressDraw
  std::function<void(const std::string&)> lineListener;  // tests: every console line
};
ConsoleHooks& Hooks();

// --console: copy every console line to stderr as UTF-8; `details` (--console=gc) also
// the detail lines.
void SetConsoleEcho(bool on, bool details = false);

// Runs on a terminal (scripts, headless play): after each message box of an error
// report, write where it happened to stderr, one line per trace entry
// ("belno:   at FILE:LINE"), innermost first.
void SetTraceEcho(bool on);

}  // namespace belno
