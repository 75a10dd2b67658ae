// Sprites: the display records scripts make during the drawing step, one frame long.
//
// Each kind draws itself onto a surface and reports its bounds. The screen's sprite
// list sorts them by depth (a larger Z lies further back) and draws them in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/surface.h"

namespace belno {
struct TInstance;
}

namespace belno::graphics {

class TfSprite {
 public:
  virtual ~TfSprite() = default;
  virtual void Draw(TSurface& /*surface*/) {}
  virtual TRect GetBounds(TSurface& /*surface*/) { return TRect{}; }
  virtual void Release() {}

  TInstance* Owner = nullptr;  // the object that made it; not counted
  int32_t X = 0, Y = 0;
  int32_t Z = 0;  // a larger value lies further back
};

class TGrpSprite : public TfSprite {
 public:
  void Draw(TSurface& surface) override;
  TRect GetBounds(TSurface& surface) override;
  int32_t Pattern = 0;
  bool Flip = false;
};

class TDxGrpSprite : public TGrpSprite {
 public:
  void Draw(TSurface& surface) override;
  double ScaleX = 1.0, ScaleY = 1.0;
  int32_t Alpha = 255;
  int32_t Angle = 0;  // whole degrees
};

class TTxtSprite : public TfSprite {
 public:
  void Draw(TSurface& surface) override;
  TRect GetBounds(TSurface& surface) override;
  std::string FaceName;
  int32_t FontStyle = 0;
  int32_t Color = 0xFFFFFF;
  int32_t Size = 12;
  std::string Text;
  // A long text shared with the sprites of the steps before (Text is then empty).
  std::shared_ptr<const std::string> LongText;
  std::string_view TextView() const { return LongText ? std::string_view(*LongText) : Text; }
};

class TLineSprite : public TfSprite {
 public:
  void Draw(TSurface& surface) override;
  TRect GetBounds(TSurface& surface) override;
  int32_t X2 = 0, Y2 = 0;
  int32_t Color = 0xFFFFFF;
};

class TRectSprite : public TLineSprite {
 public:
  void Draw(TSurface& surface) override;
};

class TMapSprite : public TfSprite {
 public:
  void Draw(TSurface& surface) override;
  TRect GetBounds(TSurface& surface) override;
  const TSurface* Source = nullptr;  // not owned
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t ScrollX = 0, ScrollY = 0;
  int32_t Width = 0, Height = 0;
  int32_t Alpha = 255;
  int32_t Angle = 0;
  bool Rotated = false;
};

// Whole degrees to 256ths of a turn: the angle reduced into 0..359, then a * 256 div 360.
int32_t DegreesToTurn256(int32_t degrees);

// The overlap rule of hit tests: centres closer than the half sizes in both directions.
bool Overlap(const TRect& a, const TRect& b);

class TSpriteList {
 public:
  // Sorts by Z, largest first (equal Z keeps the order of creation), then draws each.
  void DrawSprites(TSurface& surface);
  // Frees every sprite, last first.
  void FreeSprites();
  void Add(std::unique_ptr<TfSprite> sprite);
  size_t Count() const { return sprites_.size(); }
  TfSprite& At(size_t i) { return *sprites_[i].sprite; }
  // Map sprites showing `source` forget it (the panel is being freed): they draw nothing.
  void ForgetSource(const TSurface* source);

 private:
  struct Entry {
    std::unique_ptr<TfSprite> sprite;
    uint64_t order;
  };
  std::vector<Entry> sprites_;
  uint64_t next_ = 0;
};

// Owners of the sprites whose bounds overlap `rect`, each once, in list order.
std::vector<TInstance*> HitTest(const TRect& rect, TSpriteList& sprites, TSurface& surface);

}  // namespace belno::graphics
