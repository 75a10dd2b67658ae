// The step debugger of the current process: a break holds the process in the middle of
// its run (breakExec, an exhausted step budget) while the player keeps handling its
// windows; step, run, run-to and stop give the interpreter a new budget.
//
// Run-to stops where the current process reaches the address in the break field: the
// process is stepped one instruction at a time until its next instruction is there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace belno {
class TProcess;
}

namespace belno::ui {

struct TDebuggerHooks {
  std::function<void()> show;     // the debugger window comes up
  std::function<void()> pump;     // handles pending window events once (may wait briefly)
  std::function<bool()> leaving;  // the program is ending: the break lets go at once
  std::function<void(const std::string&)> log;  // a line for the console (Shift-JIS)
};

class TDebugger {
 public:
  static constexpr const char* kDefaultBreak = "$0000ffff";

  // The break: shows the window, lists the current process and waits, handling window
  // events, until a button gives a new budget. Without a pump nothing waits: the run
  // goes on unlimited.
  void Break();
  bool Stopped() const { return stopped_; }

  // "ステップ実行": one more instruction, then the break recurs.
  void Step();
  // "実行": the run goes on at full speed.
  void Continue();
  // "まで実行": runs until the current process's next instruction is at the address in
  // the break field ("$" and hexadecimal digits, or decimal).
  void RunTo();
  // "停止": halts the current process (if any) and breaks after one more instruction.
  void Stop();

  // A click on listing line i: the break field gets "$" and the line's address, the
  // line field the whole line.
  void ClickListing(size_t i);
  // Lists the current process: its code from IP on, its stack and "proc.sp =".
  void Refresh();

  // The maintenance side of the window, usable without a current process.
  // LFiles := the path of every resource ("<root>" for the root); done when the window
  // comes up.
  void ListFiles();
  // The existing source file of the resource at files[i]; empty when it has none.
  std::string SourceOfFile(size_t i) const;
  // "BDispCode": the class record at the path in the class field; its script method named
  // in the function field, else its main code, goes to the listing (addresses as the
  // break field takes them) and the code's symbol table to the object list. Nothing
  // happens when the path names no class record.
  void DisplayCode();
  // "EvalCache": the evaluation cache's snippets (counter ":" source) in the object list.
  void ListEvalCache();
  // "mv usr.classes project.classes": a clone of every class under "usr.classes" that the
  // project's class list lacks by name goes into it. Returns how many were copied.
  int CopyUsrClasses();
  // The collector's check pass: a suspicious object is listed and the window comes up.
  void ClearObjects() { objects.clear(); }
  void AddObjectLine(const std::string& line);

  std::string breakField = kDefaultBreak;  // EBreak
  std::string lineField;                   // Edit1
  std::vector<std::string> listing;        // ListOpr
  std::vector<std::string> stack;          // ListStack
  std::vector<std::string> objects;        // ListObj
  std::vector<std::string> files;          // LFiles
  std::string classField, funcField;       // EClass, EFunc
  std::string preemptedLabel;              // LPre: "Preempted" / "not Preempted"
  std::string statusCaption;               // the caption outside a break
  TDebuggerHooks& Hooks() { return hooks_; }

  // The address of an instruction as the listing shows it.
  static uint32_t AddressOf(const uint32_t* ip);
  // The number in a break field; nothing when it does not parse.
  static std::optional<uint32_t> ParseAddress(const std::string& text);
  // The listing of `p` from its next instruction to the end of its code block.
  static std::vector<std::string> ListFromIP(const TProcess* p);
  // The listing of code from `from` to the end (or the first Halt) of [begin, end).
  static std::vector<std::string> ListCode(const uint32_t* from, const uint32_t* end);

 private:
  bool stopped_ = false;
  std::optional<uint32_t> runTo_;
  TDebuggerHooks hooks_;
};

// The program's debugger; Break is the interpreter's break hook once a window exists.
TDebugger& MainDebugger();

}  // namespace belno::ui
