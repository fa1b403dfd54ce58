/*
 * Runs a routine on a pc::Machine, with a script in place of the keyboard and a counter in place
 * of the clock. Type, TypeAheadAt and Break append steps to script_; during Run, the host calls
 * WaitForKey, KeyboardEmpty and Delay turn those steps into keys and move now_ms_ on. A wait that
 * the script cannot meet throws ScriptExhausted, which unwinds the routine back to Run. Output
 * reaches the RunResult through result_, which is set only while Run is active. The screen readers
 * look at whichever machine is current, so they work after Run as well.
 */
#include "host/headless/headless.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "host/cp437.h"
#include "host/ends.h"
#include "pc/crt.h"
#include "unicode/unicode.h"

namespace host {
namespace {

// Thrown from a keyboard wait that the script cannot satisfy; only Run
// catches it.
struct ScriptExhausted {};

std::filesystem::path MakeTempDir() {
  // mkdtemp writes the folder's real name over the six X's, so the pattern must be a writable
  // string, and it is the result afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "addwords-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  return pattern;
}

bool OnScreen(int x, int y) {
  return x >= 1 && x <= pc::ScreenCols && y >= 1 && y <= pc::ScreenRows;
}

}  // namespace

std::vector<Keystroke> KeysOfText(std::string_view utf8) {
  std::vector<Keystroke> keys;
  for (size_t at = 0; at < utf8.size();) {
    const unicode::Decoded d = unicode::DecodeAt(utf8, at);
    // The length tells a decoding error from a real U+FFFD in the text, which takes three bytes
    // and is accepted.
    if (d.cp == unicode::kReplacement && d.bytes == 1)
      throw std::invalid_argument("not UTF-8 at byte " + std::to_string(at));
    at += d.bytes;
    if (d.cp < 0x80) {
      keys.push_back(Key(static_cast<char>(d.cp)));
      continue;
    }
    for (const Keystroke& k : KeysOfCharacter(d.cp)) keys.push_back(k);
  }
  return keys;
}

Headless::Headless(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.dir.empty()) {
    dir_ = MakeTempDir();
    own_dir_ = true;
  } else {
    dir_ = options_.dir;
  }
  // Gives the screen readers a machine to look at before the first Run, which replaces it.
  machine_ = std::make_unique<pc::Machine>(
      *this, pc::MachineConfig{options_.initial_mode, dir_, options_.lock_wait_ms});
}

Headless::~Headless() {
  machine_.reset();  // closes the files the run left open
  if (own_dir_) {
    // With an error_code remove_all reports a failure instead of throwing, which a destructor must
    // not do. A folder named in the options is left in place.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

Headless& Headless::Type(Keystroke k) {
  script_.push_back({Scripted::kType, k, 0});
  return *this;
}

Headless& Headless::Type(std::string_view text) {
  // This goes by bytes: a character of two UTF-8 bytes becomes two keys here, but one character's
  // keys in TypeText.
  for (char c : text) Type(Key(c));
  return *this;
}

Headless& Headless::TypeText(std::string_view utf8) {
  for (const Keystroke& k : KeysOfText(utf8)) Type(k);
  return *this;
}

Headless& Headless::TypeAheadAt(uint64_t at_ms, Keystroke k) {
  script_.push_back({Scripted::kAhead, k, at_ms});
  return *this;
}

Headless& Headless::Break() {
  script_.push_back({Scripted::kBreak, {}, 0});
  return *this;
}

void Headless::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (dir_ / name).string());
}

std::string Headless::ReadFile(std::string_view name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (dir_ / name).string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

RunResult Headless::Run(const std::function<void()>& routine) {
  RunResult result;
  now_ms_ = 0;
  machine_ = std::make_unique<pc::Machine>(
      *this, pc::MachineConfig{options_.initial_mode, dir_, options_.lock_wait_ms});
  result_ = &result;
  // Whatever the run did not use is dropped, also when it ends by surprise.
  struct EndOfRun {
    // A destructor does this because the routine may throw something that neither catch takes;
    // result_ must not outlive the local it points to, and the next script starts at index 0
    // again.
    Headless& h;
    ~EndOfRun() {
      h.result_ = nullptr;
      h.script_.clear();
      h.next_ = 0;
    }
  } end_of_run{*this};

  pc::ScopedMachine installed(*machine_);
  try {
    pc::crt::Startup();
    routine();
    result.returned = true;
  } catch (const pc::ProgramEnd& end) {
    result.ended = true;
    result.exit_code = end.exit_code;
    result.end_kind = end.kind;
    // As the terminal host ends such a run.
    if (end.kind == pc::EndKind::kNotOpened) {
      // result_ is still set here, so the line lands in stderr_bytes.
      StdErr(NotOpenedLine(end));
      result.exit_code = kNotOpenedStatus;
    }
  } catch (const ScriptExhausted&) {
    result.script_exhausted = true;
  }
  return result;
}

void Headless::DeliverDue() {
  // In the order of their moments; keys due at one moment in script order.
  std::vector<Scripted*> due;
  for (Scripted& s : script_)
    if (s.kind == Scripted::kAhead && !s.delivered && s.at_ms <= now_ms_) due.push_back(&s);
  std::stable_sort(due.begin(), due.end(),
                   [](const Scripted* a, const Scripted* b) { return a->at_ms < b->at_ms; });
  for (Scripted* s : due) {
    // Delivered steps are marked, not erased, because next_ is an index into script_.
    s->delivered = true;
    machine_->TypeKey(s->key);
  }
}

void Headless::WaitForKey() {
  DeliverDue();
  // Keys already waiting, or a pending break, satisfy the wait without using up a step of the
  // script.
  if (machine_->TypeAheadCount() > 0 || machine_->BreakPending()) return;
  while (next_ < script_.size()) {
    Scripted& s = script_[next_++];
    switch (s.kind) {
      case Scripted::kType:
        machine_->TypeKey(s.key);
        return;
      case Scripted::kBreak:
        machine_->SignalBreak();
        return;
      case Scripted::kAhead:
        // Leaves the switch only; the loop goes on to the next step.
        if (s.delivered) break;
        // Nothing else to do until then: the clock moves on to its moment.
        now_ms_ = std::max(now_ms_, s.at_ms);
        // DeliverDue ran on entry, so a step still undelivered lies ahead of the clock, which
        // jumps, say, from 200 to 500. Other keys due by then come along, even those later in the
        // script.
        DeliverDue();
        return;
    }
  }
  throw ScriptExhausted{};
}

void Headless::KeyboardEmpty(bool idle) {
  DeliverDue();
  // A look that is not idle gets only the keys already due. An idle one counts as a wait, so a
  // polling loop takes the next step of the script, or ends the run when there is none.
  if (idle && machine_->TypeAheadCount() == 0 && !machine_->BreakPending()) WaitForKey();
}

void Headless::Delay(uint32_t ms) {
  const uint64_t end = now_ms_ + ms;
  // The clock stops at each key's moment, so that NowMs is right while the key goes in. From 100,
  // a delay of 200 with keys at 150 and 250 stops at both and ends at 300. Each pass marks at
  // least the chosen key as delivered, so the loop ends.
  for (;;) {
    // The next typed-ahead key that falls inside the delay, if any.
    const Scripted* next = nullptr;
    for (const Scripted& s : script_)
      if (s.kind == Scripted::kAhead && !s.delivered && s.at_ms <= end &&
          (next == nullptr || s.at_ms < next->at_ms))
        next = &s;
    if (next == nullptr) break;
    now_ms_ = std::max(now_ms_, next->at_ms);
    DeliverDue();
  }
  now_ms_ = end;
}

void Headless::StdOut(std::string_view bytes) {
  // Outside a run there is no result to add to, and the bytes are dropped.
  if (result_ != nullptr) result_->stdout_bytes.append(bytes);
}

void Headless::StdErr(std::string_view bytes) {
  if (result_ != nullptr) result_->stderr_bytes.append(bytes);
}

std::string Headless::Row(int y) const {
  return Span(y, 1, pc::ScreenCols);
}

std::string Headless::Span(int y, int x1, int x2) const {
  std::string text;
  // Columns are cut to the screen; a row outside it fails OnScreen at once and gives an empty
  // string.
  for (int x = std::max(x1, 1); x <= std::min(x2, pc::ScreenCols) && OnScreen(x, y); ++x) {
    const char32_t code = Code(x, y);
    if (code == 0) {
      text.append(Cp437ToUtf8(Char(x, y)));
    } else if ((code & pc::WideRightHalf) == 0) {
      unicode::AppendUtf8(code, text);
    }
  }
  return text;
}

char32_t Headless::Code(int x, int y) const {
  if (!OnScreen(x, y)) return 0;
  // One entry per cell, row after row: with 80 columns, cell (3, 2) is entry 80 + 2 = 82.
  return machine_->screen_codes()[(y - 1) * pc::ScreenCols + (x - 1)];
}

std::vector<std::string> Headless::Text() const {
  std::vector<std::string> rows;
  for (int y = 1; y <= pc::ScreenRows; ++y) rows.push_back(Row(y));
  return rows;
}

uint8_t Headless::Char(int x, int y) const {
  if (!OnScreen(x, y)) return 0;
  // Video memory has two bytes per cell, the character first: cell (3, 2) has its character at 164
  // and its attribute at 165.
  return machine_->screen()[((y - 1) * pc::ScreenCols + (x - 1)) * 2];
}

uint8_t Headless::Attr(int x, int y) const {
  if (!OnScreen(x, y)) return 0;
  return machine_->screen()[((y - 1) * pc::ScreenCols + (x - 1)) * 2 + 1];
}

std::string Headless::AttrRow(int y) const {
  std::string row;
  if (y < 1 || y > pc::ScreenRows) return row;
  // Two digits and the NUL that snprintf adds; only the digits are appended.
  char hex[3];
  for (int x = 1; x <= pc::ScreenCols; ++x) {
    std::snprintf(hex, sizeof hex, "%02X", Attr(x, y));
    row.append(hex, 2);
  }
  return row;
}

std::string Headless::Picture() const {
  std::ostringstream out;
  const std::string rule = "   +" + std::string(pc::ScreenCols, '-') + "+\n";
  char label[8];
  out << "screen, mode " << int(machine_->video_mode()) << ", cursor at " << CursorX() << ","
      << CursorY() << (CursorVisible() ? "" : " (hidden)") << "\n"
      << rule;
  for (int y = 1; y <= pc::ScreenRows; ++y) {
    // The label is four characters wide, which puts its bar under the plus sign of the rule.
    std::snprintf(label, sizeof label, "%2d |", y);
    out << label << Row(y) << "|\n";
  }
  out << rule << "attributes\n";
  for (int y = 1; y <= pc::ScreenRows; ++y) {
    std::snprintf(label, sizeof label, "%2d |", y);
    out << label << AttrRow(y) << "|\n";
  }
  return out.str();
}

int Headless::CursorX() const {
  // The machine counts columns and rows from 0, the readers here from 1.
  return machine_->cursor_col() + 1;
}
int Headless::CursorY() const {
  return machine_->cursor_row() + 1;
}
bool Headless::CursorVisible() const {
  return machine_->cursor_visible();
}
const std::vector<pc::Tone>& Headless::Tones() const {
  return machine_->tones();
}

std::ostream& operator<<(std::ostream& os, const Headless& h) {
  return os << h.Picture();
}

}  // namespace host
