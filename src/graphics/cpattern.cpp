#include "graphics/cpattern.h"

#include <set>
#include <string>

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "graphics/image_loader.h"
#include "graphics/patterns.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "resources/loader.h"
#include "vm/globals.h"
#include "vm/value.h"

namespace belno::graphics {
namespace {

TResource* MakeCPat(const TSGML&, const std::string&, std::string name, std::string src) {
  return new TCPat(std::move(name), std::move(src));
}

std::string SubstitutePath() {
  return ResolvePath(k404Image, ProgramDir());
}

// Adds the sheet at `path`; a sheet the decoder rejects is reported and the substitute
// picture takes its place, so the numbers of the sheets after it stay the same.
void AddSheet(const std::string& path) {
  try {
    PatternList().AddPatternSet(path);
    return;
  } catch (const EImageError& e) {
    ReportError(e.what(), nullptr, true);
  }
  try {
    PatternList().AddPatternSet(SubstitutePath());
  } catch (const EImageError& e) {
    ReportError(e.what(), nullptr, true);
  }
}

std::set<std::string>& MissingSheetsSaid() {
  static std::set<std::string> said;
  return said;
}

}  // namespace

void TCPat::InitStep(TInitContext& ctx) {
  TPatternList& list = PatternList();
  const bool added = addedGeneration_ == list.Generation() && addedIndex_ < list.SheetCount();
  if (!added) {
    if (!Name.empty() && Name[0] == '$') {
      const TValue first = TValue::Int(list.TotalCount());
      SetGlobal(Name, &first);
    }
    std::string path = Src;
    if (path.empty() || !platform::FileExists(path)) {
      // A page is loaded twice when it opens and its sheets are cut again after the
      // kernel's: the file is said missing once a run. The game plays on; the run ends
      // with 1.
      if (MissingSheetsSaid().insert(Src).second) {
        ReportError(platform::ShownPath(Src) + SJ("というキャラクタパターンのファイルはありません"),
                    nullptr, true);
        NoteFailure(kExitUnusable);
      }
      path = SubstitutePath();
    }
    const size_t before = list.SheetCount();
    AddSheet(path);
    addedGeneration_ = list.Generation();
    addedIndex_ = before;
  }
  ++ctx.Done;
}

void TCPat::WriteMarkup(TStringList& lines, const std::string&) {
  lines.push_back("<cpattern name=\"" + MarkupValue(Name) + "\" src=\"" +
                  MarkupValue(RelativePath(Src, ResourceBaseDir)) + "\"/>");
}

void InstallPatternResources() {
  RegisterResourceTag("cpattern", &MakeCPat);
}

}  // namespace belno::graphics
