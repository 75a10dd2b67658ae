/*
 * Every console line and error report goes through Report, which feeds the installed hooks (line
 * listener, keep-alive, message pumping during boot), may echo the text through
 * platform::PrintMessage, and shows a message box when asked. The public entry points differ only
 * in the echo flag, trace and dialog choice they pass on. The state is file-wide: the echo flags
 * set by SetConsoleEcho and SetTraceEcho, the hooks object higher layers fill through
 * ConsoleHooks(), and LastRuntimeError, which holds back a repeated run-time error.
 */
#include "base/console.h"

#include <string>

#include "base/host_state.h"
#include "platform/fs.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace belno {

std::string LastRuntimeError;

namespace {
bool consoleEcho = false;
bool detailEcho = false;
bool traceEcho = false;
TConsoleHooks hooks;

// One line per place; a place repeated by consecutive frames (recursion) is one line
// with the number of frames.
void EchoTrace(const TTraceList& trace) {
  const auto& entries = trace.Entries();
  // The index moves by the run length n inside the body, not in the loop header; entries A, A, A,
  // B print "A (3 frames)" and then "B".
  for (size_t i = 0; i < entries.size();) {
    const TTraceList::Entry& e = entries[i];
    size_t n = 1;
    while (i + n < entries.size() && entries[i + n].file == e.file &&
           entries[i + n].position == e.position)
      ++n;
    i += n;
    // An entry without a file is skipped, but its whole run is still consumed.
    if (e.file.empty()) continue;
    std::string where = SourcePlaceText(e.file, e.position);
    if (n > 1) where += " (" + std::to_string(n) + " frames)";
    platform::PrintMessage("  at " + where);
  }
}

}  // namespace

std::string SourcePlaceText(const std::string& file, int32_t position) {
  if (hooks.generatedPlace) {
    std::string place = hooks.generatedPlace(file, position);
    if (!place.empty()) return place;
  }
  std::string where = platform::ToPosixPath(file);
  const int line = hooks.sourceLine ? hooks.sourceLine(file, position) : 0;
  where += line > 0 ? ":" + std::to_string(line) : " (byte " + std::to_string(position) + ")";
  return where;
}

TConsoleHooks& ConsoleHooks() {
  return hooks;
}
void SetConsoleEcho(bool on, bool details) {
  consoleEcho = on;
  // Detail echo needs echo on, so SetConsoleEcho(false, true) leaves both off.
  detailEcho = on && details;
}
void SetTraceEcho(bool on) {
  traceEcho = on;
}

namespace {

void Report(const std::string& text, const TTraceList* trace, bool showDialog, bool echo) {
  // The listener gets the raw Shift-JIS text; only the echo is converted to UTF-8.
  if (hooks.lineListener) hooks.lineListener(text);
  if (echo) {
    platform::PrintMessage(platform::SjisToUtf8(text), "");
  }
  if (hooks.keepAlive) hooks.keepAlive();
  // Messages are pumped only while start-up runs.
  if (Host().booting && hooks.pumpMessages) hooks.pumpMessages();
  if (showDialog) {
    platform::ShowMessageBox(text);
    // The trace is echoed only after a dialog, and only when one was given.
    if (traceEcho && trace) EchoTrace(*trace);
  }
}

}  // namespace

void ReportError(const std::string& text, const TTraceList* trace, bool showDialog) {
  Report(text, trace, showDialog, consoleEcho);
}

void ConsolePrintShown(const std::string& text, const TTraceList& trace) {
  // Echo is off because the caller has already printed the line.
  Report(text, &trace, false, false);
}

void ReportNotice(const std::string& text) {
  Report(text, nullptr, false, false);
  // Printed whatever consoleEcho says.
  platform::PrintMessage(platform::SjisToUtf8(text));
}

void ConsolePrintDetail(const std::string& text) {
  Report(text, nullptr, false, detailEcho);
}

void ConsolePrint(const std::string& text) {
  ReportError(text, nullptr, false);
}

void ConsolePrintTrace(const std::string& text, const TTraceList& trace) {
  ReportError(text, &trace, false);
}

void ReportErrorNoTrace(const std::string& text, bool showDialog) {
  ReportError(text, nullptr, showDialog);
}

void ReportErrorAt(const std::string& text, const std::string& file, int32_t position,
                   bool showDialog) {
  TTraceList trace;
  trace.Add(file, position);
  ReportError(text, &trace, showDialog);
}

void ReportRuntimeError(TProcess* process, const std::string& text) {
  // The failure is recorded before the duplicate check, so a repeated error still sets the exit
  // code even though it is not shown again.
  NoteFailure(kExitRuntimeError);
  if (text == LastRuntimeError) return;
  LastRuntimeError = text;
  TTraceList trace;
  // With no process or no hook the trace stays empty but is still passed on.
  if (process && hooks.processTrace) trace = hooks.processTrace(process);
  ReportError(text, &trace, true);
}

void HandleApplicationException(const std::exception& e) {
  // An invalid operation stops drawing and goes to the console without a dialog; any other
  // exception gets a message box.
  if (dynamic_cast<const EInvalidOperation*>(&e)) {
    if (hooks.suppressDraw) hooks.suppressDraw();
    ConsolePrint(e.what());
  } else {
    ReportError(e.what(), nullptr, true);
  }
}

}  // namespace belno
