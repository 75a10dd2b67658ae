/*
 * Implements the step debugger's control and listings. When a process's budget runs out, Break
 * either grants one more step while a run-to target is not reached, or stops, refreshes the
 * listing and stack, and pumps events until Step, Continue, RunTo or Stop sets a positive budget.
 * The maintenance methods work on the resource tree and the evaluation cache.
 */
#include "ui/debugger.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "compiler/eval_cache.h"
#include "platform/fs.h"
#include "resources/project_manager.h"
#include "resources/resource_list.h"
#include "vm/compiled_info.h"
#include "vm/functions.h"
#include "vm/rtti.h"
#include "vm/code_printer.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/value_ops.h"

namespace belno::ui {
namespace {

// The compiled code the process's current frame runs, when IP lies inside it.
const TCompiledInfo* CodeOf(const TProcess* p) {
  // A process with no frame or no instruction pointer runs no code that could be listed.
  if (!p || !p->FP || !p->IP) return nullptr;
  const TCompiledInfo* info = nullptr;
  if (const TNormalFunction* fn = p->CurrentFunction()) {
    info = fn->Code;
  } else if (p->This) {
    if (const TInstance* self = ValueToObject(p->This))
      if (const TRTTI* cls = self->Class()) info = cls->Info;
  }
  if (!info || info->Code.empty()) return nullptr;
  const uint32_t* begin = info->Code.data();
  // An IP outside this block means the frame is running other code, so nothing is listed.
  if (p->IP < begin || p->IP >= begin + info->Code.size()) return nullptr;
  return info;
}

}  // namespace

uint32_t TDebugger::AddressOf(const uint32_t* ip) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ip));
}

std::optional<uint32_t> TDebugger::ParseAddress(const std::string& text) {
  // "$ff" parses as hexadecimal 255 and "255" as decimal; "", "$", "12x" and values beyond 32 bits
  // give nothing.
  const bool hex = !text.empty() && text[0] == '$';
  const char* first = text.data() + (hex ? 1 : 0);
  const char* last = text.data() + text.size();
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return v;
}

std::vector<std::string> TDebugger::ListCode(const uint32_t* from, const uint32_t* end) {
  std::vector<std::string> lines;
  try {
    for (const uint32_t* ip = from; ip < end && *ip != Op_Halt;) {
      const size_t left = static_cast<size_t>(end - ip);
      char address[16];
      // Eight upper-case hex digits and a colon, e.g. "0000FFFF:". ClickListing takes the first
      // eight characters back as the break address.
      std::snprintf(address, sizeof address, "%08X:", AddressOf(ip));
      lines.push_back(address + PrintInstruction(ip, left));
      ip += InstructionWords(ip, static_cast<uint32_t>(left));
    }
  } catch (const std::exception& e) {
    lines.push_back(e.what());  // a damaged instruction ends the listing
  }
  return lines;
}

std::vector<std::string> TDebugger::ListFromIP(const TProcess* p) {
  const TCompiledInfo* info = CodeOf(p);
  if (!info) return {};
  return ListCode(p->IP, info->Code.data() + info->Code.size());
}

void TDebugger::Refresh() {
  listing = ListFromIP(CurrentProcess);
  stack.clear();
  if (const TProcess* p = CurrentProcess) {
    p->DumpStacks(stack);
    stack.push_back("proc.sp = " + std::to_string(p->SP ? p->SP - p->Stack : 0));
  }
}

void TDebugger::Break() {
  if (runTo_) {
    // Not there yet: one more instruction, without showing anything.
    if (CurrentProcess && !CurrentProcess->Halted && AddressOf(CurrentProcess->IP) != *runTo_) {
      StepBudget = 1;
      return;
    }
    runTo_.reset();
  }
  // A break that is re-entered while stopped, or one with no pump to wait on, cannot hold, so the
  // run goes on unlimited.
  if (!hooks_.pump || stopped_) {
    StepBudget = kUnlimitedSteps;
    return;
  }
  stopped_ = true;
  Refresh();
  // The console keeps a trace of the breaks: where each one stopped and what comes next.
  if (hooks_.log) {
    std::string line = "break: ";
    for (size_t i = 0; i < listing.size() && i < 2; ++i) line += (i ? " / " : "") + listing[i];
    hooks_.log(line);
  }
  if (hooks_.show) hooks_.show();
  // A budget of 0 holds the interpreter. Step, Continue, RunTo or Stop, called from a pumped
  // event, raises it and ends this loop.
  StepBudget = 0;
  while (StepBudget <= 0) {
    if (hooks_.leaving && hooks_.leaving()) {
      StepBudget = kUnlimitedSteps;
      break;
    }
    hooks_.pump();
  }
  stopped_ = false;
}

void TDebugger::Step() {
  StepBudget = 1;
}

void TDebugger::Continue() {
  runTo_.reset();
  StepBudget = kUnlimitedSteps;
}

void TDebugger::RunTo() {
  runTo_ = ParseAddress(breakField);
  if (hooks_.log && runTo_) hooks_.log("run to " + breakField);
  // A target that parses starts stepping one instruction at a time; a field that does not parse
  // lets the process run freely.
  StepBudget = runTo_ ? 1 : kUnlimitedSteps;
}

void TDebugger::Stop() {
  if (CurrentProcess) CurrentProcess->Halt();
  StepBudget = 1;
}

void TDebugger::ClickListing(size_t i) {
  if (i >= listing.size()) return;
  breakField = "$" + listing[i].substr(0, 8);
  lineField = listing[i];
}

void TDebugger::ListFiles() {
  files.clear();
  if (ResourceRoot) ResourceRoot->ListPaths(files, "");
}

std::string TDebugger::SourceOfFile(size_t i) const {
  if (i >= files.size() || !ResourceRoot) return std::string();
  // "<root>" names the root itself rather than a path under it.
  const TResource* r =
      files[i] == "<root>" ? ResourceRoot : ResourceRoot->FindPath(files[i]);
  if (!r || r->Src.empty() || !platform::FileExists(r->Src)) return std::string();
  return r->Src;
}

void TDebugger::DisplayCode() {
  TRTTI* cls = ResourceRoot ? dynamic_cast<TRTTI*>(ResourceRoot->FindPath(classField)) : nullptr;
  if (!cls) return;
  const TCompiledInfo* info = cls->Info;
  // A named method replaces the class's code only when it is a script function that has compiled
  // code.
  if (!funcField.empty())
    if (const auto* fn = dynamic_cast<const TNormalFunction*>(cls->FindMethod(funcField)))
      if (fn->Code) info = fn->Code;
  // Both lists are cleared before the null check, so a class without code leaves them empty
  // instead of showing the previous class.
  listing.clear();
  objects.clear();
  if (!info) return;
  listing = ListCode(info->Code.data(), info->Code.data() + info->Code.size());
  info->Describe(objects);
}

void TDebugger::ListEvalCache() {
  objects.clear();
  EvalCache().Describe(objects);
}

int TDebugger::CopyUsrClasses() {
  auto* usr = ResourceRoot ? dynamic_cast<TResourceList*>(ResourceRoot->FindPath("usr.classes"))
                           : nullptr;
  TResource* project = usr ? PrjManager().ClassList() : nullptr;
  if (!project) return 0;
  // Clones are made from a copy of the list: what cloning loads may touch the tree.
  const std::vector<TResource*> classes(usr->Children.begin(), usr->Children.end());
  int copied = 0;
  for (TResource* child : classes) {
    // Classes the project already has by name are skipped, so copying again adds nothing twice.
    if (project->FindChild(child->Name)) continue;
    if (TResource* copy = child->Clone()) {
      project->AddChild(copy);
      ++copied;
    }
  }
  if (hooks_.log) hooks_.log("copied " + std::to_string(copied) + " classes to project.classes");
  return copied;
}

void TDebugger::AddObjectLine(const std::string& line) {
  objects.push_back(line);
  if (hooks_.show) hooks_.show();
}

TDebugger& MainDebugger() {
  static TDebugger debugger;
  return debugger;
}

}  // namespace belno::ui
