/*
 * Implements the script natives that make sprites or measure text and patterns. The sprite-making
 * ones do nothing while AcceptSprites is clear. Otherwise they convert their arguments, subtract
 * SpriteState's adjust offset from positions, and append the sprite to the main screen's list with
 * the calling object as owner. SetFont and SetAdjust only change SpriteState, which later sprites
 * read.
 */
#include "graphics/sprite_natives.h"

#include <array>
#include <memory>

#include "graphics/native_args.h"
#include "graphics/patterns.h"
#include "graphics/screen.h"
#include "graphics/text.h"
#include "platform/msgbox.h"
#include "vm/value_ops.h"

namespace belno::graphics {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// Only an object receiver becomes the owner; any other value leaves Owner null, so HitTest reports
// nothing for that sprite.
TInstance* Caller(TValue* receiver) {
  return receiver->tag == vkObject ? ValueToObject(receiver) : nullptr;
}

void Add(std::unique_ptr<TfSprite> sprite, TValue* receiver) {
  sprite->Owner = Caller(receiver);
  MainScreen().Sprites().Add(std::move(sprite));
}

void Init(TValue* receiver, int32_t, int32_t) {
  StoreInt(receiver, 1);
}

void Set(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 4 || !SpriteState().AcceptSprites) return;
  const TArgs a{receiver, argc};
  auto s = std::make_unique<TGrpSprite>();
  s->X = Sub32(ValueToInt(a[2]), SpriteState().AdjustX);
  s->Y = Sub32(ValueToInt(a[3]), SpriteState().AdjustY);
  s->Pattern = ValueToInt(a[4]);
  // Flip holds only when argument 5 is exactly 1; absent arguments give no flip and depth 0.
  s->Flip = a.Int(5, 0) == 1;
  s->Z = a.Int(6, 0);
  Add(std::move(s), receiver);
}

// A long text drawn every step is shared with the sprites of the last steps rather than
// copied into each: copying 10 MB (into freshly mapped pages) cost more than drawing it.
void TakeText(TTxtSprite& sprite, const TValue* value) {
  // Texts below 64 KiB or above 16 MiB are copied into each sprite; only the range between is
  // shared.
  constexpr size_t kSharedFrom = 65536, kSharedUpTo = 16 * 1024 * 1024;  // two kept at most
  const TInstance* inst = ValueToObject(value);
  // Only a string instance yields its text directly; any other value, or an object without string
  // text, takes the copying path through ValueToText.
  const std::string* text = inst ? StringText(inst) : nullptr;
  if (!text || text->size() < kSharedFrom || text->size() > kSharedUpTo) {
    sprite.Text = ValueToText(value);
    return;
  }
  // Slot 0 holds the newest text; a new one pushes slot 0 into slot 1 and drops the old slot 1,
  // whose sprites keep that copy alive through their shared pointers.
  static auto* recent = new std::array<std::shared_ptr<const std::string>, 2>();
  for (const auto& kept : *recent) {
    // Contents are compared in full: a 1 MB text passed every step matches slot 0 after the first
    // step, so each later sprite shares that one copy.
    if (kept && *kept == *text) {
      sprite.LongText = kept;
      return;
    }
  }
  (*recent)[1] = std::move((*recent)[0]);
  (*recent)[0] = std::make_shared<const std::string>(*text);
  sprite.LongText = (*recent)[0];
}

void SetText(TValue* receiver, int32_t argc, int32_t) {
  // The message box shows for any call with fewer than five arguments, yet three or four still
  // make a sprite with default colour, size and depth when AcceptSprites is set.
  if (argc < 5) platform::ShowMessageBox("SetText..." + std::to_string(argc));
  if (argc < 3 || !SpriteState().AcceptSprites) return;
  const TArgs a{receiver, argc};
  auto s = std::make_unique<TTxtSprite>();
  s->X = Sub32(ValueToInt(a[1]), SpriteState().AdjustX);
  s->Y = Sub32(ValueToInt(a[2]), SpriteState().AdjustY);
  TakeText(*s, a[3]);
  s->Color = a.Int(4, kWhite);
  s->Size = a.Int(5, 12);
  s->Z = a.Int(6, 0);
  s->FaceName = SpriteState().DefaultFaceName;
  s->FontStyle = SpriteState().DefaultFontStyle;
  Add(std::move(s), receiver);
}

void SetFont(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  const TArgs a{receiver, argc};
  SpriteState().DefaultFaceName = ValueToText(a[1]);
  // Arguments 2 to 4 select bold, italic and underline; the result replaces the previous style and
  // reaches only text sprites made afterwards, since SetText copies it at creation.
  SpriteState().DefaultFontStyle = (ValueIsTrue(a[2]) ? kFontBold : 0) |
                                   (ValueIsTrue(a[3]) ? kFontItalic : 0) |
                                   (ValueIsTrue(a[4]) ? kFontUnderline : 0);
}

void TextExtentNative(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 3) return;
  const TArgs a{receiver, argc};
  // Measuring goes through the screen surface, whose Font.Size stays changed afterwards; taking
  // the surface also clears the screen's plain-colour flag.
  TSurface& surface = MainScreen().DrawingSurface();
  surface.Font.Size = ValueToInt(a[3]);
  const TTextSize size = TextExtent(surface, ValueToText(a[2]));
  StoreInt(receiver, ValueToInt(a[1]) != 0 ? size.Height : size.Width);
}

template <class Kind>
void TwoPoints(TValue* receiver, int32_t argc) {
  if (argc < 4 || !SpriteState().AcceptSprites) return;
  const TArgs a{receiver, argc};
  auto s = std::make_unique<Kind>();
  s->X = Sub32(ValueToInt(a[1]), SpriteState().AdjustX);
  s->Y = Sub32(ValueToInt(a[2]), SpriteState().AdjustY);
  s->X2 = Sub32(ValueToInt(a[3]), SpriteState().AdjustX);
  s->Y2 = Sub32(ValueToInt(a[4]), SpriteState().AdjustY);
  s->Color = a.Int(5, kWhite);
  s->Z = a.Int(6, 0);
  Add(std::move(s), receiver);
}

void DrawLine(TValue* receiver, int32_t argc, int32_t) {
  TwoPoints<TLineSprite>(receiver, argc);
}

void FillRect(TValue* receiver, int32_t argc, int32_t) {
  TwoPoints<TRectSprite>(receiver, argc);
}

void Free(TValue*, int32_t, int32_t) {}

void PatternWidth(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  int32_t w, h;
  PatternList().PatternSize(ValueToInt(NativeArg(receiver, 1)), w, h);
  StoreInt(receiver, w);
}

void PatternHeight(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  int32_t w, h;
  PatternList().PatternSize(ValueToInt(NativeArg(receiver, 1)), w, h);
  StoreInt(receiver, h);
}

void DrawChip(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 3) return;
  // Draws at once onto the chip surface instead of making a sprite, so AcceptSprites and the
  // adjust offset play no part.
  TSurface* chip = SpriteState().ChipSurface;
  if (!chip) return;  // nothing gives the chip natives a surface
  const TArgs a{receiver, argc};
  const TPatElem* e;
  TPatRects* sheet = PatternList().Find(ValueToInt(a[3]), e);
  if (!sheet) return;
  chip->Draw(ValueToInt(a[1]), ValueToInt(a[2]), Rect(e->Left, e->Top, e->Right, e->Bottom),
             sheet->Surface, true);
}

void DrawMapSprite(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 4 || !SpriteState().AcceptSprites) return;
  const TSurface* map = SpriteState().MapSurface;
  if (!map) return;  // nothing gives the map natives a surface
  const TArgs a{receiver, argc};
  // Added directly rather than through Add, so it has no owner and no adjust; X and Y stay 0 and
  // the given size serves as both source and destination size.
  auto s = std::make_unique<TMapSprite>();
  s->Source = map;
  s->ScrollX = ValueToInt(a[1]);
  s->ScrollY = ValueToInt(a[2]);
  s->SourceWidth = s->Width = ValueToInt(a[3]);
  s->SourceHeight = s->Height = ValueToInt(a[4]);
  s->Z = a.Int(5, 10);
  MainScreen().Sprites().Add(std::move(s));
}

void DrawDxSprite(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 8 || !SpriteState().AcceptSprites) return;
  const TArgs a{receiver, argc};
  auto s = std::make_unique<TDxGrpSprite>();
  s->X = Sub32(ValueToInt(a[1]), SpriteState().AdjustX);
  s->Y = Sub32(ValueToInt(a[2]), SpriteState().AdjustY);
  s->Pattern = ValueToInt(a[3]);
  s->Flip = ValueToInt(a[4]) == 1;
  s->Z = ValueToInt(a[5]);
  s->Angle = ValueToInt(a[6]);
  s->Alpha = ValueToInt(a[7]);
  s->ScaleX = ValueToFloat(a[8]);
  // A ninth argument sets the vertical scale separately; without it the scale is uniform, so a
  // scale of 2 alone gives 2 x 2.
  s->ScaleY = argc >= 9 ? ValueToFloat(a[9]) : s->ScaleX;
  Add(std::move(s), receiver);
}

void SetAdjust(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  // The offset is subtracted from every later sprite position: with AdjustX 100, a sprite set at
  // 150 lands at 50.
  SpriteState().AdjustX = ValueToInt(NativeArg(receiver, 1));
  SpriteState().AdjustY = ValueToInt(NativeArg(receiver, 2));
}

void Pset(TValue*, int32_t, int32_t) {}

const natives::TNativeBinding kSpriteNatives[] = {
    {"native_init", &Init},
    {"native_set", &Set},
    {"native_setText", &SetText},
    {"_n_setFont", &SetFont},
    {"native_textExtent", &TextExtentNative},
    {"native_drawLine", &DrawLine},
    {"native_fillRect", &FillRect},
    {"native_free", &Free},
    {"native_getPWidth", &PatternWidth},
    {"native_getPHeight", &PatternHeight},
    {"_n_drawChip", &DrawChip},
    {"_n_drawMapSprite", &DrawMapSprite},
    {"_n_drawDxSprite", &DrawDxSprite},
};

const natives::TNativeBinding kScreenObjectNatives[] = {
    {"pset", &Pset},
    {"setAdjust", &SetAdjust},
};

}  // namespace

std::span<const natives::TNativeBinding> SpriteNatives() {
  return kSpriteNatives;
}

std::span<const natives::TNativeBinding> ScreenObjectNatives() {
  return kScreenObjectNatives;
}

void RegisterSpriteNatives() {
  natives::BindNatives(natives::KernelClass("classes.scr.Sprite"), "classes.scr.Sprite",
                       kSpriteNatives);
}

}  // namespace belno::graphics
