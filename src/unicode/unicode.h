// Unicode for a list held in UTF-8, on utf8proc: characters decoded and
// encoded, NFC, the duplicate check's folded form, display widths, and the
// rule that tells a UTF-8 list from a code page 437 one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unicode {

constexpr char32_t kReplacement = 0xFFFD;

// One character of UTF-8 text: its code point and the bytes it takes. A byte
// that begins no valid character (a stray continuation byte, an overlong or
// cut-short sequence, a surrogate) is U+FFFD of one byte, so that text which
// is not UTF-8 everywhere still reads, and its bytes are never changed.
struct Decoded {
  char32_t cp;
  uint8_t bytes;  // 1 to 4
};
Decoded DecodeAt(std::string_view text, size_t at);
void AppendUtf8(char32_t cp, std::string& out);
// The number of characters of `text`, each invalid byte one.
size_t CountChars(std::string_view text);
// The first `chars` characters of `text` (all of it when it has fewer).
std::string_view FirstChars(std::string_view text, size_t chars);
// `text` with every invalid byte as U+FFFD: what is shown and exported.
std::string Valid(std::string_view text);

// `text` in Normalization Form C (invalid bytes as U+FFFD first).
std::string Nfc(std::string_view text);
// The composite that NFC makes of `base` followed by the combining `mark`,
// or nullopt where it has none.
std::optional<char32_t> Compose(char32_t base, char32_t mark);

// The ASCII form of a typographic mark that text from the web and from word
// processors is full of, or empty for any other character: the quotes and
// primes ' and ", the dashes and the minus -, the ellipsis ..., and the
// no-break space as a space. Never longer in bytes than the mark's UTF-8.
std::string_view TypographicAscii(char32_t cp);

// The duplicate check's form of a UTF-8 list's text: each typographic mark as
// its ASCII form, then Unicode full case folding and canonical decomposition
// (so that CAFÉ, café and cafe + U+0301 fold alike, STRASSE like Straße,
// ΣΟΦΟΣ like σοφος), the spaces that end it left out. `out` is replaced.
void Fold(std::string_view text, std::u32string& out);
// A 32-bit digest of a folded form: equal forms, equal digests.
uint32_t FoldDigest(const std::u32string& folded);
// FoldDigest of the folded form of `text`, mostly without building it.
uint32_t FoldedDigest(std::string_view text);

// The columns a character takes on a terminal: 1 or 2; 0 for a combining
// mark or another character of no width.
int Width(char32_t cp);
// The sum of Width over `text`'s characters.
int Columns(std::string_view text);
// Whether the editors take `cp` as a character of its own: display width 1
// or 2, and neither a control, a format character, a line or paragraph
// separator, a surrogate nor unassigned.
bool Takes(char32_t cp);
// Whether `cp` is a combining mark (general category Mn, Mc or Me).
bool IsMark(char32_t cp);

// The two encodings of a list file.
enum class Encoding : uint8_t { kCp437, kUtf8 };

// What a list's first bytes say of its encoding.
enum class Evidence : uint8_t {
  kNone,   // no non-ASCII byte before the data end: the same bytes in both
  kBom,    // it starts with the UTF-8 byte-order mark
  kUtf8,   // its first non-ASCII bytes are a valid multi-byte character
  kCp437,  // its first non-ASCII byte begins none
};
// The evidence of `data`, the list's bytes up to its data end (the first
// 1Ah or the end of the file).
Evidence EvidenceOf(std::string_view data);
// The same, given the data in pieces, in order, as a read that streams sees
// it: Feed each piece until Decided(), then End() once the data is over.
class EvidenceScan {
 public:
  void Feed(std::string_view piece);
  bool Decided() const { return decided_; }
  Evidence End();

 private:
  // Scans data after the mark's place for its first non-ASCII character.
  void Take(std::string_view data);

  Evidence evidence_ = Evidence::kNone;
  bool decided_ = false;
  bool bom_possible_ = true;  // the bytes so far are the start of the mark
  size_t matched_ = 0;        // how many of them
  size_t need_ = 0;           // the bytes of the first non-ASCII character, once found
  std::string first_;         // those of them seen so far
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// How a run asks for the reading: --encoding, else ADDWORDS_ENCODING.
struct EncodingRequest {
  std::optional<Encoding> option;  // --encoding=cp437|utf-8
  std::optional<Encoding> environment;
};
// The encoding named `name` ("cp437", "utf-8"; "utf8" and capitals too).
std::optional<Encoding> EncodingNamed(std::string_view name);
// The encoding a list is read in, or nullopt when the option forces UTF-8
// on a list whose bytes say code page 437 (refused: the list needs a
// conversion). The option forces either way; the variable decides only a
// list whose bytes decide nothing; otherwise the bytes decide.
std::optional<Encoding> Resolve(Evidence evidence, const EncodingRequest& request);

}  // namespace unicode
