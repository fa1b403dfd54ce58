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

void Fold(std::string_view text, std::u32string& out) {
  out.clear();
  if (IsAscii(text)) {
    for (const char c : text) out += static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  } else {
    // The marks as ASCII and invalid bytes as U+FFFD, then utf8proc's
    // decomposition with case folding, which also puts combining marks in
    // their canonical order.
    std::string marked;
    marked.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
      const Decoded d = DecodeAt(text, at);
      if (const std::string_view ascii = TypographicAscii(d.cp); !ascii.empty()) {
        marked += ascii;
      } else if (d.cp == kReplacement && d.bytes == 1) {
        AppendUtf8(kReplacement, marked);
      } else {
        marked.append(text.substr(at, d.bytes));
      }
      at += d.bytes;
    }
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD);
    std::array<utf8proc_int32_t, 128> small;
    std::vector<utf8proc_int32_t> large;
    utf8proc_int32_t* buffer = small.data();
    utf8proc_ssize_t room = small.size();
    utf8proc_ssize_t n = utf8proc_decompose(
        Bytes(marked), static_cast<utf8proc_ssize_t>(marked.size()), buffer, room, options);
    if (n > room) {
      large.resize(static_cast<size_t>(n));
      buffer = large.data();
      n = utf8proc_decompose(Bytes(marked), static_cast<utf8proc_ssize_t>(marked.size()), buffer, n,
                             options);
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[i]);
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
}

uint32_t FoldDigest(const std::u32string& folded) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char32_t cp : folded) {
    hash ^= static_cast<uint32_t>(cp);
    hash *= 16777619u;
  }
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
