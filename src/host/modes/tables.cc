/*
 * Turns pairs of fields into rows of TSV or CSV, and splits such text back into a word and a
 * definition. Writing appends to the caller's string and keeps no state between rows. Reading runs
 * one cursor and one line count over text it does not own: construction passes the byte-order mark
 * and the header lines and settles the separator, the HTML flag and the two columns, and then each
 * row is read field by field from the cursor. The two sides must agree on quoting, since a field
 * is quoted where the reader would otherwise take it apart or change it. HTML becomes plain text
 * only after a row is split, so a character from an entity cannot act as a separator or a quote.
 */
#include "host/modes/tables.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace host::modes {
namespace {

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || IsLineEnd(c);
}

// ASCII letters alone change; bytes from 80h up stay as they are, whatever the locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Only spaces go, not tabs: a `#separator:` line that gives the tab as itself still has it after
// trimming.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Eight bytes at a time: nonzero exactly when x holds a byte below n
// (n <= 80h), or one equal to c.
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;
// A byte below n borrows when n is taken from it, which sets its high bit: 1Fh - 20h gives FFh.
// The `~x` drops bytes whose high bit was set already, such as those of UTF-8 letters. A borrow
// can also mark the byte above a true hit, so the result tells whether there is a hit, not where.
constexpr uint64_t Below(uint64_t x, uint8_t n) {
  return (x - kOnes * n) & ~x & kHighs;
}
// The XOR makes a byte equal to c zero, and zero is the one value below 1.
constexpr uint64_t Equal(uint64_t x, char c) {
  return Below(x ^ (kOnes * static_cast<uint8_t>(c)), 1);
}

// Whether a field may need more than to be copied: it holds a control byte,
// or in CSV the separator, a comma or a quote. Most fields hold none, and are
// looked at eight bytes at a time.
bool MayNeedCare(std::string_view field, bool csv, char separator) {
  size_t i = 0;
  for (; i + 8 <= field.size(); i += 8) {
    uint64_t x;
    // The copy allows a field to start at any address. Byte order does not matter, as only the
    // presence of a hit is asked.
    std::memcpy(&x, field.data() + i, 8);
    uint64_t hit = Below(x, 0x20);
    if (csv) hit |= Equal(x, separator) | Equal(x, ',') | Equal(x, '"');
    if (hit != 0) return true;
  }
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (static_cast<uint8_t>(c) < 0x20 || (csv && (c == separator || c == ',' || c == '"'))) {
      return true;
    }
  }
  return false;
}

// Whether to quote must be known before the first byte goes out, so the field is looked through
// before it is written. As the first field, `#a "b"` becomes `"#a ""b"""`; as the second field of
// a TSV row it is written unchanged.
void AppendField(const TableRules& rules, std::string_view field, bool first, std::string& out) {
  const bool csv = rules.format == TableFormat::kCsv;
  bool quoted = !field.empty() && (field.front() == '"' || (first && field.front() == '#'));
  if (csv && !field.empty() && (IsWhite(field.front()) || IsWhite(field.back()))) quoted = true;
  if (!quoted && !MayNeedCare(field, csv, rules.separator)) {
    out += field;
    return;
  }
  bool blanks = false;  // a tab or a line end, written as a space
  for (const char c : field) {
    if (c == '\t' || IsLineEnd(c)) {
      blanks = true;
    } else if (csv && (c == rules.separator || c == ',' || c == '"')) {
      quoted = true;
    }
  }
  // Reached with a control byte that is neither a tab nor a line end: it made the quick look stop,
  // but is written as it is.
  if (!quoted && !blanks) {
    out += field;
    return;
  }
  if (quoted) out += '"';
  for (const char c : field) {
    if (c == '\t' || IsLineEnd(c)) {
      // Each such byte gives its own space, so CR LF in a field becomes two.
      out += ' ';
      continue;
    }
    if (quoted && c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}

// The names of the header lines that flashcard programs write.
constexpr auto kHeaderNames = std::to_array<std::string_view>({
    "separator",
    "html",
    "tags",
    "columns",
    "notetype",
    "deck",
    "notetype column",
    "deck column",
    "tags column",
    "guid column",
    "if matches",
});

// Names must match exactly, in small letters; a line with another name is left to be read as a
// row.
bool IsHeaderName(std::string_view name) {
  for (const std::string_view known : kHeaderNames) {
    if (name == known) return true;
  }
  return false;
}

// The separator a `#separator:` names, by its name or as itself.
std::optional<char> SeparatorNamed(std::string_view value) {
  struct Named {
    std::string_view name;
    char separator;
  };
  static constexpr auto kNamed = std::to_array<Named>({
      {"tab", '\t'},
      {"comma", ','},
      {"semicolon", ';'},
      {"pipe", '|'},
  });
  for (const Named& n : kNamed) {
    if (SameLetters(value, n.name) || value == std::string_view(&n.separator, 1)) {
      return n.separator;
    }
  }
  return std::nullopt;
}

// A column number of a header line (from 1) as an index from 0, or -1.
int ColumnIndex(std::string_view value) {
  // Three digits at most keep n far from overflow. "12" gives 11, and "0" gives -1, the same as
  // text that is no number.
  value = Trimmed(value);
  if (value.empty() || value.size() > 3) return -1;
  int n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n - 1;
}

// For example U+00A0 takes the two-byte branch and gives C2h A0h. Nothing is checked here: Entity
// has already refused surrogates and values above 10FFFFh.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character of the entity that `text` starts with (after its '&'), and
// the entity's length; a length of 0 when it is none of those read here.
std::pair<char32_t, size_t> Entity(std::string_view text) {
  // The limit of 12 bytes, '&' and ';' included, also bounds the number: at most nine decimal or
  // eight hexadecimal digits remain, which fit the 32 bits of cp. "&;" is refused by `end < 2`, so
  // name is not empty below.
  const size_t end = text.substr(0, 12).find(';');
  if (end == std::string_view::npos || end < 2) return {0, 0};
  const std::string_view name = text.substr(1, end - 1);
  struct Named {
    std::string_view name;
    char32_t cp;
  };
  static constexpr auto kNamed = std::to_array<Named>({
      {"amp", U'&'},
      {"lt", U'<'},
      {"gt", U'>'},
      {"quot", U'"'},
      {"apos", U'\''},
      {"nbsp", U'\u00A0'},
  });
  for (const Named& n : kNamed) {
    if (name == n.name) return {n.cp, end + 1};
  }
  if (name.front() != '#' || name.size() < 2) return {0, 0};
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return {0, 0};
  char32_t cp = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') d = Lower(c) - 'a' + 10;
    if (d < 0) return {0, 0};
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  // Zero, surrogates and values past the end of Unicode have no character to write; the caller
  // then keeps the '&' as plain text.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, end + 1};
}

// The tags that break a line of text (HTML's block elements, and <br>).
bool BreaksLine(std::string_view name) {
  static constexpr auto kBlocks = std::to_array<std::string_view>({
      "address", "article", "aside", "blockquote", "br",    "dd", "div", "dl",      "dt",
      "figure",  "footer",  "h1",    "h2",         "h3",    "h4", "h5",  "h6",      "header",
      "hr",      "li",      "main",  "nav",        "ol",    "p",  "pre", "section", "table",
      "tbody",   "td",      "tfoot", "th",         "thead", "tr", "ul",
  });
  for (const std::string_view block : kBlocks) {
    if (SameLetters(name, block)) return true;
  }
  return false;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// For TSV a given separator is not used: the defaults of TableRules stand.
TableRules RulesFor(TableFormat format, std::optional<char> separator) {
  TableRules rules;
  if (format == TableFormat::kCsv) {
    rules.format = format;
    rules.separator = separator.value_or(',');
  }
  return rules;
}

void AppendRow(const TableRules& rules, std::string_view first, std::string_view second,
               std::string& out) {
  AppendField(rules, first, true, out);
  out += rules.separator;
  AppendField(rules, second, false, out);
  out += rules.format == TableFormat::kCsv ? "\r\n" : "\n";
}

// White space and block tags only set a flag, and the space is written when more text follows;
// this joins runs and drops them at both ends. `a<br> &amp;b` gives `a &b`. &nbsp; is written as
// U+00A0 and does not join such a run.
std::string HtmlText(std::string_view html) {
  std::string out;
  bool space = false;  // white space waits to be written before the next text
  const auto put = [&](char32_t cp) {
    if (space && !out.empty()) out += ' ';
    space = false;
    AppendUtf8(cp, out);
  };
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (IsWhite(c)) {
      space = true;
      ++i;
      continue;
    }
    // A '<' before anything else is text, as in `a < b` or `<3`; so is one with no '>' after it.
    if (c == '<' && i + 1 < html.size() &&
        (IsLetter(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!')) {
      if (const size_t close = html.find('>', i); close != std::string_view::npos) {
        // The name leaves out the slash of a closing tag and stops at the first byte that is no
        // letter or digit, so `</div>` gives "div" and `<br/>` gives "br". After `<!` it is empty
        // and breaks no line.
        size_t name = i + 1 + (html[i + 1] == '/' ? 1 : 0);
        size_t name_end = name;
        while (name_end < close &&
               (IsLetter(html[name_end]) || (html[name_end] >= '0' && html[name_end] <= '9'))) {
          ++name_end;
        }
        if (BreaksLine(html.substr(name, name_end - name))) space = true;
        i = close + 1;
        continue;
      }
    }
    if (c == '&') {
      if (const auto [cp, length] = Entity(html.substr(i)); length > 0) {
        put(cp);
        i += length;
        continue;
      }
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
    ++i;
  }
  return out;
}

// The text is held as a view, so its owner must outlive the reader. Header lines are read here, so
// the rules and any header error are known before the first call of Next.
TableReader::TableReader(std::string_view text, TableFormat format, std::optional<char> separator)
    : text_(text), rules_(RulesFor(format, separator)) {
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  ReadHeaderLines(separator);
}

std::string_view TableReader::LineAt(size_t pos) const {
  size_t end = pos;
  while (end < text_.size() && !IsLineEnd(text_[end])) ++end;
  return text_.substr(pos, end - pos);
}

// Lets pos_ stand when there is no line end, so callers can use it as a test. Every line end
// passed must go through here, or the line numbers of rows fall behind.
bool TableReader::SkipLineEnd() {
  if (pos_ >= text_.size() || !IsLineEnd(text_[pos_])) return false;
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++line_;
  return true;
}

// Stops at the first line that is not a known header, an empty line included; a header line
// further down is read as a row.
void TableReader::ReadHeaderLines(std::optional<char> separator) {
  bool separator_named = separator.has_value();
  // One bit for each column from 0. `#notetype column:1` and `#tags column:3` set bits 0 and 2, so
  // the word is read from column 1 and the definition from column 3, counted from 0.
  uint64_t claimed = 0;  // columns that hold no word nor definition
  while (pos_ < text_.size()) {
    const std::string_view line = LineAt(pos_);
    const size_t colon = line.find(':');
    if (!line.starts_with('#') || colon == std::string_view::npos) break;
    const std::string_view name = line.substr(1, colon - 1);
    const std::string_view value = line.substr(colon + 1);
    if (!IsHeaderName(name)) break;
    if (name == "separator") {
      const std::optional<char> named = SeparatorNamed(Trimmed(value));
      // An unknown name is an error only when no separator was given; otherwise the line is passed
      // over. This is also why `*named` below always has a value.
      if (!named && !separator) {
        header_error_ = HeaderError{line_, std::string(value)};
        // With the cursor at the end, Next returns false at once.
        pos_ = text_.size();
        return;
      }
      // Holds for TSV as well: the separator changes, while the format still decides about
      // trimming.
      if (!separator) rules_.separator = *named;  // the command line's wins
      separator_named = true;
    } else if (name == "html") {
      rules_.html = SameLetters(Trimmed(value), "true");
    } else if (name.ends_with(" column")) {
      // The bound of 64 keeps the shift within the width of claimed.
      if (const int column = ColumnIndex(value); column >= 0 && column < 64) {
        claimed |= uint64_t{1} << column;
      }
    }
    pos_ += line.size();
    SkipLineEnd();
  }
  word_column_ = 0;
  while (claimed >> word_column_ & 1) ++word_column_;
  definition_column_ = word_column_ + 1;
  while (claimed >> definition_column_ & 1) ++definition_column_;
  if (!separator_named && rules_.format == TableFormat::kCsv) GuessSeparator();
}

// Looks ahead with its own cursor, so the row is still read from pos_ later. A doubled quote flips
// the state twice and leaves it as it was. In `"a,b";c` the comma is inside quotes and the
// semicolon wins; in `a;b,c` the later comma keeps the comma.
void TableReader::GuessSeparator() {
  size_t at = pos_;
  while (at < text_.size() && IsLineEnd(text_[at])) ++at;
  bool quoted = false;
  bool semicolon = false;
  for (; at < text_.size() && !IsLineEnd(text_[at]); ++at) {
    const char c = text_[at];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') return;
    if (c == ';') semicolon = true;
  }
  if (!semicolon) return;
  rules_.separator = ';';
  guessed_ = true;
}

// An unquoted field replaces `value`, but a quoted one is appended to it, so the caller must pass
// an empty string.
RowFault TableReader::ReadField(std::string& value, bool keep) {
  const bool csv = rules_.format == TableFormat::kCsv;
  const char separator = rules_.separator;
  size_t at = pos_;
  if (csv) {
    while (at < text_.size() && text_[at] == ' ') ++at;
  }
  // The spaces passed over count only when a quote follows. Otherwise the field starts again from
  // pos_, and CSV trims it at the end.
  if (at >= text_.size() || text_[at] != '"') {
    size_t end = pos_;
    while (end < text_.size() && text_[end] != separator && !IsLineEnd(text_[end])) ++end;
    std::string_view field = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (keep) value.assign(csv ? Trimmed(field) : field);
    return RowFault::kNone;
  }
  pos_ = at + 1;
  RowFault fault = RowFault::kNone;
  for (;;) {
    if (pos_ >= text_.size()) return RowFault::kUnterminated;
    const char c = text_[pos_];
    if (c == '"') {
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
        if (keep) value += '"';
        pos_ += 2;
        continue;
      }
      ++pos_;
      break;
    }
    if (keep) value += c;
    // The field goes on over the line end, and the line is counted here. Of a CR LF only the CR is
    // kept in the value.
    if (IsLineEnd(c)) {
      fault = RowFault::kLineEnd;
      if (!SkipLineEnd()) ++pos_;
      continue;
    }
    ++pos_;
  }
  if (csv) {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  if (pos_ < text_.size() && text_[pos_] != separator && !IsLineEnd(text_[pos_])) {
    // The text up to the separator is dropped, so the next column still starts in the right place:
    // `"a"b,c` gives "a" with this fault, then "c". It replaces a line-end fault found earlier in
    // the field.
    fault = RowFault::kTextAfterQuote;
    while (pos_ < text_.size() && text_[pos_] != separator && !IsLineEnd(text_[pos_])) ++pos_;
  }
  return fault;
}

bool TableReader::Next(TableRow& row) {
  // Empty lines between rows are none.
  while (SkipLineEnd()) {
  }
  if (pos_ >= text_.size()) return false;
  row = TableRow{};
  row.line = line_;
  const size_t start = pos_;
  std::string ignored;
  for (int column = 0;; ++column) {
    std::string* into = column == word_column_         ? &row.word
                        : column == definition_column_ ? &row.definition
                                                       : &ignored;
    ignored.clear();
    // Columns that are not kept are still parsed, as their quotes may hide separators and line
    // ends, but they are not copied.
    RowFault fault = ReadField(*into, into != &ignored);
    // Checked before the column is, so an unended quote refuses the row even in a column that is
    // not kept.
    if (fault == RowFault::kUnterminated) {
      // The rest of the input is no field: reading goes on at the next line.
      row.word.clear();
      row.definition.clear();
      row.fault = fault;
      pos_ = start + LineAt(start).size();
      line_ = row.line;
      SkipLineEnd();
      return true;
    }
    // In HTML a line end is white space.
    if (fault == RowFault::kLineEnd && rules_.html) fault = RowFault::kNone;
    // The larger enumerator wins, so the order of RowFault matters. Faults in columns that are not
    // kept are passed over.
    if (into != &ignored && fault > row.fault) row.fault = fault;
    // After a separator there is always one more field, maybe empty: `a,` at the end of the input
    // gives the word "a" and an empty definition.
    if (pos_ < text_.size() && text_[pos_] == rules_.separator) {
      ++pos_;
      continue;
    }
    SkipLineEnd();
    break;
  }
  if (rules_.html) {
    row.word = HtmlText(row.word);
    row.definition = HtmlText(row.definition);
  }
  return true;
}

}  // namespace host::modes
