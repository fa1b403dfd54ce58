// The PC stand-in: one emulated machine per run.
//
// Everything the program reaches as hardware, BIOS or DOS lives in one
// Machine: video memory, the video BIOS state, the colour adapter's status
// port, the interrupt flag, the keyboard's type-ahead, the speaker, the text
// console and the open files. The program calls free functions (pc::PokeW,
// pc::crt::Write, pc::dos::Open, ...) that act on the current machine, just
// as the original called the hardware; a host creates the machine, installs
// it with ScopedMachine and runs the program on it.
//
// The host is the machine's outside world: it supplies keystrokes and time,
// and presents the screen. The program never sees which host runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pc {

// A BIOS keystroke: the character (0 for a key without one) and the scan code.
//
// A host that knows the Unicode character a key typed beyond ASCII says it in
// `code`: `ch` is then its code page 437 byte (scan 0), or the first
// character of its ASCII form (a typographic mark, with that character's
// scan code), or 0 where code page 437 has no form for it (scan 0 too, so
// that a keyboard of code page 437 gives a key of no class). The second and
// later keystrokes of one character's ASCII form ("..." for U+2026) are
// marked `form_tail`: a Unicode keyboard (crt::SetKeyboardUnicode) leaves
// them out and gives the character once.
struct Keystroke {
  uint8_t ch = 0;
  uint8_t scan = 0;
  char32_t code = 0;  // 0: the keystroke is `ch` alone
  bool form_tail = false;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// One tone of the speaker: on at start_ms for length_ms.
struct Tone {
  uint32_t freq_hz = 0;  // the frequency the timer's divisor really gives
  uint16_t divisor = 0;  // 1193181 / requested frequency
  uint64_t start_ms = 0;
  uint64_t length_ms = 0;  // 0 while still sounding
  friend bool operator==(const Tone&, const Tone&) = default;
};

// How a run ended, as the host needs to know to leave the terminal.
enum class EndKind : uint8_t {
  kExit,      // the program ended and left its last picture (DOS's terminate)
  kCleared,   // the program restored its start-up mode and cleared the screen first
  kRunError,  // the run-time error report
  kBreak,     // Ctrl+Break
  // The program could not open a file it needs and ended, leaving its last
  // picture (HaltNotOpened); the host says so and chooses the status.
  kNotOpened,
};

// Thrown to end a run. Nothing in the program catches it; the host does.
struct ProgramEnd {
  int exit_code;
  EndKind kind = EndKind::kExit;
  // kNotOpened: the file, the DOS error number of its open, and why in the
  // words of a C library's errno text (dos::OpenErrorText).
  std::string file = {};
  uint16_t dos_error = 0;
  std::string reason = {};
};

// The machine's outside world. Every call happens on the program's thread,
// at the moments the program waits; a host may throw from any of them to end
// the run (the headless host does when its script is used up).
class Host {
 public:
  virtual ~Host() = default;
  // The program reads the keyboard and the type-ahead is empty (no pending
  // break either). Return once a keystroke has been put into the type-ahead
  // (Machine::TypeKey) or a break signalled (Machine::SignalBreak).
  virtual void WaitForKey() = 0;
  // The program looks at the keyboard without waiting and finds nothing.
  // `idle` is true when the previous eight looks found nothing as well and
  // the machine did nothing else in between: the program is polling, so the
  // host may block until input comes instead of letting the loop spin. A flush
  // that finds nothing looks once, and the program runs at most two flushes
  // back to back, so a flush is not idle and never waits for a key.
  virtual void KeyboardEmpty(bool idle) = 0;
  // A busy-wait delay: `ms` milliseconds pass. Keys typed meanwhile go into
  // the type-ahead.
  virtual void Delay(uint32_t ms) = 0;
  // The machine's millisecond clock.
  virtual uint64_t NowMs() = 0;
  // The speaker was switched on (freq_hz > 0) or off (freq_hz == 0).
  virtual void Speaker(uint32_t freq_hz) { (void)freq_hz; }
  // The video BIOS's beep (a bell written by the console).
  virtual void Beep() {}
  // Bytes for standard output and standard error.
  virtual void StdOut(std::string_view bytes) { (void)bytes; }
  virtual void StdErr(std::string_view bytes) { (void)bytes; }
  // The file layer is about to make a call that may block for as long as the
  // disk takes (a slow or network disk, a lock another program holds): a
  // host that shows the screen brings it up to date first, so that the
  // picture of the moment stands while the machine waits. Called before
  // every such call; a picture that has not changed must cost nothing.
  virtual void BeforeBlocking() {}
  // The program refused the line of keys that the last Enter ended (a word
  // already in the list, RefuseLine). A host that hands out rows of keys it
  // was given in one piece (a paste of a spreadsheet's cells) leaves out the
  // rest of that row and goes on with the next.
  virtual void LineRefused() {}
};

// Operations of the file layer, for the fault seam and the slowness seam.
// Lock is a lock or an unlock; Stat a look at a file's identity and state.
enum class FileOp : uint8_t { Open, Read, Seek, Write, Truncate, Sync, Close, Rename, Lock, Stat };

// Fault seam of the file layer: asked before each operation; a non-zero
// return fails that operation with this DOS error number instead of doing it.
// A write may instead be cut short: set *short_write to the number of bytes
// that go through and return 0.
// InterruptedCall instead interrupts the operation's system call once, as a
// signal arriving before the call does anything would (EINTR); the layer
// tries the call again and never reports the interruption.
using FileFaultHook = std::function<uint16_t(FileOp op, uint32_t* short_write)>;
constexpr uint16_t InterruptedCall = 0xFFFF;
// Slowness seam of the file layer: called just before each system call of
// the file layer that may block (after the host's BeforeBlocking), with the
// operation it serves. A test makes the disk slow by sleeping in it, or holds
// an operation there until it has looked at what the host shows. A text
// reader's reads from the disk buffer make no system call and do not call it.
using FileSlowHook = std::function<void(FileOp op)>;
// Fault seam of the allocator: asked before each allocation; true fails it.
using AllocFaultHook = std::function<bool(size_t bytes)>;

struct MachineConfig {
  // The video mode the machine is in when the run begins (3: 80x25 colour,
  // 7: monochrome).
  uint8_t initial_mode = 3;
  // The folder that DOS calls the current directory.
  std::filesystem::path current_dir = ".";
  // How long a lock of a file waits for other programs to give the file up
  // before it fails with a lock violation (DOS's sharing retries).
  uint32_t lock_wait_ms = 10000;
  // The locks of the whole run wait lock_wait_ms in all, not each of them
  // (a mode beside the full screen: its load and its save share the wait).
  bool lock_waits_shared = false;
};

// Counters of the direct video memory accesses, for the snow test.
struct VideoCounters {
  uint64_t accesses = 0;        // PeekW/PokeW/PeekB/PokeB on the current mode's segment
  uint64_t snow = 0;            // of these, on the colour adapter, made while the display
                                // was active or interrupts were enabled
  uint64_t port_reads = 0;      // reads of port 3DAh
  uint64_t interrupts_off = 0;  // times maskable interrupts were disabled
};

// One event on the emulated bus, for tests that check the order of accesses.
struct BusEvent {
  enum Kind : uint8_t { PortRead, InterruptsOff, InterruptsOn, MemRead, MemWrite } kind;
  uint16_t segment = 0;  // MemRead, MemWrite
  uint16_t offset = 0;   // MemRead, MemWrite; the port for PortRead
  uint16_t value = 0;    // the value read or written
  friend bool operator==(const BusEvent&, const BusEvent&) = default;
};

constexpr uint16_t MonoSegment = 0xB000;
constexpr uint16_t ColorSegment = 0xB800;
constexpr int ScreenCols = 80;
constexpr int ScreenRows = 25;
constexpr size_t VideoBytes = 0x4000;  // each segment's emulated size; page 0 is the first 4000
constexpr int ScreenCellCount = ScreenCols * ScreenRows;
// In the screen's plane of characters (Machine::screen_codes): marks the
// right half of a wide character, whose code is in the low bits and whose
// left half is the cell before.
constexpr char32_t WideRightHalf = 0x8000'0000;

// The state of one emulated PC. Hosts read it (video memory, cursor, tone log)
// and feed it (keystrokes, break); the program reaches it only through the
// free functions of this layer.
class Machine {
 public:
  Machine(Host& host, MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return host_; }
  const MachineConfig& config() const { return config_; }

  // --- for hosts ---
  // Puts a keystroke into the BIOS type-ahead (15 keystrokes, as the BIOS
  // holds; a key typed into a full buffer is dropped). Returns false if dropped.
  bool TypeKey(Keystroke k);
  size_t TypeAheadCount() const;
  // Ctrl+Break: acted on at the program's next keyboard read or console write.
  void SignalBreak();
  bool BreakPending() const;

  // The current video mode (the BIOS's, low byte of the console's mode).
  uint8_t video_mode() const;
  uint16_t video_segment() const { return video_mode() == 7 ? MonoSegment : ColorSegment; }
  // Page 0 of the current mode's segment: 2000 cells, character then attribute.
  const uint8_t* screen() const;
  // Beside page 0, one entry for each of its 2000 cells: 0 where the cell
  // shows its byte (code page 437), else the Unicode character it shows
  // (crt::WriteCode), the byte being its code page 437 stand-in; the right
  // half of a wide character holds WideRightHalf | its code.
  const char32_t* screen_codes() const;
  // The BIOS cursor: column and row from 0, its scan lines, and whether shown
  // (start scan line bit 5 clear).
  uint8_t cursor_col() const;
  uint8_t cursor_row() const;
  uint8_t cursor_start() const;
  uint8_t cursor_end() const;
  bool cursor_visible() const { return (cursor_start() & 0x20) == 0; }
  // Bumped by every change of the screen, the cursor or the mode.
  uint64_t video_generation() const;

  const std::vector<Tone>& tones() const;
  const VideoCounters& counters() const;
  void ResetCounters();

  // Records every port read, CLI, STI and direct memory access into *trace
  // while set (nullptr stops it). Console writes are not bus events.
  void set_bus_trace(std::vector<BusEvent>* trace);

  void set_file_fault_hook(FileFaultHook hook);
  void set_file_slow_hook(FileSlowHook hook);
  void set_alloc_fault_hook(AllocFaultHook hook);

  // --- for the pc layer's own implementation ---
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  // Invariant: every emulated state of the machine lives in *impl_, which the
  // pc layer's own files see (machine_impl.h); this header shows hosts only
  // what they read and feed.
  Host& host_;
  MachineConfig config_;
  std::unique_ptr<Impl> impl_;
};

// The machine the free functions act on. Exactly one is current at a time.
Machine& Current();

// Installs a machine as the current one for the scope's lifetime.
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine& m);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine* previous_;
};

// Tells the host that the program refused the line of keys that the last
// Enter ended (Host::LineRefused).
void RefuseLine();

// Ends the run with an exit code. The program's every end comes here.
[[noreturn]] void Halt(int exit_code, EndKind kind = EndKind::kExit);

// Ends the run (exit code 0, as DOS's terminate) because the program could
// not open `file`: `dos_error` is the DOS error number of that open, the
// last one the program made.
[[noreturn]] void HaltNotOpened(std::string_view file, uint16_t dos_error);

// The run-time error report: "Runtime error NNN at SSSS:OOOO." CR LF on
// standard output, then Halt(code). `location` names the point of failure:
// segment in the high 16 bits, offset in the low 16.
[[noreturn]] void RunError(uint16_t code, uint32_t location);
// The report line alone, for a caller that has more to write before it ends
// the program with Halt(code).
void ReportRunError(uint16_t code, uint32_t location);

// Standard output and standard error of the program.
void StdOut(std::string_view bytes);
void StdErr(std::string_view bytes);

// Memory for the program's holders: `bytes` aligned to `align`, a power of
// two. Returns nullptr when no memory is left (the allocator's fault seam
// included); the caller reports 203. Blocks are never given back one by one:
// they live as long as the machine. Blocks of one size and alignment lie one
// after another, in chunks kept for that size alone.
void* GetMem(size_t bytes, size_t align = alignof(std::max_align_t));
// The run-time error number of an allocation that finds no memory.
constexpr uint16_t HeapOverflow = 203;

// The variables of one of the program's units, as a record, where a DOS
// program keeps them: in its data segment, zero when the run begins. They
// live with the current machine, made at their first use in a run and gone
// with the machine, so no run sees what another one left there.
template <class T>
T& UnitVars();

// UnitVars' storage: the record `key` names, of `bytes` bytes, made by
// `make` at its first use on the current machine.
void* UnitVarsFor(const void* key, size_t bytes, void (*make)(void*));

template <class T>
T& UnitVars() {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "a unit's variables are plain values");
  static_assert(alignof(T) <= alignof(std::max_align_t));
  static constexpr char key = 0;  // one address for each record type
  return *static_cast<T*>(UnitVarsFor(&key, sizeof(T), [](void* p) { ::new (p) T{}; }));
}

}  // namespace pc
