// Run-time evaluation of source text.
//
// Much of the glue between host code and scripts is a few statements of source,
// compiled on the spot as a temporary class ("eval0", "eval1", ...) whose main code runs
// to completion in a process of its own. Values travel in and out through globals whose
// names begin with "$_".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/resource.h"

namespace belno {

class TRTTI;

// Compiles snippets as temporary classes. Every evaluation compiles its text anew;
// Entries stays empty (the debugger window lists it).
class TEvalCache : public TResource {
 public:
  TEvalCache() : TResource("evalcache", "") {}

  std::string HostClassName() const override { return "TEvalCache"; }

  // A class record named "eval" + Counter, outside the resource tree and without a
  // source file, compiled from `source` (errors reported when `report`). Returns the
  // class, owned by the caller, or nullptr (the class freed) when compilation failed or
  // did not finish.
  TRTTI* Compile(const std::string& source, bool report);

  // Frees a temporary class after its run. `instance` (the snippet's own object) is
  // destroyed unless the snippet kept a reference to it somewhere; a class with live
  // instances is kept until they are gone.
  void Discard(TRTTI* cls, TInstance* instance);

  // The debugger's listing: Counter + ":" + source text of every entry.
  void Describe(std::vector<std::string>& lines) const;

  std::vector<std::pair<std::string, TRTTI*>> Entries;  // sorted by source; never filled
  bool LastFailed = false;
  int32_t Counter = 0;

 private:
  void FreeRetired();
  std::vector<TRTTI*> retired_;  // classes whose instances outlived their snippet
};

// The program-wide evaluation cache.
TEvalCache& EvalCache();

// Compiles `source` as a temporary class and runs its main code to completion.
// Returns 0 when it ran, 1 when it did not compile (nothing ran), 2 when a run-time
// error aborted it (reported with a dialog). A snippet still running after
// kSnippetStepLimit instructions is aborted with a run-time error.
int RunSnippet(const std::string& source);
inline constexpr int64_t kSnippetStepLimit = 10'000'000;

// Builds one class source of numbered statements (the placement program of generators):
// after a run that stopped early, "$_exec_checkPoint" holds the number of the last
// statement that completed (0 for none).
class TMultiEvaluator {
 public:
  TMultiEvaluator();
  void Add(const std::string& statement);
  // Writes Lines as a text file (lines ending in CR LF); false when it cannot be written.
  bool SaveToFile(const std::string& path) const;
  std::string Text() const;

  std::vector<std::string> Lines;
};

}  // namespace belno
