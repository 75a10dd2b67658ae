/*
 * Script-facing natives of Panel, each bound by name in kPanelNatives. Every native first checks
 * its argument count, then looks up the surface behind the handle passed as argument 1, and
 * returns quietly when either check fails. Init creates the surface and stores its handle in the
 * receiver; the drawing natives build a temporary sprite and draw it straight onto the panel. Draw
 * instead queues a TMapSprite on the main screen that points at the panel. Free must therefore
 * remove such sprites before deleting the surface.
 */
#include "graphics/panel_natives.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "graphics/image_loader.h"
#include "graphics/native_args.h"
#include "graphics/screen.h"
#include "graphics/sprites.h"
#include "storage/host_handles.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::graphics {
namespace {

using TPanelHandle = storage::THandle<TSurface>;

// Null when `v` holds no TSurface handle.
TSurface* PanelOf(const TValue* v) {
  TPanelHandle* h = storage::FindHandle<TSurface>(v);
  return h ? &h->Object() : nullptr;
}

// A new panel surface, transparent colour 0. A size beyond what an image may have is a
// run-time error rather than a request for gigabytes.
std::unique_ptr<TSurface> NewPanel(int32_t w, int32_t h) {
  // Negative sizes clamp to 0, so a 0x0 panel is made without error. 9000x10 is refused for its
  // side, and 5000x5000 (25,000,000 pixels) for its area.
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w > kMaxImageSide || h > kMaxImageSide || int64_t{w} * h > kMaxImagePixels)
    throw ERuntimeError("Panel: " + std::to_string(w) + "x" + std::to_string(h) +
                        " is too large");
  auto s = std::make_unique<TSurface>(w, h);
  s->TransparentColor = 0;
  return s;
}

void Init(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  const TArgs a{receiver, argc};
  // With fewer than two arguments, nothing is stored in the receiver.
  StoreHost(receiver, new TPanelHandle(NewPanel(a.Int(1), a.Int(2)), "TDirectDrawSurface"));
}

void Free(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  TPanelHandle* h = storage::FindHandle<TSurface>(NativeArg(receiver, 1));
  if (!h) return;
  // A map sprite of this frame that shows the panel must not read it after this.
  MainScreen().Sprites().ForgetSource(&h->Object());
  delete h;
}

void Resize(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 3) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  int32_t w, h;
  // For example, a 64x64 panel asked for 100x70 becomes 128x96.
  ResizedPanelSize(s->Width(), s->Height(), a.Int(2), a.Int(3), w, h);
  if (w != s->Width() || h != s->Height()) {
    // Grown in place: the handle the script holds stays valid, and so do this
    // frame's map sprites of the panel.
    std::unique_ptr<TSurface> grown = NewPanel(w, h);
    // The old pixels are copied to the top-left of the new surface. Only the font is carried over,
    // and the transparent colour is the 0 that NewPanel sets.
    grown->Draw(0, 0, s->ClientRect(), *s, false);
    grown->Font = s->Font;
    *s = std::move(*grown);
  }
  // The result is the panel argument itself, so a script can chain the call.
  AssignValue(receiver, a[1]);
}

void SetTransparentColor(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  const TArgs a{receiver, argc};
  if (TSurface* s = PanelOf(a[1])) s->TransparentColor = TSurface::ColorMatch(a.Int(2));
}

void GetPixel(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 3) return;
  const TArgs a{receiver, argc};
  // The receiver is left untouched when argument 1 is not a panel.
  if (TSurface* s = PanelOf(a[1])) StoreInt(receiver, s->GetPixel(a.Int(2), a.Int(3)));
}

void DrawSprite(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 4) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  TGrpSprite sprite;
  sprite.X = a.Int(2);
  sprite.Y = a.Int(3);
  sprite.Pattern = a.Int(4);
  // Only four arguments are required; when argument 5 is not passed it reads as null through
  // ArgOrNull.
  sprite.Flip = ValueIsTrue(a[5]);
  sprite.Draw(*s);
}

void DrawDxSprite(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 4) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  TDxGrpSprite sprite;
  sprite.X = a.Int(2);
  sprite.Y = a.Int(3);
  sprite.Pattern = a.Int(4);
  sprite.Flip = a.Int(5) == 1;
  sprite.Angle = a.Int(6);
  sprite.Alpha = 255;
  sprite.ScaleX = ValueToFloat(a[7]);
  // When argument 8 is null or not passed, the scale is uniform: ScaleY copies ScaleX.
  sprite.ScaleY = a[8]->tag == vkNull ? sprite.ScaleX : ValueToFloat(a[8]);
  sprite.Draw(*s);
}

// DrawLine and FillRect share this path: a panel, then two points and a colour.
template <class Kind>
void TwoPoints(TValue* receiver, int32_t argc) {
  if (argc < 6) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  Kind sprite;
  sprite.X = a.Int(2);
  sprite.Y = a.Int(3);
  sprite.X2 = a.Int(4);
  sprite.Y2 = a.Int(5);
  sprite.Color = a.Int(6);
  sprite.Draw(*s);
}

void DrawLine(TValue* receiver, int32_t argc, int32_t) {
  TwoPoints<TLineSprite>(receiver, argc);
}

void FillRect(TValue* receiver, int32_t argc, int32_t) {
  TwoPoints<TRectSprite>(receiver, argc);
}

void DrawText(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 6) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  TTxtSprite sprite;
  sprite.X = a.Int(2);
  sprite.Y = a.Int(3);
  sprite.Text = ValueToText(a[4]);
  sprite.Color = a.Int(5);
  sprite.Size = a.Int(6);
  sprite.FaceName = SpriteState().DefaultFaceName;
  sprite.FontStyle = SpriteState().DefaultFontStyle;
  sprite.Draw(*s);
}

void Draw(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 12) return;
  const TArgs a{receiver, argc};
  TSurface* s = PanelOf(a[1]);
  if (!s) return;
  auto sprite = std::make_unique<TMapSprite>();
  sprite->Source = s;
  // Sub32 wraps on overflow, so a hostile adjustment cannot cause signed overflow.
  sprite->X = Sub32(a.Int(2), SpriteState().AdjustX);
  sprite->Y = Sub32(a.Int(3), SpriteState().AdjustY);
  sprite->SourceWidth = a.Int(4);
  sprite->SourceHeight = a.Int(5);
  sprite->ScrollX = a.Int(6);
  sprite->ScrollY = a.Int(7);
  sprite->Width = a.Int(8);
  sprite->Height = a.Int(9);
  sprite->Z = a.Int(10);
  sprite->Alpha = a.Int(11);
  sprite->Angle = a.Int(12);
  // Argument 13 is optional; only 12 are required.
  sprite->Rotated = ValueIsTrue(a[13]);
  // The sprite's Owner is taken from the receiver's "target" field, but only when both are
  // objects.
  if (receiver->tag == vkObject) {
    const TValue* target = FieldSlotByName(ValueToObject(receiver), "target");
    if (target && target->tag == vkObject) sprite->Owner = ValueToObject(target);
  }
  MainScreen().Sprites().Add(std::move(sprite));
}

const natives::TNativeBinding kPanelNatives[] = {
    {"_n_setTransparentColor", &SetTransparentColor},
    {"_n_drawSprite", &DrawSprite},
    {"_n_drawDxSprite", &DrawDxSprite},
    {"_n_drawLine", &DrawLine},
    {"_n_getPixel", &GetPixel},
    {"_n_fillRect", &FillRect},
    {"_n_drawText", &DrawText},
    {"_n_resize", &Resize},
    {"_n_draw", &Draw},
    {"_n_init", &Init},
    {"_n_free", &Free},
};

}  // namespace

void ResizedPanelSize(int32_t w0, int32_t h0, int32_t w, int32_t h, int32_t& outW,
                      int32_t& outH) {
  outW = w0;
  outH = h0;
  // The size is returned unchanged when it already covers both asked sides. Otherwise both sides
  // are worked out from the request alone, not from w0 and h0.
  if (w0 >= w && h0 >= h) return;
  // Sizes past the 32-bit range stay too large (and are refused) instead of wrapping.
  outW = static_cast<int32_t>(std::min<int64_t>((int64_t{w} + 32) & ~int64_t{31}, INT32_MAX));
  outH = static_cast<int32_t>(std::min<int64_t>((int64_t{h} + 32) & ~int64_t{31}, INT32_MAX));
}

std::span<const natives::TNativeBinding> PanelNatives() {
  return kPanelNatives;
}

void RegisterPanelNatives() {
  // Binds the same table that PanelNatives() exposes to the kernel class "Panel".
  natives::BindNatives(natives::KernelClass("Panel"), "Panel", kPanelNatives);
}

}  // namespace belno::graphics
