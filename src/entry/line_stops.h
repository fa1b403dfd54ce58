// The load's scan for the bytes where a line or the data may end: CR, LF and
// the end-of-file mark 1Ah, and in a UTF-8 list for where its characters
// begin, found 16 bytes at a time. With SSE2 (every x86-64) in a few vector
// instructions; elsewhere, or with ADDWORDS_PLAIN_SCAN defined, byte by
// byte, with the same answer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

// The kinds of byte of UTF-8 text among 16 bytes, bit i for byte i: the
// continuation bytes (80h-BFh), and the lead bytes that announce at least
// one (C2h-F4h), at least two (E0h-F4h) and three (F0h-F4h) of them. Every
// other byte (ASCII, C0h, C1h, F5h-FFh) announces none.
struct Utf8Kinds {
  uint32_t Continuation = 0, Lead1 = 0, Lead2 = 0, Lead3 = 0;
};

inline Utf8Kinds PlainUtf8Kinds16(const uint8_t* Bytes) {
  Utf8Kinds K;
  for (int I = 0; I < 16; ++I) {
    const uint8_t Byte = Bytes[I];
    const uint32_t Bit = 1u << I;
    if (Byte >= 0x80 && Byte < 0xC0) K.Continuation |= Bit;
    if (Byte >= 0xC2 && Byte < 0xF5) K.Lead1 |= Bit;
    if (Byte >= 0xE0 && Byte < 0xF5) K.Lead2 |= Bit;
    if (Byte >= 0xF0 && Byte < 0xF5) K.Lead3 |= Bit;
  }
  return K;
}

inline Utf8Kinds Utf8Kinds16(const uint8_t* Bytes) {
#if defined(__SSE2__) && !defined(ADDWORDS_PLAIN_SCAN)
  // As signed bytes 80h-BFh are -128 to -65, C2h-F4h -62 to -12, E0h-F4h
  // -32 to -12, F0h-F4h -16 to -12.
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
  if (_mm_movemask_epi8(V) == 0) return {};  // ASCII alone
  const __m128i UpToF4 = _mm_cmplt_epi8(V, _mm_set1_epi8(-11));
  const auto Mask = [](__m128i Bits) { return static_cast<uint32_t>(_mm_movemask_epi8(Bits)); };
  return {Mask(_mm_cmplt_epi8(V, _mm_set1_epi8(-64))),
          Mask(_mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(-63)), UpToF4)),
          Mask(_mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(-33)), UpToF4)),
          Mask(_mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(-17)), UpToF4))};
#else
  return PlainUtf8Kinds16(Bytes);
#endif
}

// The number of bits set in X (without a machine instruction for it, which
// not every x86-64 has).
inline int BitCount(uint64_t X) {
  X = X - (X >> 1 & 0x5555555555555555u);
  X = (X & 0x3333333333333333u) + (X >> 2 & 0x3333333333333333u);
  X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((X * 0x0101010101010101u) >> 56);
}

// The place of the bit of X after its first N set bits (X has more than N):
// the bytes before the one that holds it found by their counts of bits, all
// eight at once, then the bit within the byte.
inline int NthBit(uint64_t X, int N) {
  constexpr uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
  uint64_t Counts = X - (X >> 1 & 0x5555555555555555u);
  Counts = (Counts & 0x3333333333333333u) + (Counts >> 2 & 0x3333333333333333u);
  Counts = (Counts + (Counts >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  // Byte i: the bits of bytes 0 to i; high bit of byte i of Before: at most N
  // of them.
  const uint64_t Upto = Counts * Ones;
  const uint64_t Before = ((static_cast<uint64_t>(N) * Ones) | Highs) - Upto;
  const int Byte = BitCount(Before & Highs);
  int Left = N - (Byte == 0 ? 0 : static_cast<int>(Upto >> (8 * Byte - 8) & 0xFF));
  uint64_t Bits = X >> (8 * Byte) & 0xFF;
  for (; Left > 0; --Left) Bits &= Bits - 1;
  return 8 * Byte + std::countr_zero(Bits);
}

// Where characters start among 16 bytes of kinds K, bit i for byte i,
// after bytes of kinds Before (the last of them at bit 15). A character is a
// lead byte with the continuation bytes it announces, as far as they follow;
// every other byte, a continuation byte that no lead announced among them,
// is a character of its own.
inline uint32_t Utf8Starts16(const Utf8Kinds& Before, const Utf8Kinds& K) {
  // The bytes before these in the low half: byte i of these is bit 16 + i.
  const auto Join = [](uint32_t Was, uint32_t Now) { return Now << 16 | (Was & 0xFFFF); };
  const uint32_t C = Join(Before.Continuation, K.Continuation);
  const uint32_t L1 = Join(Before.Lead1, K.Lead1);
  const uint32_t L2 = Join(Before.Lead2, K.Lead2);
  const uint32_t L3 = Join(Before.Lead3, K.Lead3);
  const uint32_t Announced = C & (L1 << 1 | (L2 << 2 & C << 1) | (L3 << 3 & C << 2 & C << 1));
  return ~(Announced >> 16) & 0xFFFF;
}

// The same for 64 bytes of kinds K (their four masks, bit i for byte i),
// after bytes of kinds Before (the last of them at bit 63).
inline uint64_t Utf8Starts64(const uint64_t Before[4], const uint64_t K[4]) {
  const auto Back = [&](int Kind, int By) { return K[Kind] << By | Before[Kind] >> (64 - By); };
  const uint64_t C = K[0];
  const uint64_t C1 = Back(0, 1), C2 = Back(0, 2);
  const uint64_t Announced = C & (Back(1, 1) | (Back(2, 2) & C1) | (Back(3, 3) & C2 & C1));
  return ~Announced;
}

// The kinds of the bytes before the next ones, after Count more bytes of
// kinds K (the first Count of the 16) follow those of Before.
inline Utf8Kinds Utf8After(const Utf8Kinds& Before, const Utf8Kinds& K, size_t Count) {
  const auto Shift = [Count](uint32_t Was, uint32_t Now) {
    return (Now << 16 | (Was & 0xFFFF)) >> Count & 0xFFFF;
  };
  return {Shift(Before.Continuation, K.Continuation), Shift(Before.Lead1, K.Lead1),
          Shift(Before.Lead2, K.Lead2), Shift(Before.Lead3, K.Lead3)};
}

// The kinds of the first Count (at most 16) of Bytes.
inline Utf8Kinds Utf8KindsOf(const uint8_t* Bytes, size_t Count) {
  if (Count == 16) return Utf8Kinds16(Bytes);
  uint8_t Bytes16[16] = {};
  std::memcpy(Bytes16, Bytes, Count);
  return Utf8Kinds16(Bytes16);
}

// A count of UTF-8 characters that a field's bytes may come to in pieces:
// the characters so far, and the kinds of the bytes before the next piece
// (bit 15 for the last of them), which may announce its first bytes.
struct Utf8Count {
  int Chars = 0;
  Utf8Kinds Before;
};

// Of Starts, the starts of the characters of a piece of bytes (bit i for
// byte i, the piece's Bytes bytes from bit 0), the bytes that belong to a
// field of at most Max characters of which Chars are counted so far, and
// Chars moved on past them. The field ends before the character after its
// Max-th.
inline size_t Utf8FieldFromStarts(uint64_t Starts, size_t Bytes, int Max, int& Chars) {
  if (Bytes < 64) Starts &= (uint64_t{1} << Bytes) - 1;
  const int Here = BitCount(Starts);
  if (Chars + Here <= Max) {
    Chars += Here;
    return Bytes;
  }
  const int Skip = Max - Chars;
  Chars = Max;
  return static_cast<size_t>(NthBit(Starts, Skip));
}

// The bytes of Piece that belong to a field of at most Max characters that
// Count has counted so far, and Count moved on past them. Piece ends the
// field sooner when fewer are taken than it holds.
inline size_t Utf8FieldBytes(std::span<const uint8_t> Piece, int Max, Utf8Count& Count) {
  const size_t N = Piece.size();
  for (size_t At = 0; At < N; At += 16) {
    const size_t Valid = std::min<size_t>(16, N - At);
    const Utf8Kinds K = Utf8KindsOf(Piece.data() + At, Valid);
    if ((K.Continuation | K.Lead1 | (Count.Before.Lead1 & 0xE000)) == 0) {
      // Characters of one byte each, none of them announced.
      if (Count.Chars + static_cast<int>(Valid) > Max) {
        const size_t Taken = static_cast<size_t>(Max - Count.Chars);
        Count.Chars = Max;
        return At + Taken;
      }
      Count.Chars += static_cast<int>(Valid);
      Count.Before = {};
      continue;
    }
    const uint32_t Starts = Utf8Starts16(Count.Before, K);
    if (const size_t Taken = Utf8FieldFromStarts(Starts, Valid, Max, Count.Chars); Taken < Valid)
      return At + Taken;
    Count.Before = Utf8After(Count.Before, K, Valid);
  }
  return N;
}

// Where the characters of Text start, bit i of Starts[i / 64] for byte i,
// as a reading of a field that starts Text finds them; Text's memory goes on
// for 64 bytes after it (read, not used) and Starts has a word for each 64
// bytes of it.
inline void Utf8StartsOf(std::span<const uint8_t> Text, uint64_t* Starts) {
  uint64_t Before[4] = {};
  for (size_t At = 0; At < Text.size(); At += 64) {
    uint64_t K[4] = {};
    for (int Group = 0; Group < 4; ++Group) {
      const Utf8Kinds G = Utf8Kinds16(Text.data() + At + 16 * Group);
      K[0] |= static_cast<uint64_t>(G.Continuation) << (16 * Group);
      K[1] |= static_cast<uint64_t>(G.Lead1) << (16 * Group);
      K[2] |= static_cast<uint64_t>(G.Lead2) << (16 * Group);
      K[3] |= static_cast<uint64_t>(G.Lead3) << (16 * Group);
    }
    Starts[At / 64] = Utf8Starts64(Before, K);
    std::memcpy(Before, K, sizeof K);
  }
}

// Of the bytes From to End of a text whose characters start where Starts
// says (bit i of Starts[i / 64] for byte i), the bytes of a field that
// starts at From, of at most Max characters: their number, and Chars that
// of the characters. From must be the start of a character (the start of a
// line, or where a field before it ended), where a field that starts there
// reads the same characters.
inline size_t Utf8FieldIn(const uint64_t* Starts, size_t From, size_t End, int Max, int& Chars) {
  Chars = 0;
  for (size_t At = From; At < End;) {
    const size_t Bits = std::min<size_t>(64 - At % 64, End - At);
    const size_t Taken = Utf8FieldFromStarts(Starts[At / 64] >> (At % 64), Bits, Max, Chars);
    if (Taken < Bits) return At + Taken - From;
    At += Bits;
  }
  return End - From;
}

}  // namespace entry
