/*
 * Asks fontconfig for the installed font that best matches a name pattern: the pattern gets the
 * configuration's and the default substitutions, is matched, and the match's file path is copied
 * out before each fontconfig object is destroyed.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

namespace belno::platform {

std::string FindFontFile(const std::string& pattern) {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return file;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (pat) {
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    if (match) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  FcConfigDestroy(config);
  return file;
}

}  // namespace belno::platform
