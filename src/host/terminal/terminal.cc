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

namespace host::term {

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// --- signals ---
// The handlers only set a flag and write a byte to the self-pipe; the host
// acts on the flags at its next wait point. The crash handler is the
// exception: it gives the terminal back itself and writes the crash note,
// with async-signal-safe calls on data prepared in Start.
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_hangup = 0;  // the signal's number
volatile sig_atomic_t g_raw = 0;     // the terminal is in raw mode
int g_wake[2] = {-1, -1};
const char* g_restore = nullptr;
size_t g_restore_len = 0;
struct termios g_saved_termios;
TerminalHost::CrashNote g_crash_note = nullptr;
const void* g_crash_context = nullptr;

// Every signal whose default action ends the process (SIGKILL aside, and
// the real-time signals, added at run time) ends the run as a hangup does:
// the pending entries appended, the terminal given back, 128 + the signal.
// Those that also report a fault of the process itself (kCrashSignals) do
// so when another process sent them; a fault's own gives the terminal back,
// writes the crash note and dies of the signal.
constexpr int kHangupSignals[] = {SIGHUP,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ};
// The dispositions before Start, by signal number, of the signals it changed.
struct sigaction g_previous[NSIG];
bool g_changed[NSIG];

// The disposition `signo` had before Start.
const struct sigaction& Previous(int signo) {
  return g_previous[signo];
}

void SavePrevious(int signo) {
  if (sigaction(signo, nullptr, &g_previous[signo]) == 0) g_changed[signo] = true;
}

// Calls `f` with each signal that ends the run as a hangup does.
template <typename F>
void ForEachHangupSignal(F f) {
  for (int s : kHangupSignals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

void Wake() {
  const int saved = errno;
  if (g_wake[1] >= 0) {
    const ssize_t r = write(g_wake[1], "!", 1);
    (void)r;
  }
  errno = saved;
}

void OnBreak(int) {
  g_break = 1;
  Wake();
}
void OnResize(int) {
  g_resize = 1;
  Wake();
}
void OnContinue(int) {
  g_continued = 1;
  Wake();
}
void OnStop(int) {
  g_stop = 1;
  Wake();
}
void OnHangup(int signo) {
  if (g_hangup == 0) g_hangup = signo;
  Wake();
}
// The terminal's settings as they were before Start; async-signal-safe.
void LeaveRawMode() {
  tcsetattr(kIn, TCSADRAIN, &g_saved_termios);
  g_raw = 0;
}

// Whether a signal came from another process (kill, sigqueue, tkill) and
// not from a fault of this one: the kernel gives a fault's signal a code of
// its own (above 0), and this process's abort(), failed assertion,
// std::terminate, heap check or stack protector sends it to itself.
bool FromOutside(const siginfo_t* info) {
  const int code = info->si_code;
  return (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) && info->si_pid != getpid();
}

void OnCrash(int signo, siginfo_t* info, void*) {
  if (FromOutside(info)) {
    // A signal that whoever started us ignores stays ignored, as for the
    // hangup signals.
    if (Previous(signo).sa_handler != SIG_IGN) OnHangup(signo);
    return;
  }
  if (g_raw) {
    const ssize_t r = write(kOut, g_restore, g_restore_len);
    (void)r;
    LeaveRawMode();
  }
  if (g_crash_note != nullptr) g_crash_note(g_crash_context);
  signal(signo, SIG_DFL);
  raise(signo);
}

void Install(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once (the pipe wakes it anyway)
  sigaction(signo, &sa, nullptr);
}
// The same for a handler that is told who sent the signal.
void Install(int signo, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(signo, &sa, nullptr);
}

// Raw mode as cfmakeraw makes it, from the settings saved in Start: bytes as
// they come, one at a time, no signals from the keyboard (Ctrl+C is read as a
// key), no flow control, no echo, no output processing.
void EnterRawMode() {
  struct termios raw = g_saved_termios;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(kIn, TCSADRAIN, &raw);
  g_raw = 1;
}

void DrainWakePipe() {
  char buf[64];
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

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

// Standard output as the PC's console shows it, written into `cells` (the
// screen, character then attribute) at the cursor (col, row): a CR, a LF
// (scrolling the screen at its bottom row), a backspace, the bell (no glyph),
// every other byte a glyph in its cell's attribute, wrapping at the row's end.
void ShowAtCursor(std::array<uint8_t, 2 * Renderer::kCols * Renderer::kRows>& cells, int col,
                  int row, std::string_view bytes) {
  constexpr int kCols = Renderer::kCols, kRows = Renderer::kRows;
  const auto line_feed = [&] {
    if (++row < kRows) return;
    row = kRows - 1;
    std::copy(cells.begin() + 2 * kCols, cells.end(), cells.begin());
    for (int i = 2 * kCols * (kRows - 1); i < 2 * kCols * kRows; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  };
  for (const char ch : bytes) {
    if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      line_feed();
    } else if (ch == '\b') {
      col = std::max(col - 1, 0);
    } else if (ch != '\a') {
      cells[2 * (row * kCols + col)] = static_cast<uint8_t>(ch);
      if (++col == kCols) {
        col = 0;
        line_feed();
      }
    }
  }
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
  if (!caps().utf8) decoder_.SetHighBytes(local.typed);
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
  if (tcgetattr(kIn, &g_saved_termios) != 0) return false;
  if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  g_break = 0;
  g_resize = 0;
  g_continued = 0;
  g_stop = 0;
  g_hangup = 0;
  g_restore = crash_restore_.data();
  g_restore_len = crash_restore_.size();
  for (int s : kOtherSignals) SavePrevious(s);
  for (int s : kCrashSignals) SavePrevious(s);
  ForEachHangupSignal(SavePrevious);
  Install(SIGINT, OnBreak);
  Install(SIGWINCH, OnResize);
  Install(SIGCONT, OnContinue);
  // A stop stays ignored where whoever started us ignores it.
  if (Previous(SIGTSTP).sa_handler != SIG_IGN) Install(SIGTSTP, OnStop);
  // A signal that whoever started us ignores stays ignored: it would not
  // have ended us.
  ForEachHangupSignal([](int s) {
    if (Previous(s).sa_handler != SIG_IGN) Install(s, OnHangup);
  });
  for (int s : kCrashSignals) Install(s, OnCrash);
  signal(SIGPIPE, SIG_IGN);  // a write to a closed terminal fails instead of killing us
  // A write past the file-size limit (ulimit -f) fails with EFBIG instead of
  // killing us: a save that fails puts the file back and keeps its entries.
  signal(SIGXFSZ, SIG_IGN);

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
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // What the run wrote to standard error comes now; a crash from here on
  // adds no note.
  g_crash_note = nullptr;
  // Standard error before the signals go back: a file-size limit or a
  // closed pipe there makes the write short, and the exit code already says
  // that the run failed, instead of SIGXFSZ or SIGPIPE killing the process
  // halfway through the unsaved entries.
  WriteAll(STDERR_FILENO, stderr_bytes_);
  for (int s = 1; s < NSIG; ++s) {
    if (g_changed[s]) sigaction(s, &g_previous[s], nullptr);
    g_changed[s] = false;
  }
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
  g_crash_note = nullptr;
  g_crash_context = context;
  g_crash_note = note;
}

void TerminalHost::TakeSignals() {
  if (g_wake[0] >= 0) DrainWakePipe();
  if (g_hangup != 0 && !hung_up_) {
    hung_up_ = true;
    hangup_signo_ = g_hangup;
  }
  if (hung_up_) throw Hangup{hangup_signo_};
  if (g_stop) {
    g_stop = 0;
    Suspend();
    g_continued = 1;  // also where the stop did not happen (an orphaned process group)
  }
  if (g_continued) {
    // Back from a stop: whoever had the terminal meanwhile may have changed it.
    g_continued = 0;
    EnterRawMode();
    EnterAltScreen();
    Send(enter_);
    g_resize = 1;
  }
  if (g_resize) {
    g_resize = 0;
    ReadSize();
  }
  if (g_break) {
    g_break = 0;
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
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Install(SIGTSTP, OnStop);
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
  std::array<uint8_t, 2 * Renderer::kCols * Renderer::kRows> cells;
  std::copy_n(machine_->screen(), cells.size(), cells.begin());
  ShowAtCursor(cells, machine_->cursor_col(), machine_->cursor_row(), stdout_bytes_);
  return renderer_.Lines(cells.data(), machine_->video_mode() == 7);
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
  struct pollfd fds[2] = {{kIn, POLLIN, 0}, {g_wake[0], POLLIN, 0}};  // fd -1: not polled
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
      if (g_hangup == 0) g_hangup = SIGHUP;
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
  for (const KeyEvent& event : events) {
    // A character that no key of the PC types comes as a keystroke of no
    // class (neither a character nor a scan code), for which the editors ring
    // the error bell and keep nothing.
    const KeyEvent e = event.kind == KeyEvent::kNoPcForm
                           ? KeyEvent{KeyEvent::kKey, pc::Keystroke{0, 0}, event.pasted}
                           : event;
    switch (e.kind) {
      case KeyEvent::kNoPcForm:
        break;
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
  return renderer_.Frame(machine_->screen(), machine_->video_mode() == 7, machine_->cursor_col(),
                         machine_->cursor_row(), machine_->cursor_visible());
}

void TerminalHost::Send(std::string_view bytes) {
  if (output_dead_ || bytes.empty()) return;
  if (!WriteAll(kOut, bytes)) output_dead_ = true;
}

}  // namespace host::term
