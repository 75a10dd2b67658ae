// The inner loops of surface copies: rectangles of rows copied skipping a transparent
// colour, mirrored, or blended with an opacity. Each has a plain loop (the reference,
// and what runs on processors other than x86-64), an SSE2 form (every x86-64) and an
// AVX2 form chosen at run time where the processor has it. All forms give the same
// pixels, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace belno::graphics {

enum class BlitPath { Plain, Sse2, Avx2 };

// True when this processor and build can run `path`.
bool BlitPathAvailable(BlitPath path);
// The path the copies use; at start the best available one.
BlitPath CurrentBlitPath();
// Makes the copies use `path` (tests and benchmarks compare the forms); false, and
// nothing changed, when it is not available.
bool UseBlitPath(BlitPath path);

// One copy of `rows` rows of `count` pixels. Rows of the destination are `dstPitch`
// pixels apart, of the source `srcPitch`. Source and destination never overlap.
struct BlitRect {
  uint32_t* Dst;
  ptrdiff_t DstPitch;
  // The source pixel the first destination pixel of the first row reads. Mirrored,
  // the rest of the row reads leftwards from it.
  const uint32_t* Src;
  ptrdiff_t SrcPitch;
  int32_t Count;
  int32_t Rows;
};

// Copies every source pixel but those equal to `key`.
void BlitKeyed(const BlitRect& r, uint32_t key);
// Copies mirrored: destination pixel i reads Src[-i]; with `transparent`, pixels equal
// to `key` are skipped.
void BlitMirrored(const BlitRect& r, bool transparent, uint32_t key);
// Blends each source pixel over the destination with opacity alpha (1..254), as
// BlendPixel does; with `transparent`, pixels equal to `key` are skipped. Mirrored,
// destination pixel i reads Src[-i].
void BlitBlend(const BlitRect& r, bool mirrored, bool transparent, uint32_t key, uint32_t alpha);

}  // namespace belno::graphics
