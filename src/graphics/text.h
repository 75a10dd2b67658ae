// Text on surfaces: TrueType faces through SDL2_ttf, found through fontconfig.
//
// A face name a script gives (often a Japanese Windows face name) is looked up by
// family; when the machine has no such family the Japanese Gothic face takes its
// place (IPA Gothic), and when even that is missing any sans-serif face. Texts are
// Shift-JIS and converted for the font. Faces are opened once per face, size and
// style and kept for the life of the process.
#pragma once

#include <string>
#include <string_view>

#include "graphics/surface.h"

namespace belno::graphics {

struct TTextSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// Writes `text` with its top-left at (x, y) in the surface's font (colour, size, face,
// style), with no background.
void TextOut(TSurface& surface, int32_t x, int32_t y, std::string_view sjisText);

// The size TextOut gives `text` in the surface's font; 0 x 0 without any font.
TTextSize TextExtent(const TSurface& surface, std::string_view sjisText);

// The font file used for a face name (Shift-JIS); empty when the machine has no font.
std::string FontFileFor(const std::string& sjisFace);

// Number of faces opened so far (each face, size and style once).
int OpenFaceCount();

}  // namespace belno::graphics
