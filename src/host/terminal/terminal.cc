#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "host/charset.h"
#include "host/terminal/crash.h"
#include "host/terminal/raw_mode.h"
#include "host/terminal/signals.h"
#include "pc/console_rules.h"

namespace host::term {

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// Writes all of `bytes` to fd; false when the other end is gone.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {
        fd, POLLOUT, 0
      };
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

uint64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::Open(std::string* why) {
  if (!isatty(kIn) || !isatty(kOut)) {
    *why = "standard input and standard output must be a terminal";
    return nullptr;
  }
  Terminfo info;
  // Only the locale's parts the program uses: its character set and the
  // language of the C library's messages (strerror), each file read once,
  // not the dozen of LC_ALL.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  const char* codeset = nl_langinfo(CODESET);
  info.caps.utf8 = std::strcmp(codeset, "UTF-8") == 0;
  if (!info.caps.utf8) info.caps.codeset = codeset;
  if (!ReadTerminfo(kOut, info, why)) return nullptr;
  // Read once, for what the renderer shows and what the decoder takes.
  const LocaleCharset local = info.caps.utf8 ? LocaleCharset{} : CharsetFor(info.caps.codeset);
  return std::unique_ptr<TerminalHost>(new TerminalHost(std::move(info), local));
}

TerminalHost::TerminalHost(Terminfo info, const LocaleCharset& local)
    : renderer_(info.caps, local), decoder_(info.caps.utf8), bell_(std::move(info.bel)) {
  for (const auto& [bytes, key] : info.key_sequences) decoder_.AddSequence(bytes, key);
  if (!caps().utf8) decoder_.SetHighBytes(local.typed, local.typed_code);
  enter_ = info.keypad_on;
  enter_ += kPasteOn;
  restore_ = info.keypad_off;
  restore_ += kPasteOff;
  if (renderer_.uses_acs()) {
    enter_ += caps().enacs;
    restore_ += caps().rmacs;
  }
  restore_ += caps().sgr0;
  restore_ += caps().cnorm;
  alt_screen_ = !caps().smcup.empty() && !caps().rmcup.empty();
  crash_restore_ = caps().sgr0;
  if (alt_screen_) crash_restore_ += caps().rmcup;
  crash_restore_ += restore_;
  start_ns_ = MonotonicNs();
  // The buffers the run fills are made before it, so that a run short of
  // memory still has room for the keys of one read and for what the program
  // writes on its way out (a report line, at most every pending entry).
  events_.reserve(KeyPacer::kRoom - KeyPacer::kMaxHeld);
  stdout_bytes_.reserve(kStdOutRoom);
  stderr_bytes_.reserve(kStdErrRoom);
}

TerminalHost::~TerminalHost() {
  Finish();
}

uint8_t TerminalHost::initial_mode() const {
  return caps().colors == ColorDepth::kNone ? 7 : 3;
}

bool TerminalHost::Start(pc::Machine& machine) {
  machine_ = &machine;
  if (!SaveTerminalSettings()) return false;
  SetCrashRestore(crash_restore_);
  InstallSignals();

  EnterRawMode();
  started_ = true;
  EnterAltScreen();
  Send(enter_);
  ReadSize();
  return true;
}

void TerminalHost::Finish(pc::EndKind kind) {
  if (!started_ || finished_) return;
  finished_ = true;
  // Every end but QuitProgram's leaves its last picture; the size notice
  // means nothing once the program has ended. What the shell writes next
  // goes below the picture, not into it: after Ctrl+Break's "^C" too, which
  // would otherwise have the prompt on the picture's next row.
  const bool picture = !too_small() && kind != pc::EndKind::kCleared;
  DiscardPasteRest();
  const bool alt = in_alt_;
  in_alt_ = false;
  try {
    std::string out;
    if (alt) {
      // The shell's screen comes back as it was; a last picture is written
      // on it as lines below the shell's, with standard output where the
      // console's cursor stands in it, and the cursor on a fresh line.
      out += caps().sgr0;
      out += caps().rmcup;
      out += picture ? LastPictureLines() : stdout_bytes_;
    } else if (!picture) {
      out += caps().sgr0;
      out += renderer_.ClearScreen();
    } else {
      out += Frame();  // the last picture, the cursor where the console's stands
      out += caps().sgr0;
    }
    if (!alt) {
      out += stdout_bytes_;
      if (picture) out += renderer_.BelowPicture();
    }
    GiveBack(std::move(out));
  } catch (const std::bad_alloc&) {
    // No memory for the last picture (the terminal keeps the one it shows):
    // the rest goes piece by piece, from strings that exist already. A line
    // end stands in for the move below the picture. Off the alternate
    // screen, the picture is the one thing lost.
    Send(caps().sgr0);
    if (alt) {
      Send(caps().rmcup);
    } else if (!picture) {
      Send(renderer_.ClearScreen());
    }
    Send(stdout_bytes_);
    if (picture) Send("\r\n");
    GiveBack({});
  }
  CloseSignalWake();
  // What the run wrote to standard error comes now; a crash from here on
  // adds no note.
  host::term::SetCrashNote(nullptr, nullptr);
  // Standard error before the signals go back: a file-size limit or a
  // closed pipe there makes the write short, and the exit code already says
  // that the run failed, instead of SIGXFSZ or SIGPIPE killing the process
  // halfway through the unsaved entries.
  WriteAll(STDERR_FILENO, stderr_bytes_);
  RestoreSignals();
}

void TerminalHost::DiscardPasteRest() {
  const uint64_t limit_ms = NowMs() + kDiscardLimitMs;
  char buf[KeyPacer::kReadBytes];
  uint64_t last_input_ms = paced_.last_input_ms();
  for (;;) {
    // A bracketed paste goes up to its end marker; anything else as far as
    // it comes without a pause, of which the time since the last input is
    // part: after a pause (no paste, or typing) nothing is waited for.
    const bool in_paste = decoder_.in_paste();
    const uint64_t now = NowMs();
    if (now >= limit_ms) break;
    const uint64_t quiet_ms =
        in_paste ? KeyDecoder::kPasteSilenceMs
                 : KeyPacer::kPasteGapMs - std::min(KeyPacer::kPasteGapMs, now - last_input_ms);
    struct pollfd p {
      kIn, POLLIN, 0
    };
    const int n = poll(&p, 1, static_cast<int>(std::min(quiet_ms, limit_ms - now)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (p.revents & POLLIN) == 0) break;
    const ssize_t r = read(kIn, buf, sizeof buf);
    if (r <= 0) break;
    last_input_ms = NowMs();
    events_.clear();
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(r)), events_);
    if (in_paste && !decoder_.in_paste()) break;
  }
  // What still came past the time limit goes too.
  tcflush(kIn, TCIFLUSH);
}

void TerminalHost::SetCrashNote(CrashNote note, const void* context) {
  host::term::SetCrashNote(note, context);
}

void TerminalHost::TakeSignals() {
  SignalsTaken taken = TakeSignalFlags();
  if (taken.hangup != 0 && !hung_up_) {
    hung_up_ = true;
    hangup_signo_ = taken.hangup;
  }
  if (hung_up_) throw Hangup{hangup_signo_};
  if (taken.stop) {
    Suspend();
    // What came during the stop is taken now: SIGCONT, a new size, a break.
    const SignalsTaken meanwhile = TakeSignalFlags();
    taken.resize |= meanwhile.resize;
    taken.brk |= meanwhile.brk;
    taken.continued = true;  // also where the stop did not happen (an orphaned process group)
  }
  if (taken.continued) {
    // Back from a stop: whoever had the terminal meanwhile may have changed it.
    EnterRawMode();
    EnterAltScreen();
    Send(enter_);
    taken.resize = true;
  }
  if (taken.resize) ReadSize();
  if (taken.brk) {
    paced_.Clear();
    machine_->SignalBreak();
  }
}

void TerminalHost::Suspend() {
  // The terminal goes back as the shell had it: its own screen, or the
  // cursor below the picture.
  std::string out = caps().sgr0;
  if (in_alt_) {
    out += caps().rmcup;
    in_alt_ = false;
    renderer_.Invalidate();
  } else if (too_small()) {
    out += renderer_.ClearScreen();
  } else {
    out += renderer_.BelowPicture();
  }
  GiveBack(std::move(out));
  // Stops as SIGTSTP stops any program, until SIGCONT.
  StopAsTstpDoes();
}

void TerminalHost::ReadSize() {
  struct winsize ws {};
  if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_cols_ = ws.ws_col;
    term_rows_ = ws.ws_row;
  }
  first_row_ = FirstRowShown(term_cols_, term_rows_);
  renderer_.ShowFrom(std::max(first_row_, 0));
  ForgetPicture();
}

void TerminalHost::EnterAltScreen() {
  if (!alt_screen_ || in_alt_) return;
  Send(caps().smcup);
  in_alt_ = true;
  ForgetPicture();
}

std::string TerminalHost::LastPictureLines() {
  std::array<uint8_t, 2 * pc::ScreenCellCount> cells;
  std::copy_n(machine_->screen(), cells.size(), cells.begin());
  std::array<char32_t, pc::ScreenCellCount> codes;
  std::copy_n(machine_->screen_codes(), codes.size(), codes.begin());
  WriteStandardOutput(cells.data(), codes.data(), machine_->cursor_col(), machine_->cursor_row(),
                      stdout_bytes_);
  return renderer_.Lines(cells.data(), codes.data(), machine_->video_mode() == 7);
}

void TerminalHost::ForgetPicture() {
  renderer_.Invalidate();
  notice_shown_ = false;
  repaint_ = true;
}

void TerminalHost::GiveBack(std::string last) {
  if (last.empty()) {
    Send(restore_);  // allocates nothing: also where memory ran out
  } else {
    last += restore_;
    Send(last);
  }
  LeaveRawMode();
}

void TerminalHost::Pump(int timeout_ms) {
  // With as many keys held as may be, the terminal's bytes wait in the
  // terminal until the program has taken some. Meanwhile no time passes for
  // the decoder: what waits unread is no silence of the terminal's.
  const bool reading = !paced_.full();
  const int held_ms = reading ? decoder_.PendingTimeoutMs() : -1;
  if (held_ms >= 0 && (timeout_ms < 0 || held_ms < timeout_ms)) timeout_ms = held_ms;
  struct pollfd fds[2] = {{kIn, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};  // fd -1: not polled
  if (!reading) fds[0].fd = -1;
  const int n = poll(fds, 2, timeout_ms);
  std::vector<KeyEvent>& events = events_;
  events.clear();
  if (!reading) {
    decoder_ms_ = NowMs();
    int waiting = 0;
    if (ioctl(kIn, FIONREAD, &waiting) == 0 && waiting > 0) paced_.InputAt(decoder_ms_);
  } else if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buf[KeyPacer::kReadBytes];
    const ssize_t r = read(kIn, buf, sizeof buf);
    if (r > 0) {
      decoder_ms_ = NowMs();
      paced_.InputAt(decoder_ms_);
      decoder_.Feed(std::string_view(buf, static_cast<size_t>(r)), events);
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone (its window closed, the connection dropped)
      // even if no SIGHUP came: end as for a hangup.
      NoteHangup(SIGHUP);
    }
  } else if (n >= 0 && decoder_.PendingTimeoutMs() >= 0) {
    const uint64_t now = NowMs();
    decoder_.Elapsed(static_cast<uint32_t>(now - decoder_ms_), events);
    decoder_ms_ = now;
  }
  Deliver(events);
  TakeSignals();
}

void TerminalHost::Deliver(const std::vector<KeyEvent>& events) {
  bool refused = false;
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::kKey:
        if (too_small()) {
          // Nothing is acted on that cannot be seen: refused, and not kept.
          refused = true;
        } else if (paced_.Take(e, in_delay_, machine_->TypeAheadCount() == 0)) {
          machine_->TypeKey(e.key);
        }
        break;
      case KeyEvent::kBreak:
        paced_.Clear();
        machine_->SignalBreak();
        break;
      case KeyEvent::kPasteEnd:
        paced_.PasteEnded();
        break;
      case KeyEvent::kRedraw:
        // The terminal may have been reset meanwhile: its modes go again too.
        Send(enter_);
        ForgetPicture();
        break;
    }
  }
  if (refused) Send(bell_);  // one ring for the keys that came together
}

bool TerminalHost::KeyReady() const {
  return machine_->TypeAheadCount() > 0 || machine_->BreakPending();
}

bool TerminalHost::FeedHeld() {
  if (paced_.empty() || machine_->TypeAheadCount() > 0) return false;
  machine_->TypeKey(paced_.Pop());
  return true;
}

void TerminalHost::WaitUntilKeyReady() {
  for (;;) {
    TakeSignals();
    if (KeyReady() || FeedHeld()) return;
    Render();
    Pump(-1);
  }
}

void TerminalHost::WaitForKey() {
  Pump(0);
  WaitUntilKeyReady();
}

void TerminalHost::KeyboardEmpty(bool idle) {
  Pump(0);
  if (KeyReady()) return;
  if (!idle) {
    // A single look (a flush): held keys wait for the read that follows,
    // unless the program was busy and the paste ends here.
    paced_.Flushed();
    Render();
    return;
  }
  // Only a panel waits for any key by looking at the keyboard.
  paced_.WaitsInPanel();
  WaitUntilKeyReady();
}

void TerminalHost::Delay(uint32_t ms) {
  TakeSignals();
  Render();
  const uint64_t deadline = NowMs() + ms;
  in_delay_ = true;
  for (;;) {
    const uint64_t now = NowMs();
    if (now >= deadline) break;
    Pump(static_cast<int>(deadline - now));
    Render();  // only a resize or Ctrl+L changes the picture meanwhile
  }
  in_delay_ = false;
  paced_.Busy();
}

void TerminalHost::LineRefused() {
  paced_.RowRefused();
}

uint64_t TerminalHost::NowMs() {
  return (MonotonicNs() - start_ns_) / 1000000u;
}

void TerminalHost::Speaker(uint32_t freq_hz) {
  std::string out = Frame();
  if (bell_gate_.Speaker(freq_hz)) out += bell_;
  Send(out);
}

void TerminalHost::Beep() {
  std::string out = Frame();
  out += bell_;
  Send(out);
}

void TerminalHost::BeforeBlocking() {
  if (started_ && !finished_) Render();
}

void TerminalHost::StdOut(std::string_view bytes) {
  stdout_bytes_ += bytes;
}
void TerminalHost::StdErr(std::string_view bytes) {
  stderr_bytes_ += bytes;
}

std::string TerminalHost::Frame() {
  if (output_dead_ || machine_ == nullptr) return {};
  if (too_small()) {
    if (notice_shown_) return {};
    notice_shown_ = true;
    return renderer_.SizeNotice(term_cols_, term_rows_);
  }
  if (notice_shown_) ForgetPicture();
  if (!repaint_ && machine_->video_generation() == frame_generation_) return {};
  repaint_ = false;
  frame_generation_ = machine_->video_generation();
  return renderer_.Frame(machine_->screen(), machine_->screen_codes(), machine_->video_mode() == 7,
                         machine_->cursor_col(), machine_->cursor_row(),
                         machine_->cursor_visible());
}

void TerminalHost::Send(std::string_view bytes) {
  if (output_dead_ || bytes.empty()) return;
  if (!WriteAll(kOut, bytes)) output_dead_ = true;
}

}  // namespace host::term
