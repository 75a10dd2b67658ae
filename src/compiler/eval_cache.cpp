#include "compiler/eval_cache.h"

#include <algorithm>
#include <exception>

#include "base/console.h"
#include "base/time_analyzer.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "vm/compile_class.h"
#include "vm/instances.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/rtti.h"

namespace belno {

TEvalCache& EvalCache() {
  static auto* cache = new TEvalCache;  // lives as long as the program
  return *cache;
}

TRTTI* TEvalCache::Compile(const std::string& source, bool report) {
  FreeRetired();
  TRTTI* cls = nullptr;
  bool failed = true;
  // Making the class record may fail too (script memory exhausted): the snippet then
  // fails like any other, and is reported.
  try {
    cls = new TRTTI("eval" + std::to_string(Counter), "");
    ++Counter;
    failed = CompileClass(cls, source, report);
  } catch (const std::exception& e) {
    if (report) ReportError(e.what(), nullptr, true);
  }
  LastFailed = failed;
  if (cls && (failed || !cls->Compiled)) {
    DestroyResource(cls);
    cls = nullptr;
  }
  return cls;
}

void TEvalCache::Discard(TRTTI* cls, TInstance* instance) {
  try {
    if (instance && instance->refCount == 0) DestroyInstance(instance);
    if (cls->LiveInstanceCount() == 0) {
      DestroyResource(cls);
      return;
    }
  } catch (const std::exception& e) {
    ConsolePrint(e.what());
  }
  // Something still refers to an object of the class (the snippet stored `this`): its
  // code and blocks must stay until that reference is gone.
  retired_.push_back(cls);
}

void TEvalCache::FreeRetired() {
  // The list is taken out before anything is freed: destroying a class runs the
  // destructors of its last objects, and a destructor may evaluate a snippet of its own,
  // which comes back here (and may retire a class) while this loop is still running.
  std::vector<TRTTI*> pending;
  pending.swap(retired_);
  std::vector<TRTTI*> keep;
  for (TRTTI* cls : pending) {
    if (cls->LiveInstanceCount() > 0) {
      keep.push_back(cls);
      continue;
    }
    try {
      DestroyResource(cls);
    } catch (const std::exception& e) {
      ConsolePrint(e.what());
      keep.push_back(cls);
    }
  }
  // Classes retired meanwhile by nested snippets stay on the list too.
  retired_.insert(retired_.end(), keep.begin(), keep.end());
}

void TEvalCache::Describe(std::vector<std::string>& lines) const {
  for (const auto& [source, cls] : Entries) lines.push_back(std::to_string(Counter) + ":" + source);
}

int RunSnippet(const std::string& source) {
  ProfileScope whole(Profiler(), 70);
  TEvalCache& cache = EvalCache();
  TRTTI* cls = cache.Compile(source, true);
  if (!cls) return 1;
  int status = 2;
  TInstance* instance = nullptr;
  TProcess* p = nullptr;
  try {
    instance = cls->NewInstance();
    p = TProcess::Create(instance, "");
    ProfileScope running(Profiler(), 72);
    const bool preempted = Preempted;
    int64_t steps = 0;
    // A snippet that suspends itself is run again until it halts; one that never halts
    // is stopped after a bound.
    while (!p->Halted) {
      Run(p, kUnlimitedSteps);
      steps += std::max(p->Granted, 1);
      if (!p->Halted && steps >= kSnippetStepLimit)
        p->Abort(SJ("スクリプトが") + std::to_string(kSnippetStepLimit) +
                 SJ("命令を実行しても終わらないため中断しました"));
    }
    Preempted = preempted;
    status = p->Status;
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
  }
  if (p) p->Free();
  cache.Discard(cls, instance);
  return status;
}

TMultiEvaluator::TMultiEvaluator() : Lines{"extends Object; $_exec_checkPoint=-1;"} {}

void TMultiEvaluator::Add(const std::string& statement) {
  Lines.push_back(statement + "\r\n$_exec_checkPoint=" + std::to_string(Lines.size()) + ";");
}

std::string TMultiEvaluator::Text() const {
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

bool TMultiEvaluator::SaveToFile(const std::string& path) const {
  return platform::WriteWholeFile(path, Text());
}

}  // namespace belno
