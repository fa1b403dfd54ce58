/*
 * Searches texts without regard to case and checks rows to be imported against the main list and
 * one another. TextSearch folds its part once, marks in bit masks where the first two characters
 * occur, and compares the rest only there. ImportBatch hashes the list's words into one table when
 * it is built; Add checks a row's fields, looks its word up and stores the row under a negative
 * key, and Save hands the stored rows to the list file. The table holds entry numbers, not text,
 * so the list must not change while the batch lives.
 */
#include "entry/lookup.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unicode/unicode.h"

namespace entry {
namespace {

uint8_t Folded(char C) {
  const auto B = static_cast<uint8_t>(C);
  return B >= 'A' && B <= 'Z' ? static_cast<uint8_t>(B + 32) : B;
}

// A UTF-8 word's hash, spread from the digest of its folded form that the
// main list keeps for each of its words.
uint64_t Utf8Hash(uint32_t Digest) {
  // The digest fills both halves before the multiplication, so the low bits, which choose the
  // slot, and the high half, which Entry keeps, both depend on it. Words with the same digest get
  // the same hash, and SameWordAs has to tell them apart.
  return (Digest | static_cast<uint64_t>(Digest) << 32) * 0x9E3779B97F4A7C15u;
}

}  // namespace

bool HoldsFolded(std::string_view Text, const std::u32string& Folded) {
  // Kept from call to call to reuse its storage, one for each thread so that searches in parallel
  // do not share it.
  thread_local std::u32string Whole;
  // The search runs over whole code points, so a match cannot begin inside a character's bytes. An
  // empty Folded is found in any text.
  unicode::Fold(Text, Whole);
  return Whole.find(Folded) != std::u32string::npos;
}

// Folded here once; In then has only the searched text to fold.
TextSearch::TextSearch(std::string_view Part) {
  for (const char C : Part) Folded_ += static_cast<char>(Folded(C));
}

bool TextSearch::In(const char* Chars, size_t Count, size_t Room) const {
  const size_t N = Folded_.size();
  // This test comes first because Count - N + 1 below is unsigned and would wrap for a part longer
  // than the text.
  if (N > Count) return false;
  if (N == 0) return true;
  const size_t Places = Count - N + 1;  // where the part may begin
  const auto First = static_cast<uint8_t>(Folded_[0]);
  const auto Second = static_cast<uint8_t>(N > 1 ? Folded_[1] : 0);
  // Bit i of Starts (i % 64 of word i / 64): the text's character i, folded,
  // is the part's first; of Seconds: it is the part's second.
  uint64_t Starts[2] = {}, Seconds[2] = {};
#if defined(__SSE2__)
  const __m128i A = _mm_set1_epi8('A');
  const __m128i Span = _mm_set1_epi8(25);
  const __m128i Case = _mm_set1_epi8(0x20);
  const __m128i P0 = _mm_set1_epi8(static_cast<char>(First));
  const __m128i P1 = _mm_set1_epi8(static_cast<char>(Second));
  for (size_t G = 0; G * 16 < Count; ++G) {
    __m128i V;
    // A group may be read past Count as long as it stays within Room; the marks of those extra
    // bytes are dropped below. With Room 25, group 0 is loaded directly and group 1 would end at
    // 32, so its 9 bytes are copied.
    if (G * 16 + 16 <= Room) {
      V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + G * 16));
    } else {
      // The last group reaches past the room the text has: its bytes alone.
      alignas(16) char Tail[16] = {};
      std::memcpy(Tail, Chars + G * 16, Room - G * 16);
      V = _mm_load_si128(reinterpret_cast<const __m128i*>(Tail));
    }
    const __m128i FromA = _mm_sub_epi8(V, A);
    // The subtraction wraps as unsigned, so one comparison tests both ends of the range: 'C' gives
    // 2, within 25, while '@' gives 255 and 'a' gives 32. SSE2 has no unsigned byte comparison,
    // hence the minimum.
    const __m128i Upper = _mm_cmpeq_epi8(_mm_min_epu8(FromA, Span), FromA);
    const __m128i Low = _mm_or_si128(V, _mm_and_si128(Upper, Case));
    // Four groups of 16 bits fill one word: group 5 goes to word 1, shifted by 16.
    const unsigned Shift = static_cast<unsigned>(G % 4) * 16;
    Starts[G / 4] |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, P0))))
        << Shift;
    Seconds[G / 4] |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, P1))))
        << Shift;
  }
#else
  (void)Room;
  for (size_t I = 0; I < Count; ++I) {
    const uint8_t C = Folded(Chars[I]);
    Starts[I / 64] |= static_cast<uint64_t>(C == First) << (I % 64);
    Seconds[I / 64] |= static_cast<uint64_t>(C == Second) << (I % 64);
  }
#endif
  for (size_t W = 0; W < 2 && W * 64 < Places; ++W) {
    uint64_t Hits = Starts[W];
    // Keeps only places where the whole part fits. With Count 70 and N 3 there are 68 places: word
    // 0 stays whole, and word 1 keeps its low 4 bits. The test also avoids a shift by 64, which is
    // undefined.
    if (Places - W * 64 < 64) Hits &= (uint64_t{1} << (Places - W * 64)) - 1;
    // The second character stands one place on: in the next word for bit 63.
    if (N > 1) Hits &= (Seconds[W] >> 1) | (W == 0 ? Seconds[1] << 63 : 0);
    for (; Hits != 0; Hits &= Hits - 1) {
      const size_t From = W * 64 + static_cast<size_t>(std::countr_zero(Hits));
      size_t I = std::min<size_t>(N, 2);  // the first two are known to match
      while (I < N && Folded(Chars[From + I]) == static_cast<uint8_t>(Folded_[I])) ++I;
      if (I == N) return true;
    }
  }
  return false;
}

ImportBatch::ImportBatch(const MainList& List)
    : List_(List), Utf8_(List.Encoding() == unicode::Encoding::kUtf8) {
  const int32_t Count = List.Count();
  // A power of two, so that Size - 1 serves as the mask, and at least twice the entry count: 100
  // entries get 256 slots. The empty slots this leaves are what ends each probe.
  size_t Size = 16;
  while (Size < static_cast<size_t>(Count) * 2) Size *= 2;
  Table_.assign(Size, Entry{});
  // The first entry of a word wins: it is the line a refusal names.
  for (int32_t I = 1; I <= Count; ++I) {
    const std::string_view Word = List.KeptWord(I);
    const uint64_t Hash = HashAt(I);
    const size_t At = Slot(Word, Hash);
    if (Table_[At].Key == 0) {
      Table_[At] = {static_cast<uint32_t>(Hash >> 32), I};
      // Counts filled slots, not list entries: a word the list repeats takes one slot.
      ++Used_;
    }
  }
}

ImportBatch::~ImportBatch() = default;

// Key -1 is Words_[0], -2 is Words_[1]. Key 0 must not come here. A view of an accepted row must
// not be kept across a push_back to Words_, which may move the strings.
std::string_view ImportBatch::WordAt(int32_t Key) const {
  if (Key > 0) return List_.KeptWord(Key);
  return Words_[static_cast<size_t>(-Key - 1)];
}

uint64_t ImportBatch::HashOf(std::string_view Word) const {
  // Accepted rows are stored padded, so the spaces come off before the digest; otherwise Grow
  // would compute another hash than Add did.
  return Utf8_ ? Utf8Hash(unicode::FoldedDigest(Unpadded(Word))) : WordHash(Word);
}

// The list's words by the digests the list keeps.
uint64_t ImportBatch::HashAt(int32_t Key) const {
  return Key > 0 && Utf8_ ? Utf8Hash(List_.FoldedDigest(Key)) : HashOf(WordAt(Key));
}

bool ImportBatch::SameWordAs(std::string_view Word, int32_t Key) const {
  if (!Utf8_) return MatchesWord(Word, WordAt(Key));
  std::u32string A, B;
  unicode::Fold(Word, A);
  unicode::Fold(WordAt(Key), B);
  return A == B;
}

// Compares no words, so it suits only Grow. It ends because the table is never full.
size_t ImportBatch::FreeSlot(uint64_t Hash) const {
  const size_t Mask = Table_.size() - 1;
  size_t At = Hash & Mask;
  while (Table_[At].Key != 0) At = (At + 1) & Mask;
  return At;
}

size_t ImportBatch::Slot(std::string_view Word, uint64_t Hash) const {
  const size_t Mask = Table_.size() - 1;
  const auto High = static_cast<uint32_t>(Hash >> 32);
  // Linear probing that wraps at the end: in 16 slots, a hash with low bits 15 tries 15, then 0.
  // Nothing is ever removed from the table, so the first empty slot proves that the word is
  // absent.
  for (size_t At = Hash & Mask;; At = (At + 1) & Mask) {
    const Entry& E = Table_[At];
    if (E.Key == 0 || (E.Hash == High && SameWordAs(Word, E.Key))) return At;
  }
}

void ImportBatch::Grow() {
  std::vector<Entry> Old(Table_.size() * 2);
  // After the swap Old holds the filled slots and Table_ is the empty one of twice the size.
  Old.swap(Table_);
  // The words in the table are all different: each goes to its first free
  // slot.
  for (const Entry& E : Old) {
    if (E.Key == 0) continue;
    // An entry keeps only the upper half of its hash, while its place comes from the low bits, so
    // the whole hash is worked out again.
    Table_[FreeSlot(HashAt(E.Key))] = E;
  }
}

// Characters are checked before lengths, so a word that is too long and also holds a refused
// character is reported for the character. Lengths count characters: 25 letters of two bytes each
// pass.
RowCheck ImportBatch::CheckUtf8(std::string_view Word, std::string_view Definition) const {
  if (Word.empty()) return {Refusal::EmptyWord, 0};
  for (const Field F : {Field::Word, Field::Definition}) {
    const std::string_view Text = F == Field::Word ? Word : Definition;
    for (size_t At = 0; At < Text.size();) {
      const unicode::Decoded D = unicode::DecodeAt(Text, At);
      At += D.bytes;
      // The editors' rule; a refusal names an ASCII character as a byte.
      if (FieldTakesCharacter(F, D.cp)) continue;
      if (D.cp < 0x80)
        return {.Why = Refusal::CannotHold, .In = F, .Character = static_cast<uint8_t>(D.cp)};
      return {.Why = Refusal::NotTaken, .At = static_cast<int64_t>(D.cp), .In = F};
    }
  }
  if (unicode::CountChars(Word) > WordWidth) return {Refusal::WordTooLong, 0};
  if (unicode::CountChars(Definition) > DefinitionWidth) return {Refusal::DefinitionTooLong, 0};
  return {};
}

RowCheck ImportBatch::Add(std::string_view Word, std::string_view Definition, int64_t Number) {
  // Word and Definition are made to view these strings, so they must live to the end of the
  // function.
  std::string Composed[2];
  if (Utf8_) {
    // Composing comes before every check: e followed by a combining acute accent counts as one
    // character, and the composed form is what gets hashed and stored.
    Composed[0] = unicode::Nfc(Word);
    Composed[1] = unicode::Nfc(Definition);
    Word = Composed[0];
    Definition = Composed[1];
    if (const RowCheck Check = CheckUtf8(Word, Definition); Check.Why != Refusal::None)
      return Check;
  } else {
    if (Word.empty()) return {Refusal::EmptyWord, 0};
    for (const Field F : {Field::Word, Field::Definition}) {
      for (const char C : F == Field::Word ? Word : Definition) {
        const auto B = static_cast<uint8_t>(C);
        if (!FieldTakes(F, B)) return {.Why = Refusal::CannotHold, .In = F, .Character = B};
      }
    }
    if (Word.size() > WordWidth) return {Refusal::WordTooLong, 0};
    if (Definition.size() > DefinitionWidth) return {Refusal::DefinitionTooLong, 0};
  }
  const uint64_t Hash = HashOf(Word);
  // At stays good through the push_backs below, as the table itself does not change until the
  // row's entry is written into it.
  const size_t At = Slot(Word, Hash);
  if (const int32_t Key = Table_[At].Key; Key > 0) return {Refusal::InList, Key};
  if (const int32_t Key = Table_[At].Key; Key < 0) {
    return {Refusal::EarlierRow, Numbers_[static_cast<size_t>(-Key - 1)]};
  }
  std::string Padded(Word);
  // Pads by characters, not bytes: a word of 5 characters gets 20 spaces however many bytes it
  // takes. The length checks above keep this subtraction from wrapping.
  Padded.append(WordWidth - (Utf8_ ? unicode::CountChars(Word) : Word.size()), ' ');
  Words_.push_back(std::move(Padded));
  Definitions_.emplace_back(Definition);
  Numbers_.push_back(Number);
  // Taken after the push_back, so the first accepted row gets key -1, which WordAt turns back into
  // index 0.
  Table_[At] = {static_cast<uint32_t>(Hash >> 32), -static_cast<int32_t>(Words_.size())};
  // Keeps at least half the slots empty: in a table of 16, the eighth word stays and the ninth (18
  // > 16) doubles it to 32.
  if (++Used_ * 2 > Table_.size()) Grow();
  return {};
}

// The batch is left as it is, so a second call would hand over the same rows again.
std::optional<ListFailure> ImportBatch::Save(ListFile& File, std::function<bool()> MayCommit,
                                             std::vector<SetAside>& Aside) const {
  return File.Append(NewEntries(Words_, Definitions_, List_.Encoding()),
                     {.Whole = true, .MayCommit = std::move(MayCommit)}, Aside);
}

}  // namespace entry
