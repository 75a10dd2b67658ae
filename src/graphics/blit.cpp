/*
 * Copies rectangles of 32-bit pixels in three ways: skipping a key colour, mirrored, or blended
 * with an opacity. Each way has a plain loop and, on x86-64 builds, an SSE2 and an AVX2 form. A
 * table of three function pointers holds the forms of one path. It is filled on first use with the
 * best path the processor supports, and the public Blit calls only forward through it, so
 * switching paths replaces all three kernels at once. Rows too short for a vector width, and
 * blending's leftover pixels, go to the next narrower form.
 */
#include "graphics/blit.h"

#include "graphics/surface.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define BELNO_BLIT_X86 1
#endif

namespace belno::graphics {
namespace {

// --- The plain loops: the reference every other form must match.

void KeyedPlain(const BlitRect& r, uint32_t key) {
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < r.Count; ++i)
      if (s[i] != key) d[i] = s[i];
  }
}

void MirroredPlain(const BlitRect& r, bool transparent, uint32_t key) {
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < r.Count; ++i) {
      // Mirrored, the source pointer walks leftwards: pixel i reads s[-i], so a row's source spans
      // s[-(Count-1)] up to s[0].
      const uint32_t p = *(s - i);
      if (!transparent || p != key) d[i] = p;
    }
  }
}

void BlendPlain(const BlitRect& r, bool mirrored, bool transparent, uint32_t key, uint32_t alpha) {
  // A step of -1 turns s[i * step] into s[-i], the same reads MirroredPlain makes.
  const ptrdiff_t step = mirrored ? -1 : 1;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < r.Count; ++i) {
      const uint32_t p = s[i * step];
      if (transparent && p == key) continue;
      d[i] = BlendPixel(p, d[i], alpha);
    }
  }
}

#ifdef BELNO_BLIT_X86

// Keyed and mirrored copies may run a row's last vector over pixels already done: each
// destination pixel ends as the source pixel or as it was, so doing it twice changes
// nothing. Blending is not like that; its last pixels are done one by one.

// --- SSE2 (every x86-64 has it)

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// v where it differs from the key, else what `d` holds.
inline __m128i Keep4(__m128i v, __m128i k, const uint32_t* d) {
  // m is all ones in the 32-bit lanes whose source pixel equals the key; those lanes take the
  // destination and the others take the source.
  const __m128i m = _mm_cmpeq_epi32(v, k);
  return _mm_or_si128(_mm_and_si128(m, Load4(d)), _mm_andnot_si128(m, v));
}
// _MM_SHUFFLE(0, 1, 2, 3) puts lane 3 first and lane 0 last, reversing the four pixels.
inline __m128i Reverse4(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }

void KeyedSse2(const BlitRect& r, uint32_t key) {
  // Fewer than four pixels leave no full vector, so the plain loop does the whole rectangle.
  if (r.Count < 4) return KeyedPlain(r, key);
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(key));
  // The loop stops before last and the final store lands exactly on last. With Count 6, last is 2:
  // the loop writes pixels 0..3, and the final store writes 2..5, redoing 2 and 3 harmlessly.
  const int32_t last = r.Count - 4;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < last; i += 4) Store4(d + i, Keep4(Load4(s + i), k, d + i));
    Store4(d + last, Keep4(Load4(s + last), k, d + last));
  }
}

void MirroredSse2(const BlitRect& r, bool transparent, uint32_t key) {
  if (r.Count < 4) return MirroredPlain(r, transparent, key);
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(key));
  const int32_t last = r.Count - 4;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    auto one = [&](int32_t i) {
      // Loading s[-i-3]..s[-i] and reversing gives s[-i], s[-i-1], s[-i-2], s[-i-3] for
      // destination pixels i..i+3.
      const __m128i v = Reverse4(Load4(s - i - 3));
      Store4(d + i, transparent ? Keep4(v, k, d + i) : v);
    };
    for (int32_t i = 0; i < last; i += 4) one(i);
    one(last);
  }
}

// Each channel as BlendPixel has it: (s a + d (255 - a)), divided exactly by 255.
inline __m128i BlendHalf4(__m128i s, __m128i d, __m128i a, __m128i na) {
  const __m128i one = _mm_set1_epi16(1);
  // Since a + (255 - a) = 255, the sum is at most 255 * 255 = 65025, and adding 1 and v >> 8
  // reaches at most 65280, so every step fits the unsigned 16-bit lanes.
  const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
}

void BlendSse2(const BlitRect& r, bool mirrored, bool transparent, uint32_t key, uint32_t alpha) {
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(key));
  // Alpha and its complement fill every 16-bit lane, one lane for each unpacked channel byte.
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
  const __m128i na = _mm_set1_epi16(static_cast<int16_t>(255 - alpha));
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const ptrdiff_t step = mirrored ? -1 : 1;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    int32_t i = 0;
    // The condition i + 4 <= Count keeps every vector inside the row. The 0 to 3 pixels left over
    // go through BlendPixel one at a time below, because blending a pixel twice would change it.
    for (; i + 4 <= r.Count; i += 4) {
      const __m128i v = mirrored ? Reverse4(Load4(s - i - 3)) : Load4(s + i);
      const __m128i o = Load4(d + i);
      const __m128i lo = BlendHalf4(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(o, zero), a, na);
      const __m128i hi = BlendHalf4(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(o, zero), a, na);
      // The top byte of each pixel is unpacked and blended like the colour bytes; the mask clears
      // it in the result.
      __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
      if (transparent) {
        // The key test compares the whole 32-bit source pixel, as the plain loop's p == key does,
        // and matched lanes keep the destination unchanged.
        const __m128i m = _mm_cmpeq_epi32(v, k);
        out = _mm_or_si128(_mm_and_si128(m, o), _mm_andnot_si128(m, out));
      }
      Store4(d + i, out);
    }
    for (; i < r.Count; ++i) {
      const uint32_t p = s[i * step];
      if (transparent && p == key) continue;
      d[i] = BlendPixel(p, d[i], alpha);
    }
  }
}

// --- AVX2 (chosen at run time)

#define BELNO_AVX2 __attribute__((target("avx2")))

// The target attribute compiles these functions with AVX2 although the rest of the file is not.
// They are reached only through For(BlitPath::Avx2), which Active and UseBlitPath choose after
// BlitPathAvailable has confirmed AVX2.
BELNO_AVX2 inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
BELNO_AVX2 inline void Store8(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
BELNO_AVX2 inline __m256i Keep8(__m256i v, __m256i k, const uint32_t* d) {
  // blendv takes the destination bytes where the comparison mask is set, the same choice Keep4
  // makes with and/andnot/or.
  return _mm256_blendv_epi8(v, Load8(d), _mm256_cmpeq_epi32(v, k));
}
BELNO_AVX2 inline __m256i Reverse8(__m256i v) {
  // This is a full cross-lane permutation; an in-lane shuffle like Reverse4's could not move
  // pixels between the two 128-bit halves.
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

BELNO_AVX2 void KeyedAvx2(const BlitRect& r, uint32_t key) {
  // Short rows fall to the SSE2 form, which in turn falls to the plain loop below four pixels.
  if (r.Count < 8) return KeyedSse2(r, key);
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(key));
  const int32_t last = r.Count - 8;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < last; i += 8) Store8(d + i, Keep8(Load8(s + i), k, d + i));
    Store8(d + last, Keep8(Load8(s + last), k, d + last));
  }
}

BELNO_AVX2 void MirroredAvx2(const BlitRect& r, bool transparent, uint32_t key) {
  if (r.Count < 8) return MirroredSse2(r, transparent, key);
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(key));
  const int32_t last = r.Count - 8;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    // This covers the row as the SSE2 loop does, by clamping the index to last before the final
    // store. With Count 12, last is 4: the stores are at 0 and then 4, redoing pixels 4..7.
    for (int32_t i = 0;; i += 8) {
      if (i > last) i = last;
      const __m256i v = Reverse8(Load8(s - i - 7));
      Store8(d + i, transparent ? Keep8(v, k, d + i) : v);
      if (i == last) break;
    }
  }
}

BELNO_AVX2 inline __m256i BlendHalf8(__m256i s, __m256i d, __m256i a, __m256i na) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, na));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, one), _mm256_srli_epi16(v, 8)), 8);
}

BELNO_AVX2 void BlendAvx2(const BlitRect& r, bool mirrored, bool transparent, uint32_t key,
                          uint32_t alpha) {
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(key));
  const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
  const __m256i na = _mm256_set1_epi16(static_cast<int16_t>(255 - alpha));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  // Only whole vectors are done here. With Count 13, whole is 8, and the 5 remaining pixels of
  // every row go to BlendSse2 as a rectangle of their own. BlendSse2 does 4 of them as a vector
  // and 1 by BlendPixel.
  const int32_t whole = r.Count / 8 * 8;
  for (int32_t y = 0; y < r.Rows; ++y) {
    uint32_t* d = r.Dst + y * r.DstPitch;
    const uint32_t* s = r.Src + y * r.SrcPitch;
    for (int32_t i = 0; i < whole; i += 8) {
      const __m256i v = mirrored ? Reverse8(Load8(s - i - 7)) : Load8(s + i);
      const __m256i o = Load8(d + i);
      // Unpacking and packing both work within 128-bit lanes, so the order comes back.
      const __m256i lo =
          BlendHalf8(_mm256_unpacklo_epi8(v, zero), _mm256_unpacklo_epi8(o, zero), a, na);
      const __m256i hi =
          BlendHalf8(_mm256_unpackhi_epi8(v, zero), _mm256_unpackhi_epi8(o, zero), a, na);
      __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb);
      if (transparent) out = _mm256_blendv_epi8(out, o, _mm256_cmpeq_epi32(v, k));
      Store8(d + i, out);
    }
  }
  if (whole == r.Count) return;
  BlitRect rest = r;
  rest.Dst += whole;
  // Mirrored, destination pixel `whole` reads Src[-whole], so the rest's source moves left by the
  // same amount.
  rest.Src += mirrored ? -whole : whole;
  rest.Count -= whole;
  BlendSse2(rest, mirrored, transparent, key, alpha);
}

#undef BELNO_AVX2

#endif  // BELNO_BLIT_X86

// Holds one path's three kernels together with that path, so CurrentBlitPath reports what actually
// runs.
struct Kernels {
  BlitPath Path;
  void (*Keyed)(const BlitRect&, uint32_t);
  void (*Mirrored)(const BlitRect&, bool, uint32_t);
  void (*Blend)(const BlitRect&, bool, bool, uint32_t, uint32_t);
};

Kernels For(BlitPath path) {
  switch (path) {
#ifdef BELNO_BLIT_X86
    case BlitPath::Avx2: return {path, KeyedAvx2, MirroredAvx2, BlendAvx2};
    case BlitPath::Sse2: return {path, KeyedSse2, MirroredSse2, BlendSse2};
#endif
    // Plain, and on builds without the x86 forms every path, maps to the plain loops.
    default: return {BlitPath::Plain, KeyedPlain, MirroredPlain, BlendPlain};
  }
}

Kernels& Active() {
  // The function-local static is initialised on the first call, so detection happens with the
  // first copy or query. The preference is AVX2, then SSE2, then plain.
  static Kernels active = For(BlitPathAvailable(BlitPath::Avx2)   ? BlitPath::Avx2
                              : BlitPathAvailable(BlitPath::Sse2) ? BlitPath::Sse2
                                                                  : BlitPath::Plain);
  return active;
}

}  // namespace

bool BlitPathAvailable(BlitPath path) {
  switch (path) {
    case BlitPath::Plain: return true;
#ifdef BELNO_BLIT_X86
    case BlitPath::Sse2: return true;
    // This asks the running processor, not the build, whether it has AVX2.
    case BlitPath::Avx2: return __builtin_cpu_supports("avx2");
#endif
    // On builds without the x86 forms, SSE2 and AVX2 are never available.
    default: return false;
  }
}

BlitPath CurrentBlitPath() { return Active().Path; }

bool UseBlitPath(BlitPath path) {
  if (!BlitPathAvailable(path)) return false;
  // The whole table is replaced, so later copies use the three kernels of `path` together.
  Active() = For(path);
  return true;
}

void BlitKeyed(const BlitRect& r, uint32_t key) { Active().Keyed(r, key); }
void BlitMirrored(const BlitRect& r, bool transparent, uint32_t key) {
  Active().Mirrored(r, transparent, key);
}
void BlitBlend(const BlitRect& r, bool mirrored, bool transparent, uint32_t key, uint32_t alpha) {
  Active().Blend(r, mirrored, transparent, key, alpha);
}

}  // namespace belno::graphics
