#include "host/modes/list_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "entry/list_file.h"
#include "entry/lookup.h"
#include "host/charset.h"
#include "host/cp437.h"
#include "host/end_signals.h"
#include "host/ends.h"
#include "host/modes/tables.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "unicode/unicode.h"

namespace host::modes {
namespace {

// The list or the rows cannot be read: the status of the full screen's
// not-found end.
constexpr int kNotReadable = kNotOpenedStatus;
// The rows' header lines ask for what is not read (sysexits' EX_DATAERR,
// beside the 66 of EX_NOINPUT).
constexpr int kDataError = 65;
constexpr size_t kOutBuffer = 32 * 1024;

// The machine's outside world in a mode: no keys and no screen, a real
// clock for the waits of a lock, and the run-time error report (the only
// thing the program writes itself) on standard error.
class ModeHost : public pc::Host {
 public:
  explicit ModeHost(int err) : err_(err) {}
  void WaitForKey() override { throw pc::ProgramEnd{1, pc::EndKind::kExit}; }
  void KeyboardEmpty(bool) override {}
  void Delay(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void StdOut(std::string_view bytes) override { WriteAll(err_, bytes); }
  void StdErr(std::string_view bytes) override { WriteAll(err_, bytes); }

  // Writes all of `bytes`; false with errno set when a write fails.
  static bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int err_;
};

// Standard output through a buffer of its own. The first failed write is
// remembered; nothing more is written after it.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kOutBuffer + 256); }
  std::string& buffer() { return buffer_; }
  // Writes the buffer once it is full (or always, with `all`).
  void Drain(bool all = false) {
    if (error_ != 0 || (!all && buffer_.size() < kOutBuffer)) return;
    if (!ModeHost::WriteAll(fd_, buffer_)) error_ = errno;
    buffer_.clear();
  }
  int error() const { return error_; }

 private:
  int fd_;
  std::string buffer_;
  int error_ = 0;
};

void Say(const ModeIo& io, const std::string& line) {
  ModeHost::WriteAll(io.err, line + "\n");
}

// The locale's text as the PC holds it; nullopt where a character has no PC
// form.
std::optional<std::string> FromLocale(std::string_view text, const LocaleCharset* local) {
  if (local == nullptr) {
    PcText pc = Utf8ToPc(text);
    if (!pc.ok) return std::nullopt;
    return std::move(pc.bytes);
  }
  std::string bytes;
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      bytes += c;
    } else if (const int16_t pc = local->typed[b - 0x80]; pc >= 0) {
      bytes += static_cast<char>(pc);
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Code page 437 text as UTF-8: every byte as its glyph, but a tab, CR and
// LF as themselves (the row writer decides what becomes of them) and 00h as
// a space. Printable ASCII, the most of every list, is the same in both: a
// text of nothing else is given back as it is, and `scratch` holds any other.
std::string_view Utf8Of(std::string_view pc, std::string& scratch) {
  // The loop that tells has no early end, so that it works many bytes at once.
  uint8_t other = 0;
  for (const char c : pc)
    other |= static_cast<uint8_t>(static_cast<uint8_t>(c) - 0x20) >= 0x5F ? 1 : 0;
  if (other == 0) return pc;
  scratch.clear();
  size_t from = 0;
  for (size_t i = 0; i < pc.size(); ++i) {
    const auto b = static_cast<uint8_t>(pc[i]);
    if (b >= 0x20 && b < 0x7F) continue;
    scratch.append(pc, from, i - from);
    if (b == '\t' || b == '\r' || b == '\n') {
      scratch += static_cast<char>(b);
    } else {
      scratch += Cp437ToUtf8(b);
    }
    from = i + 1;
  }
  scratch.append(pc, from, pc.size() - from);
  return scratch;
}

// The same in the locale's character set, '?' for what it lacks; a tab, CR
// and LF as spaces, so that a line stays one line of three columns.
void AppendShown(std::string_view pc, const LocaleCharset* local, std::string& out) {
  for (const char c : pc) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '\t' || c == '\r' || c == '\n') {
      out += ' ';
    } else if (local == nullptr) {
      out += Cp437ToUtf8(b);
    } else if (const std::string& shown = local->shown[b]; !shown.empty()) {
      out += shown;
    } else {
      out += '?';
    }
  }
}

std::string Reason(uint16_t dos_error) {
  return std::string(pc::dos::ErrorText(dos_error));
}

// How the list is to be read: --encoding, else ADDWORDS_ENCODING (a name it
// does not know leaves the bytes to decide, as LESSCHARSET's does not).
unicode::EncodingRequest RequestOf(const CommandLine& command, const ModeIo& io) {
  return {command.encoding, unicode::EncodingNamed(io.encoding_variable)};
}

entry::ListFile ListOf(const CommandLine& command, const ModeIo& io) {
  return entry::ListFile(command.file.value_or(entry::DefaultListName), RequestOf(command, io));
}

bool IsUtf8(const entry::ListFile& file) {
  return file.List().Encoding() == unicode::Encoding::kUtf8;
}

// A UTF-8 list's text as written out: valid UTF-8 (an invalid byte as
// U+FFFD), 00h as a space as in code page 437, in the locale's character set
// where `local` names one ('?' for what it lacks); with `one_line` a tab, CR
// and LF as spaces.
void AppendUtf8Text(std::string_view text, const LocaleText* local, bool one_line,
                    std::string& out) {
  std::string valid = unicode::Valid(text);
  for (char& c : valid) {
    if (c == '\0' || (one_line && (c == '\t' || c == '\r' || c == '\n'))) c = ' ';
  }
  out += local == nullptr ? valid : local->FromUtf8(valid);
}

// UTF-8 forced on a list whose bytes say code page 437.
void SayRefused(const ModeIo& io, const entry::ListFile& file) {
  Say(io, "addwords: " + file.Name() +
              ": not UTF-8: its first non-ASCII bytes are code page 437 (read it without "
              "--encoding=utf-8)");
}

void SayOutOfMemory(const ModeIo& io) {
  Say(io, "addwords: out of memory");
}

// Loads the list file; 0, or the status of its failure, said on standard
// error: a list that cannot be opened in the words of the full screen's end
// (66), a later failure by the run-time error report (66), no memory for the
// list (203).
int LoadList(const ModeIo& io, entry::ListFile& file) {
  try {
    if (file.Load()) return 0;
    if (file.EncodingRefused()) {
      SayRefused(io, file);
      return kNotReadable;
    }
    pc::HaltNotOpened(file.Name(), file.OpenError());
  } catch (const pc::ProgramEnd& end) {
    if (end.kind == pc::EndKind::kNotOpened) ModeHost::WriteAll(io.err, NotOpenedLine(end));
    if (end.kind == pc::EndKind::kRunError && end.exit_code == pc::HeapOverflow) {
      SayOutOfMemory(io);
      return pc::HeapOverflow;
    }
  }
  return kNotReadable;
}

// Reads the list file once, giving each entry to `visit` as it is read;
// false, said on standard error, when it cannot be read, as LoadList says it
// (the entries before a failure have had their output).
bool ReadList(const ModeIo& io, entry::ListFile& file, entry::EntryVisitor& visit) {
  try {
    if (file.ReadEach(visit)) return true;
    if (file.EncodingRefused()) {
      SayRefused(io, file);
      return false;
    }
    pc::HaltNotOpened(file.Name(), file.OpenError());
  } catch (const pc::ProgramEnd& end) {
    if (end.kind == pc::EndKind::kNotOpened) ModeHost::WriteAll(io.err, NotOpenedLine(end));
  }
  return false;
}

// --find and --search: each entry's line written as soon as it matches.
class LookupLines : public entry::EntryVisitor {
 public:
  // `wanted`: the text as the PC holds it; none where a character has no PC
  // form, which is in no entry.
  // `utf8`: the text in UTF-8, for a UTF-8 list; none where the locale's
  // bytes are no text of it. `local_text`: the locale's character set where
  // it is not UTF-8.
  LookupLines(bool find, const std::optional<std::string>& wanted, const LocaleCharset* local,
              const std::optional<std::string>& utf8, const LocaleText* local_text, int fd)
      : find_(find),
        any_(wanted.has_value()),
        word_(wanted.value_or("")),
        text_(wanted.value_or("")),
        local_(local),
        any_utf8_(utf8.has_value()),
        local_text_(local_text),
        out_(fd) {
    if (utf8) unicode::Fold(unicode::Nfc(*utf8), folded_);
  }
  void Take(int32_t line, const entry::WordText& word_text,
            const entry::DefinitionText& definition_text) override {
    if (!any_) return;
    if (find_ && !word_.In(word_text.view())) return;
    const std::string_view word = entry::Unpadded(word_text.view());
    const std::string_view definition = entry::Unpadded(definition_text.view());
    if (!find_ && !text_.In(word_text, word.size()) &&
        !text_.In(definition_text, definition.size()))
      return;
    found_ = true;
    std::string& out = out_.buffer();
    out += std::to_string(line);
    out += '\t';
    AppendShown(word, local_, out);
    out += '\t';
    AppendShown(definition, local_, out);
    out += '\n';
    out_.Drain();
  }
  // In a UTF-8 list: the folded forms compared.
  void TakeUtf8(int32_t line, std::string_view word_text,
                std::string_view definition_text) override {
    if (!any_utf8_) return;
    const std::string_view word = entry::Unpadded(word_text);
    const std::string_view definition = entry::Unpadded(definition_text);
    if (find_) {
      unicode::Fold(word, scratch_);
      if (scratch_ != folded_) return;
    } else if (!entry::HoldsFolded(word, folded_) && !entry::HoldsFolded(definition, folded_)) {
      return;
    }
    found_ = true;
    std::string& out = out_.buffer();
    out += std::to_string(line);
    out += '\t';
    AppendUtf8Text(word, local_text_, true, out);
    out += '\t';
    AppendUtf8Text(definition, local_text_, true, out);
    out += '\n';
    out_.Drain();
  }
  bool found() const { return found_; }
  Output& out() { return out_; }

 private:
  bool find_;
  bool any_;
  entry::WordLookup word_;
  entry::TextSearch text_;
  const LocaleCharset* local_;
  bool any_utf8_;
  const LocaleText* local_text_;
  std::u32string folded_, scratch_;
  Output out_;
  bool found_ = false;
};

int Lookup(const CommandLine& command, const ModeIo& io, const LocaleCharset* local) {
  entry::ListFile file = ListOf(command, io);
  std::optional<LocaleText> local_text;
  if (local != nullptr) local_text.emplace(io.codeset);
  LookupLines lines(command.action == CommandLine::kFind, FromLocale(command.operand, local), local,
                    local_text ? local_text->ToUtf8(command.operand)
                               : std::optional<std::string>(command.operand),
                    local_text ? &*local_text : nullptr, io.out);
  const bool read = ReadList(io, file, lines);
  lines.out().Drain(true);
  if (lines.out().error() != 0) {
    Say(io, "addwords: write error: " + std::string(std::strerror(lines.out().error())));
    return 2;
  }
  if (!read) return kNotReadable;
  return lines.found() ? 0 : 1;
}

// --export: each entry's row written as it is read.
class ExportRows : public entry::EntryVisitor {
 public:
  ExportRows(const TableRules& rules, int fd) : rules_(rules), out_(fd) {}
  void Take(int32_t, const entry::WordText& word_text,
            const entry::DefinitionText& definition_text) override {
    if (out_.error() != 0) return;
    // A word's trailing spaces are its padding; a definition's are typed.
    AppendRow(rules_, Utf8Of(entry::Unpadded(word_text.view()), word_),
              Utf8Of(definition_text.view(), definition_), out_.buffer());
    out_.Drain();
  }
  // A UTF-8 list's text as it is (an invalid byte as U+FFFD).
  void TakeUtf8(int32_t, std::string_view word_text, std::string_view definition_text) override {
    if (out_.error() != 0) return;
    word_.clear();
    definition_.clear();
    AppendUtf8Text(entry::Unpadded(word_text), nullptr, false, word_);
    AppendUtf8Text(definition_text, nullptr, false, definition_);
    AppendRow(rules_, word_, definition_, out_.buffer());
    out_.Drain();
  }
  const TableRules& rules() const { return rules_; }
  Output& out() { return out_; }

 private:
  TableRules rules_;
  Output out_;
  std::string word_, definition_;
};

int Export(const CommandLine& command, const ModeIo& io) {
  entry::ListFile file = ListOf(command, io);
  ExportRows rows(RulesFor(command.format.value_or(TableFormat::kTsv), command.separator), io.out);
  if (command.header) AppendRow(rows.rules(), "word", "definition", rows.out().buffer());
  const bool read = ReadList(io, file, rows);
  rows.out().Drain(true);
  if (rows.out().error() != 0) {
    Say(io, "addwords: write error: " + std::string(std::strerror(rows.out().error())));
    return 1;
  }
  return read ? 0 : kNotReadable;
}

// --- the signals that end an import ---

// During an import each signal that ends a run in order, and SIGINT and
// SIGPIPE too, ends it with the list as it was.
template <typename F>
void ForEachImportEndSignal(F f) {
  ForEachEndSignal(f);
  f(SIGINT);
  f(SIGPIPE);
}
// The first of them that came, 0 for none. The handler only sets it; the
// import looks at it between its steps, and last just before its commit.
volatile sig_atomic_t g_end_signal = 0;

void NoteEndSignal(int signo) {
  if (g_end_signal == 0) g_end_signal = signo;
}

// For an import's run: each end signal noted (a blocking read or open is
// interrupted by it, not restarted) and SIGXFSZ ignored, as in the full
// screen, so that a write past the file-size limit fails (101) instead of
// killing the program with a replacement left beside the list. At the end,
// a signal held back by the commit is dropped and the dispositions go back.
class EndSignals {
 public:
  EndSignals() {
    g_end_signal = 0;
    sigemptyset(&set_);
    ForEachImportEndSignal([this](int s) { sigaddset(&set_, s); });
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
    struct sigaction noted {};
    noted.sa_handler = NoteEndSignal;
    sigemptyset(&noted.sa_mask);
    ForEachImportEndSignal([&](int s) { sigaction(s, &noted, &previous_[s]); });
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignored, &previous_[SIGXFSZ]);
  }
  ~EndSignals() {
    sigprocmask(SIG_BLOCK, &set_, nullptr);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    // Ignored first, which drops one held back; then as they were.
    ForEachImportEndSignal([&](int s) { sigaction(s, &ignored, nullptr); });
    ForEachImportEndSignal([this](int s) { sigaction(s, &previous_[s], nullptr); });
    sigaction(SIGXFSZ, &previous_[SIGXFSZ], nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  static int Came() { return g_end_signal; }
  // Just before the commit: from here on, a signal is held back until the
  // import has ended; true when none came before.
  bool HoldForCommit() {
    sigprocmask(SIG_BLOCK, &set_, nullptr);
    return g_end_signal == 0;
  }

 private:
  sigset_t set_, mask_;
  struct sigaction previous_[NSIG] = {};
};

// The end of an import that a signal ended, with nothing written.
int EndInterrupted(const ModeIo& io) {
  Say(io, "addwords: interrupted: nothing added");
  return 128 + EndSignals::Came();
}

// --- reading ROWS ---

// A line of ROWS longer than this is refused without being held: far above
// a row of a word and a definition (25 + 65 characters, 360 bytes of UTF-8)
// and above the longest rows a flashcard program's export writes (HTML,
// further columns), far below memory.
constexpr size_t kMaxLineBytes = 1 << 20;

// ROWS as read: its text, but in the place of each line longer than
// kMaxLineBytes an empty line, or a lone quote where that line held an odd
// number of them (so that the lines after it read as they would); and the
// numbers of those lines.
struct RowsText {
  std::string text;
  std::vector<int64_t> long_lines;
};

// Takes the bytes of ROWS as they come, one piece after another.
class RowsTaker {
 public:
  explicit RowsTaker(RowsText& rows) : rows_(rows) {}

  void Take(const char* bytes, size_t n) {
    std::string& text = rows_.text;
    size_t i = 0;
    while (i < n) {
      size_t j = i;
      while (j < n && bytes[j] != '\r' && bytes[j] != '\n') ++j;
      if (j > i) after_cr_ = false;
      if (skipping_) {
        for (size_t k = i; k < j; ++k) quotes_ ^= bytes[k] == '"';
      } else if (text.size() - line_start_ + (j - i) > kMaxLineBytes) {
        for (size_t k = line_start_; k < text.size(); ++k) quotes_ ^= text[k] == '"';
        for (size_t k = i; k < j; ++k) quotes_ ^= bytes[k] == '"';
        text.resize(line_start_);
        rows_.long_lines.push_back(line_);
        skipping_ = true;
      } else {
        text.append(bytes + i, j - i);
      }
      i = j;
      if (i == n) break;
      // A line end.
      if (skipping_) {
        if (quotes_) text += '"';
        skipping_ = false;
        quotes_ = false;
      }
      const char c = bytes[i++];
      text += c;
      if (c == '\r' || !after_cr_) ++line_;
      after_cr_ = c == '\r';
      line_start_ = text.size();
    }
  }
  void End() {
    if (skipping_ && quotes_) rows_.text += '"';
  }

 private:
  RowsText& rows_;
  size_t line_start_ = 0;  // where the line being read begins in the text
  int64_t line_ = 1;       // its number
  bool after_cr_ = false;  // the last byte was a CR
  bool skipping_ = false;  // the line is too long: its bytes are let go
  bool quotes_ = false;    // an odd number of quotes in the line let go
};

// Reads ROWS, a file (a FIFO and a terminal too) or standard input for "-",
// to its end, waiting for its bytes as they come. 0, or the errno of the
// failure: EINTR when a signal ended the import.
int ReadRows(const std::string& name, const ModeIo& io, RowsText& rows) {
  int fd = io.in;
  if (name != "-") {
    const std::filesystem::path path = std::filesystem::path(io.dir) / name;
    for (;;) {
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a FIFO waits for its writer
      if (fd >= 0) break;
      if (errno != EINTR || EndSignals::Came() != 0) return errno;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      return err;
    }
  }
  RowsTaker taker(rows);
  char buffer[64 * 1024];
  int err = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR && EndSignals::Came() == 0) continue;
    if (n <= 0) {
      err = n == 0 ? 0 : errno;
      break;
    }
    taker.Take(buffer, static_cast<size_t>(n));
  }
  taker.End();
  if (fd != io.in) close(fd);
  return err;
}

std::string CodePointName(int32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

// Text in double quotes. (Appended piece by piece: "\"" + std::string&&
// makes GCC 12 at -O3 warn of an overlapping copy that cannot happen.)
std::string InQuotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// A word of the PC as a refusal quotes it: in UTF-8, without its padding.
// A word in quotes, in UTF-8: a code page 437 list's by the row writer's
// form, a UTF-8 list's as it is (`utf8`).
std::string Quoted(std::string_view word, bool utf8) {
  std::string scratch;
  if (utf8) return InQuotes(unicode::Valid(entry::Unpadded(word)));
  return InQuotes(Utf8Of(entry::Unpadded(word), scratch));
}

// A character of the PC as a refusal names it: its glyph in quotes, or its
// code point where it is a control character.
std::string CharacterName(uint8_t pc) {
  if (pc < 0x20) return CodePointName(pc);
  return InQuotes(Cp437ToUtf8(pc));
}

// Why a row is refused, as its line on standard error says it; `word` is
// the row's word as the PC holds it.
std::string RefusalText(const entry::RowCheck& check, std::string_view word, bool utf8) {
  using entry::Refusal;
  switch (check.Why) {
    case Refusal::EmptyWord:
      return "the word is empty";
    case Refusal::CannotHold: {
      const char* field = check.In == entry::Field::Word ? "word" : "definition";
      return std::string("the ") + field + " holds " + CharacterName(check.Character) +
             ", which a " + field + " cannot hold";
    }
    case Refusal::NotTaken: {
      const char* field = check.In == entry::Field::Word ? "word" : "definition";
      return std::string("the ") + field + " holds " +
             CodePointName(static_cast<int32_t>(check.At)) + ", which the editors do not take";
    }
    case Refusal::WordTooLong:
      return "the word is longer than " + std::to_string(entry::WordWidth) + " characters";
    case Refusal::DefinitionTooLong:
      return "the definition is longer than " + std::to_string(entry::DefinitionWidth) +
             " characters";
    case Refusal::InList:
      return Quoted(word, utf8) + " is already in the list at line " + std::to_string(check.At);
    case Refusal::EarlierRow:
      return "already at line " + std::to_string(check.At) + " of the import";
    case Refusal::None:
      break;
  }
  return {};
}

// A field of a row as the PC holds it, every space kept; the reason for a
// refusal when a character has no PC form.
std::optional<std::string> PcField(const std::string& utf8, std::string& why) {
  PcText pc = Utf8ToPc(utf8);
  if (!pc.ok) {
    why = pc.missing < 0 ? "not UTF-8" : "no PC form for " + CodePointName(pc.missing);
    return std::nullopt;
  }
  return std::move(pc.bytes);
}

// Why a row's fields could not be told apart, or empty.
std::string_view FaultText(RowFault fault) {
  switch (fault) {
    case RowFault::kLineEnd:
      return "a line end in a field";
    case RowFault::kTextAfterQuote:
      return "text after a closing quote";
    case RowFault::kUnterminated:
      return "a quoted field without its closing quote";
    case RowFault::kNone:
      break;
  }
  return {};
}

// The same for a UTF-8 list: the field as it is, once it is UTF-8.
std::optional<std::string> Utf8Field(const std::string& utf8, std::string& why) {
  if (unicode::Valid(utf8) != utf8) {
    why = "not UTF-8";
    return std::nullopt;
  }
  return utf8;
}

bool EndsWithCsv(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".csv";
}

// --convert=utf-8: the list turned into UTF-8 in one locked rewrite, when
// its bytes say code page 437.
int Convert(const CommandLine& command, const ModeIo& io) {
  // Its own bytes say what it is: neither the variable nor an option.
  entry::ListFile file(command.file.value_or(entry::DefaultListName), unicode::EncodingRequest{});
  if (const int status = LoadList(io, file)) return status;
  const std::string name = "addwords: " + file.Name() + ": ";
  if (!file.List().EncodingSettled()) {
    Say(io, name +
                "ASCII alone, the same bytes in both encodings: nothing to convert "
                "(ADDWORDS_ENCODING=utf-8 or --encoding=utf-8 reads it as UTF-8)");
    return 0;
  }
  bool converted = false;
  if (file.List().Encoding() == unicode::Encoding::kCp437) {
    if (const std::optional<entry::ListFailure> failed = file.ConvertToUtf8(converted)) {
      Say(io, name + "cannot convert: " + Reason(failed->Code));
      return failed->Code;
    }
  }
  if (!converted) {
    Say(io, name + "already UTF-8");
    return 1;
  }
  Say(io, name + "converted to UTF-8");
  return 0;
}

int Import(const CommandLine& command, const ModeIo& io) {
  EndSignals signals;
  const std::string& input = command.operand;
  RowsText read;
  if (const int err = ReadRows(input, io, read)) {
    if (EndSignals::Came() != 0) return EndInterrupted(io);
    Say(io, "addwords: " + input + ": " + std::strerror(err));
    return kNotReadable;
  }
  if (EndSignals::Came() != 0) return EndInterrupted(io);
  entry::ListFile file = ListOf(command, io);
  if (const int status = LoadList(io, file)) return status;
  const auto field = IsUtf8(file) ? Utf8Field : PcField;
  if (EndSignals::Came() != 0) return EndInterrupted(io);
  const TableFormat format = command.format.value_or(
      input != "-" && EndsWithCsv(input) ? TableFormat::kCsv : TableFormat::kTsv);
  TableReader rows(read.text, format, command.separator);
  if (const auto& bad = rows.header_error()) {
    Say(io, "addwords: " + input + ":" + std::to_string(bad->line) + ": the separator '" +
                bad->value + "' is not read (tab, comma, semicolon or pipe)");
    return kDataError;
  }
  entry::ImportBatch batch(file.List());
  TableRow row;
  if (command.header) rows.Next(row);  // the names of the columns
  int64_t refused = 0;
  const auto refuse = [&](int64_t line, std::string_view why) {
    Say(io, "addwords: " + input + ":" + std::to_string(line) + ": " + std::string(why));
    ++refused;
  };
  size_t long_lines = 0;  // those refused so far, in line order with the rows
  const auto refuse_long_lines = [&](int64_t before) {
    for (; long_lines < read.long_lines.size() && read.long_lines[long_lines] <= before;
         ++long_lines) {
      refuse(read.long_lines[long_lines],
             "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
  };
  while (rows.Next(row)) {
    if (EndSignals::Came() != 0) return EndInterrupted(io);
    refuse_long_lines(row.line);
    if (row.fault != RowFault::kNone) {
      refuse(row.line, FaultText(row.fault));
      continue;
    }
    std::string why;
    const std::optional<std::string> word = field(row.word, why);
    const std::optional<std::string> definition = word ? field(row.definition, why) : std::nullopt;
    if (!definition) {
      refuse(row.line, why);
      continue;
    }
    // A word's trailing spaces are its padding.
    const entry::RowCheck check = batch.Add(entry::Unpadded(*word), *definition, row.line);
    if (check.Why != entry::Refusal::None)
      refuse(row.line, RefusalText(check, *word, IsUtf8(file)));
  }
  refuse_long_lines(INT64_MAX);
  const int64_t accepted = batch.Accepted();
  if (rows.guessed_separator()) {
    Say(io, "addwords: " + input + ": read with ';' as the separator, as its first line has it");
  }
  if (command.dry_run) {
    Say(io, "addwords: " + std::to_string(accepted) + " to add, " + std::to_string(refused) +
                " refused (a dry run: nothing written)");
    return refused > 0 ? 1 : 0;
  }
  std::vector<entry::SetAside> aside;
  const std::optional<entry::ListFailure> failed = batch.Save(
      file, [&] { return signals.HoldForCommit(); }, aside);
  if (EndSignals::Came() != 0 && failed) return EndInterrupted(io);
  if (failed) {
    Say(io, "addwords: " + file.Name() + ": cannot save: " + Reason(failed->Code));
    Say(io, "addwords: 0 added, " + std::to_string(refused) +
                " refused (the save failed: nothing written)");
    return failed->Code;
  }
  // Rows whose words another program saved while this import ran.
  for (const entry::SetAside& a : aside) {
    refuse(batch.AcceptedNumber(a.K), Quoted(batch.AcceptedWord(a.K), IsUtf8(file)) +
                                          " is already in the list at line " +
                                          std::to_string(a.Line));
  }
  const int64_t added = accepted - static_cast<int64_t>(aside.size());
  Say(io, "addwords: " + std::to_string(added) + " added, " + std::to_string(refused) + " refused");
  return refused > 0 ? 1 : 0;
}

}  // namespace

int RunListMode(const CommandLine& command, const ModeIo& io) {
  std::optional<LocaleCharset> local;
  if (io.codeset != "UTF-8") local = CharsetFor(io.codeset);
  ModeHost host(io.err);
  pc::MachineConfig config;
  config.current_dir = io.dir;
  config.lock_waits_shared = true;
  pc::Machine machine(host, config);
  pc::ScopedMachine current(machine);
  if (io.file_faults) machine.set_file_fault_hook(io.file_faults);
  try {
    switch (command.action) {
      case CommandLine::kFind:
      case CommandLine::kSearch:
        return Lookup(command, io, local ? &*local : nullptr);
      case CommandLine::kExport:
        return Export(command, io);
      case CommandLine::kImport:
        return Import(command, io);
      case CommandLine::kConvert:
        return Convert(command, io);
      default:
        return 2;
    }
  } catch (const std::bad_alloc&) {
    // Never a status that says some rows were refused: nothing was written.
    SayOutOfMemory(io);
    return pc::HeapOverflow;
  }
}

}  // namespace host::modes
