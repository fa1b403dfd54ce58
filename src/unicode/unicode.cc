#include "unicode/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace unicode {
namespace {

struct Typographic {
  char32_t cp;
  std::string_view ascii;
};

// In code point order.
constexpr auto kTypographic = std::to_array<Typographic>({
    {0x00A0, " "},    // no-break space
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark, the apostrophe
    {0x201A, "'"},    // single low-9 quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x201E, "\""},   // double low-9 quotation mark
    {0x2026, "..."},  // horizontal ellipsis
    {0x2032, "'"},    // prime
    {0x2033, "\""},   // double prime
    {0x2212, "-"},    // minus sign
});

constexpr bool InOrder() {
  for (size_t i = 1; i < kTypographic.size(); ++i)
    if (kTypographic[i - 1].cp >= kTypographic[i].cp) return false;
  return true;
}
static_assert(InOrder(), "the marks are looked up by a binary search");

// Fold writes a mark's ASCII form where the mark stood, in the same buffer.
constexpr bool NeverLonger() {
  for (const Typographic& t : kTypographic) {
    const size_t utf8 = t.cp < 0x800 ? 2 : 3;
    if (t.ascii.size() > utf8) return false;
  }
  return true;
}
static_assert(NeverLonger(), "an ASCII form is never longer than its mark");

const utf8proc_uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Decoded DecodeAt(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  utf8proc_int32_t cp = 0;
  const auto left = static_cast<utf8proc_ssize_t>(std::min<size_t>(4, text.size() - at));
  const utf8proc_ssize_t n = utf8proc_iterate(Bytes(text) + at, left, &cp);
  if (n <= 1) return {kReplacement, 1};
  return {static_cast<char32_t>(cp), static_cast<uint8_t>(n)};
}

void AppendUtf8(char32_t cp, std::string& out) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

size_t CountChars(std::string_view text) {
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); at += DecodeAt(text, at).bytes) ++chars;
  return chars;
}

std::string_view FirstChars(std::string_view text, size_t chars) {
  size_t at = 0;
  for (; chars > 0 && at < text.size(); --chars) at += DecodeAt(text, at).bytes;
  return text.substr(0, at);
}

std::string Valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Decoded d = DecodeAt(text, at);
    if (d.cp == kReplacement && d.bytes == 1) {
      AppendUtf8(kReplacement, out);
    } else {
      out.append(text.substr(at, d.bytes));
    }
    at += d.bytes;
  }
  return out;
}

std::string Nfc(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  const std::string valid = Valid(text);
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(Bytes(valid), static_cast<utf8proc_ssize_t>(valid.size()), &composed,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return valid;  // only when no memory is left: the text as it is
  std::string out(reinterpret_cast<const char*>(composed), static_cast<size_t>(n));
  std::free(composed);
  return out;
}

std::optional<char32_t> Compose(char32_t base, char32_t mark) {
  std::string pair;
  AppendUtf8(base, pair);
  AppendUtf8(mark, pair);
  const std::string composed = Nfc(pair);
  const Decoded first = DecodeAt(composed, 0);
  if (first.bytes != composed.size()) return std::nullopt;
  return first.cp;
}

std::string_view TypographicAscii(char32_t cp) {
  const auto it =
      std::lower_bound(kTypographic.begin(), kTypographic.end(), cp,
                       [](const Typographic& entry, char32_t c) { return entry.cp < c; });
  return it != kTypographic.end() && it->cp == cp ? it->ascii : std::string_view();
}

namespace {

constexpr auto kFoldOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD);

constexpr char32_t FoldAscii(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Whether `cp` may be a typographic mark: the table's first one, or one of
// the punctuation block's and the minus sign.
constexpr bool MayBeTypographic(char32_t cp) {
  return cp == 0x00A0 || (cp >= 0x2012 && cp <= 0x2212);
}

// The Hangul syllables, which utf8proc decomposes by their arithmetic.
constexpr bool IsHangulSyllable(char32_t cp) {
  return cp >= 0xAC00 && cp < 0xAC00 + 11172;
}

// Whether the character `cp` of the Basic Multilingual Plane stands for
// itself in the folded form: neither a case folding nor a decomposition
// (utf8proc's property says it), not a Hangul syllable, of combining class 0
// and no typographic mark. Learned from utf8proc a block of 256 characters at a time, the
// first time one of the block is asked for.
struct SelfMap {
  std::array<uint64_t, 1024> itself{};
  std::array<bool, 256> learned{};
};
thread_local SelfMap self_map;

[[gnu::noinline]] void LearnBlock(size_t block) {
  for (char32_t c = static_cast<char32_t>(block << 8); c < (block + 1) << 8; ++c) {
    const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    if (property->decomp_seqindex == UINT16_MAX && property->casefold_seqindex == UINT16_MAX &&
        property->combining_class == 0 && !IsHangulSyllable(c) && !MayBeTypographic(c))
      self_map.itself[c >> 6] |= uint64_t{1} << (c & 63);
  }
  self_map.learned[block] = true;
}

inline bool StandsForItself(char32_t cp) {
  SelfMap& map = self_map;
  if (!map.learned[cp >> 8]) [[unlikely]]
    LearnBlock(cp >> 8);
  return (map.itself[cp >> 6] >> (cp & 63) & 1) != 0;
}

// The character of two or three bytes at `at`, the most of every script's
// text, when it is one that is valid; else DecodeAt's answer.
inline Decoded DecodeShort(std::string_view text, size_t at) {
  const size_t left = text.size() - at;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0xC2 && lead < 0xE0 && left >= 2 && (byte(1) & 0xC0) == 0x80)
    return {static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  if (lead >= 0xE0 && lead < 0xF0 && left >= 3 && (byte(1) & 0xC0) == 0x80 &&
      (byte(2) & 0xC0) == 0x80) {
    const auto cp =
        static_cast<char32_t>((lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
    // Not overlong, not a surrogate.
    if (cp >= 0x800 && (cp < 0xD800 || cp >= 0xE000)) return {cp, 3};
  }
  return DecodeAt(text, at);
}

// What a character that does not stand for itself folds to: up to Room
// characters, which of them have a combining class (bit i for the i-th),
// and the character it is for.
struct Mapping {
  static constexpr size_t Room = 6;
  char32_t cp = ~char32_t{0};
  uint8_t count = 0;
  uint8_t marks = 0;
  std::array<char32_t, Room> to{};
};

// The mapping of `cp` from utf8proc (utf8proc_decompose_char), through a
// small cache of the characters mapped last: a text's accented letters are
// few and come again.
const Mapping& MappingOf(char32_t cp) {
  thread_local std::array<Mapping, 128> cache;
  Mapping& m = cache[cp & 127];
  if (m.cp == cp) return m;
  std::array<utf8proc_int32_t, 32> mapped;
  int boundclass = UTF8PROC_BOUNDCLASS_START;
  const utf8proc_ssize_t n = utf8proc_decompose_char(
      static_cast<utf8proc_int32_t>(cp), mapped.data(), mapped.size(), kFoldOptions, &boundclass);
  m.cp = cp;
  // No character's mapping comes near the room; one that did would stand
  // for itself.
  if (n < 1 || n > static_cast<utf8proc_ssize_t>(Mapping::Room)) {
    m.count = 1;
    m.to[0] = cp;
    m.marks = 1;
    return m;
  }
  m.count = static_cast<uint8_t>(n);
  m.marks = 0;
  for (size_t i = 0; i < m.count; ++i) {
    m.to[i] = static_cast<char32_t>(mapped[i]);
    if (utf8proc_get_property(mapped[i])->combining_class != 0) m.marks |= 1u << i;
  }
  return m;
}

// Canonical order of the combining marks, as utf8proc_decompose puts them:
// within each run of marks, by their combining class, stably.
void OrderMarks(std::u32string& out) {
  const auto Class = [](char32_t cp) {
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->combining_class;
  };
  size_t pos = 0;
  while (pos + 1 < out.size()) {
    const auto first = Class(out[pos]);
    const auto second = Class(out[pos + 1]);
    if (first > second && second > 0) {
      std::swap(out[pos], out[pos + 1]);
      if (pos > 0) {
        --pos;
      } else {
        ++pos;
      }
    } else {
      ++pos;
    }
  }
}

// Character by character, as utf8proc_decompose folds them, without its
// passes over the whole text: most characters of most scripts (ASCII,
// Cyrillic small letters, CJK) have neither a case folding nor a
// decomposition and stand for themselves, which the character's property
// says; utf8proc_decompose_char maps the others. Each character of the
// folded form goes to put(cp), in the order of the text; true where two
// characters of a combining class came one after the other, which canonical
// order may then swap.
template <typename Put>
bool FoldEach(std::string_view text, Put&& put) {
  bool marks = false;       // two characters of a combining class in a row
  bool after_mark = false;  // the last character put has one
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      put(FoldAscii(lead));
      ++at;
      after_mark = false;
      continue;
    }
    const Decoded d = DecodeShort(text, at);
    at += d.bytes;
    if (d.cp < 0x10000 && StandsForItself(d.cp)) {
      put(d.cp);
      after_mark = false;
      continue;
    }
    if (MayBeTypographic(d.cp)) {
      if (const std::string_view ascii = TypographicAscii(d.cp); !ascii.empty()) {
        for (const char c : ascii) put(FoldAscii(static_cast<unsigned char>(c)));
        after_mark = false;
        continue;
      }
    }
    const Mapping& m = MappingOf(d.cp);
    for (size_t i = 0; i < m.count; ++i) put(m.to[i]);
    // Marks in a row: within the mapping, or its first after the last one.
    const unsigned in_row = (m.marks << 1 | (after_mark ? 1u : 0u)) & m.marks;
    marks = marks || in_row != 0;
    after_mark = (m.marks >> (m.count - 1) & 1) != 0;
  }
  return marks;
}

constexpr uint32_t kDigestStart = 2166136261u;  // FNV-1a
constexpr uint32_t DigestStep(uint32_t hash, char32_t cp) {
  return (hash ^ static_cast<uint32_t>(cp)) * 16777619u;
}

}  // namespace

void Fold(std::string_view text, std::u32string& out) {
  out.clear();
  if (FoldEach(text, [&](char32_t cp) { out += cp; })) OrderMarks(out);
  while (!out.empty() && out.back() == U' ') out.pop_back();
}

uint32_t FoldedDigest(std::string_view text) {
  uint32_t hash = kDigestStart;
  size_t spaces = 0;  // spaces not yet taken: they count only before another character
  const bool marks = FoldEach(text, [&](char32_t cp) {
    if (cp == U' ') {
      ++spaces;
      return;
    }
    for (; spaces > 0; --spaces) hash = DigestStep(hash, U' ');
    hash = DigestStep(hash, cp);
  });
  if (!marks) return hash;
  // Marks whose order the folded form may change: from the form itself.
  std::u32string folded;
  Fold(text, folded);
  return FoldDigest(folded);
}

uint32_t FoldDigest(const std::u32string& folded) {
  uint32_t hash = kDigestStart;
  for (const char32_t cp : folded) hash = DigestStep(hash, cp);
  return hash;
}

int Width(char32_t cp) {
  return std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)));
}

int Columns(std::string_view text) {
  int columns = 0;
  for (size_t at = 0; at < text.size();) {
    const Decoded d = DecodeAt(text, at);
    columns += Width(d.cp);
    at += d.bytes;
  }
  return columns;
}

bool Takes(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      break;
  }
  const int width = Width(cp);
  return width == 1 || width == 2;
}

bool IsMark(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

Evidence EvidenceOf(std::string_view data) {
  EvidenceScan scan;
  scan.Feed(data);
  return scan.End();
}

void EvidenceScan::Feed(std::string_view piece) {
  while (!piece.empty() && !decided_) {
    if (bom_possible_) {
      // The data's first bytes, one at a time, while they may be the mark.
      if (piece[0] == kBom[matched_]) {
        piece.remove_prefix(1);
        if (++matched_ == kBom.size()) {
          evidence_ = Evidence::kBom;
          decided_ = true;
        }
        continue;
      }
      bom_possible_ = false;
      Take(kBom.substr(0, matched_));  // the start of the mark, but no mark
      continue;
    }
    Take(piece);
    return;
  }
}

void EvidenceScan::Take(std::string_view data) {
  if (decided_) return;
  size_t at = 0;
  if (need_ == 0) {
    // Most data is ASCII: eight bytes at a time until one has its high bit.
    while (at + 8 <= data.size()) {
      uint64_t group;
      std::memcpy(&group, data.data() + at, 8);
      if ((group & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    while (at < data.size() && static_cast<unsigned char>(data[at]) < 0x80) ++at;
    if (at == data.size()) return;
    const auto lead = static_cast<unsigned char>(data[at]);
    need_ = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  while (first_.size() < need_ && at < data.size()) first_ += data[at++];
  if (first_.size() < need_) return;  // the rest of it comes with the next piece
  utf8proc_int32_t cp = 0;
  const utf8proc_ssize_t n =
      utf8proc_iterate(Bytes(first_), static_cast<utf8proc_ssize_t>(first_.size()), &cp);
  evidence_ =
      n >= 2 && static_cast<size_t>(n) == first_.size() ? Evidence::kUtf8 : Evidence::kCp437;
  decided_ = true;
}

Evidence EvidenceScan::End() {
  if (bom_possible_ && matched_ > 0 && !decided_) {
    bom_possible_ = false;
    Take(kBom.substr(0, matched_));
  }
  // A first non-ASCII character cut short by the data end is none.
  if (!decided_ && need_ > 0) evidence_ = Evidence::kCp437;
  decided_ = true;
  return evidence_;
}

std::optional<Encoding> EncodingNamed(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "cp437") return Encoding::kCp437;
  if (lower == "utf-8" || lower == "utf8") return Encoding::kUtf8;
  return std::nullopt;
}

std::optional<Encoding> Resolve(Evidence evidence, const EncodingRequest& request) {
  if (request.option == Encoding::kCp437) return Encoding::kCp437;
  if (request.option == Encoding::kUtf8)
    return evidence == Evidence::kCp437 ? std::nullopt : std::optional(Encoding::kUtf8);
  switch (evidence) {
    case Evidence::kBom:
    case Evidence::kUtf8:
      return Encoding::kUtf8;
    case Evidence::kCp437:
      return Encoding::kCp437;
    case Evidence::kNone:
      break;
  }
  return request.environment.value_or(Encoding::kCp437);
}

}  // namespace unicode
