/*
 * Implements drawing and bounds for each sprite kind, the sprite list's ordering, and hit testing.
 * Pattern sprites look their pattern up in the process-wide pattern list at draw time and centre
 * it on X, Y. Arithmetic on script-given coordinates is widened to 64 bits and clamped back to
 * keep it from overflowing.
 */
#include "graphics/sprites.h"

#include <algorithm>
#include <cmath>

#include "graphics/patterns.h"
#include "graphics/text.h"

namespace belno::graphics {
namespace {

// Pascal's div: truncation toward zero (as C++ division).
int32_t Div2(int32_t v) {
  return v / 2;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// trunc(v + 0.5) as a size: sizes that make no sense draw nothing.
bool ScaledSize(double v, int32_t& out) {
  // Rounds half up on the raw value: 12.5 gives 13, -12.5 gives -12; NaN, infinities and
  // magnitudes beyond four times kMaxSurfaceSide are refused.
  const double t = std::trunc(v + 0.5);
  if (!std::isfinite(t) || std::fabs(t) > kMaxSurfaceSide * 4.0) return false;
  out = static_cast<int32_t>(t);
  return true;
}

}  // namespace

int32_t DegreesToTurn256(int32_t degrees) {
  int64_t a = degrees;
  // Negative angles wrap into 0..359 in 64 bits, so negating INT32_MIN does not overflow: -90
  // gives 270, then 270 * 256 / 360 = 192.
  a = a < 0 ? (360 - (-a % 360)) % 360 : a % 360;
  return static_cast<int32_t>(a * 256 / 360);
}

bool Overlap(const TRect& a, const TRect& b) {
  // Half sizes truncate and the test is strict, so rectangles that only share an edge miss:
  // (0,0,10,10) and (10,0,20,10) have centres 10 apart against half widths summing to 10.
  const int64_t hw1 = (int64_t{a.Right} - a.Left) / 2, hh1 = (int64_t{a.Bottom} - a.Top) / 2;
  const int64_t hw2 = (int64_t{b.Right} - b.Left) / 2, hh2 = (int64_t{b.Bottom} - b.Top) / 2;
  const int64_t cx1 = a.Left + hw1, cy1 = a.Top + hh1, cx2 = b.Left + hw2, cy2 = b.Top + hh2;
  return std::llabs(cx1 - cx2) < hw1 + hw2 && std::llabs(cy1 - cy2) < hh1 + hh2;
}

void TGrpSprite::Draw(TSurface& surface) {
  if (Pattern < 0) return;
  const TPatElem* e;
  TPatRects* sheet = PatternList().Find(Pattern, e);
  if (!sheet) return;
  // The pattern is centred on X, Y: a 31-pixel width puts the left edge at X - 15.
  const int32_t w = e->Right - e->Left, h = e->Bottom - e->Top;
  const TRect src = Flip ? Rect(e->Right, e->Top, e->Left, e->Bottom)
                         : Rect(e->Left, e->Top, e->Right, e->Bottom);
  surface.Draw(Clamp32(int64_t{X} - Div2(w)), Clamp32(int64_t{Y} - Div2(h)), src, sheet->Surface,
               true);
}

TRect TGrpSprite::GetBounds(TSurface&) {
  int32_t w, h;
  int32_t s, i;
  // A pattern that cannot be located still reports a 1 x 1 box at X, Y, so it can still be hit.
  if (Pattern < 0 || !PatternList().Locate(Pattern, s, i))
    return Rect(X, Y, Clamp32(int64_t{X} + 1), Clamp32(int64_t{Y} + 1));
  PatternList().PatternSize(Pattern, w, h);
  const int64_t left = int64_t{X} - Div2(w), top = int64_t{Y} - Div2(h);
  return Rect(Clamp32(left), Clamp32(top), Clamp32(left + w), Clamp32(top + h));
}

void TDxGrpSprite::Draw(TSurface& surface) {
  if (Pattern < 0) return;
  const TPatElem* e;
  TPatRects* sheet = PatternList().Find(Pattern, e);
  if (!sheet) return;
  int32_t w = e->Right - e->Left;
  if (Flip) w = -w;
  const int32_t h = e->Bottom - e->Top;
  int32_t dw, dh;
  if (!ScaledSize(w * ScaleX, dw) || !ScaledSize(h * ScaleY, dh)) return;
  surface.DrawRotateAlpha(X, Y, dw, dh, Rect(e->Left, e->Top, e->Right, e->Bottom), sheet->Surface,
                          0.5, 0.5, true, DegreesToTurn256(Angle), std::clamp(Alpha, 0, 255));
}

void TTxtSprite::Draw(TSurface& surface) {
  // All four font fields are written before drawing because every sprite shares the one surface
  // font.
  surface.Font.Color = Color;
  surface.Font.Size = Size;
  surface.Font.Face = FaceName;
  surface.Font.Style = FontStyle;
  TextOut(surface, X, Y, TextView());
}

TRect TTxtSprite::GetBounds(TSurface& surface) {
  // Only the size is set, so the extent uses whatever face and style the surface font was left
  // with.
  surface.Font.Size = Size;
  const TTextSize size = TextExtent(surface, TextView());
  return Rect(X, Y, X + size.Width, Y + size.Height);
}

void TLineSprite::Draw(TSurface& surface) {
  surface.Line(X, Y, X2, Y2, Color);
}

TRect TLineSprite::GetBounds(TSurface&) {
  return Rect(std::min(X, X2), std::min(Y, Y2), std::max(X, X2), std::max(Y, Y2));
}

void TRectSprite::Draw(TSurface& surface) {
  surface.FillRect(Rect(X, Y, X2, Y2), Color);
}

void TMapSprite::Draw(TSurface& surface) {
  if (!Source) return;
  const TSurface& src = *Source;
  const int32_t alpha = std::clamp(Alpha, 0, 255);
  if (Rotated) {
    // A rotated map sprite draws the whole source scaled to Width x Height; the scroll is not
    // used.
    surface.DrawRotateAlpha(X, Y, Width, Height, Rect(0, 0, SourceWidth, SourceHeight), src, 0.5,
                            0.5, true, DegreesToTurn256(Angle), alpha);
    return;
  }
  // In 64 bits: scrolls and sizes are whatever a script passed.
  const int64_t w = std::min(int64_t{SourceWidth} - ScrollX, int64_t{Width});
  const int64_t h = std::min(int64_t{SourceHeight} - ScrollY, int64_t{Height});
  auto piece = [&](int64_t l, int64_t t, int64_t r, int64_t b, int64_t x, int64_t y) {
    const TRect from = Rect(Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b));
    // Fully opaque pieces are copied; below that DrawAlpha blends into a destination the size of
    // the clamped source piece.
    if (alpha >= 255) {
      surface.Draw(Clamp32(x), Clamp32(y), from, src, true);
    } else {
      surface.DrawAlpha(Rect(Clamp32(x), Clamp32(y), Clamp32(x + from.Width()),
                             Clamp32(y + from.Height())),
                        from, src, true, alpha);
    }
  };
  piece(ScrollX, ScrollY, ScrollX + w, ScrollY + h, X, Y);
  if (h < Height) piece(ScrollX, 0, ScrollX + w, Height - h, X, Y + h);
  if (w < Width) piece(0, ScrollY, Width - w, ScrollY + h, X + w, Y);
  if (h < Height && w < Width) piece(0, 0, Width - w, Height - h, X + w, Y + h);
}

TRect TMapSprite::GetBounds(TSurface&) {
  if (Rotated)
    return Rect(Clamp32(int64_t{X} - Div2(Width)), Clamp32(int64_t{Y} - Div2(Height)),
                Clamp32(int64_t{X} + Div2(Width)), Clamp32(int64_t{Y} + Div2(Height)));
  return Rect(X, Y, Clamp32(int64_t{X} + Width), Clamp32(int64_t{Y} + Height));
}

void TSpriteList::DrawSprites(TSurface& surface) {
  // std::sort is not stable, so the creation counter breaks ties; the list stays in drawing order
  // afterwards, which At and HitTest then see.
  std::sort(sprites_.begin(), sprites_.end(), [](const Entry& a, const Entry& b) {
    if (a.sprite->Z != b.sprite->Z) return a.sprite->Z > b.sprite->Z;
    return a.order < b.order;
  });
  for (Entry& e : sprites_) e.sprite->Draw(surface);
}

void TSpriteList::FreeSprites() {
  while (!sprites_.empty()) {
    sprites_.back().sprite->Release();
    sprites_.pop_back();
  }
}

void TSpriteList::Add(std::unique_ptr<TfSprite> sprite) {
  if (sprite) sprites_.push_back(Entry{std::move(sprite), next_++});
}

void TSpriteList::ForgetSource(const TSurface* source) {
  for (Entry& e : sprites_)
    if (auto* map = dynamic_cast<TMapSprite*>(e.sprite.get()); map && map->Source == source)
      map->Source = nullptr;
}

std::vector<TInstance*> HitTest(const TRect& rect, TSpriteList& sprites, TSurface& surface) {
  std::vector<TInstance*> owners;
  for (size_t i = 0; i < sprites.Count(); ++i) {
    TfSprite& s = sprites.At(i);
    // Sprites whose bounds miss the rectangle are skipped; those without an owner add nothing, and
    // the linear search lists each owner once.
    if (!Overlap(s.GetBounds(surface), rect)) continue;
    if (s.Owner && std::find(owners.begin(), owners.end(), s.Owner) == owners.end())
      owners.push_back(s.Owner);
  }
  return owners;
}

}  // namespace belno::graphics
