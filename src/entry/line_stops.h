// The load's scan for the bytes where a line or the data may end: CR, LF and
// the end-of-file mark 1Ah, found 16 bytes at a time. With SSE2 (every
// x86-64) in a few vector instructions; elsewhere, or with
// ADDWORDS_PLAIN_SCAN defined, byte by byte, with the same answer.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(ADDWORDS_PLAIN_SCAN)
#include <emmintrin.h>
#endif

#include "entry/text.h"

namespace entry {

// One bit for each of the 16 bytes at Bytes, bit i for byte i: set where the
// byte is a CR, an LF or a 1Ah. Byte by byte, on any machine.
inline uint32_t PlainLineStops16(const uint8_t* Bytes) {
  uint32_t Bits = 0;
  for (int I = 0; I < 16; ++I) {
    const uint8_t Byte = Bytes[I];
    if (Byte == CR || Byte == LF || Byte == EndOfFileMark) Bits |= 1u << I;
  }
  return Bits;
}

// The same, as fast as this machine does it.
inline uint32_t LineStops16(const uint8_t* Bytes) {
#if defined(__SSE2__) && !defined(ADDWORDS_PLAIN_SCAN)
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
  const __m128i Hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(CR)), _mm_cmpeq_epi8(V, _mm_set1_epi8(LF))),
      _mm_cmpeq_epi8(V, _mm_set1_epi8(static_cast<char>(EndOfFileMark))));
  return static_cast<uint32_t>(_mm_movemask_epi8(Hits));
#else
  return PlainLineStops16(Bytes);
#endif
}

}  // namespace entry
