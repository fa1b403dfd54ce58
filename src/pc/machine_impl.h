// The machine's inner state, shared by the pc layer's own files only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc {

// The memory of the program's holders. Blocks of one size and alignment are
// cut one after another from chunks of their own, so that a long list's words
// lie side by side and cost no more than their own bytes; the chunks grow
// from 4 KiB to 2 MiB (on huge pages, where the system has them, once a size
// holds 8 MiB) and all go with the arena.
class BlockArena {
 public:
  // `bytes` aligned to `align` (a power of two), or nullptr when no memory is
  // left or the request makes no sense.
  void* Allocate(size_t bytes, size_t align);

 private:
  struct Run {
    size_t stride;  // the block's size, rounded up to its alignment
    size_t align;
    std::byte* next = nullptr;  // the next free block of the newest chunk
    std::byte* end = nullptr;
    size_t chunk_bytes = 0;  // the newest chunk's size
    size_t run_bytes = 0;    // all its chunks together
  };
  struct FreeChunk {
    size_t align;
    void operator()(std::byte* chunk) const;
  };
  // Allocate when no chunk of the size has room: a new chunk, and the run of
  // the size when it is the first block of that size.
  [[gnu::noinline]] void* AllocateInNewChunk(size_t stride, size_t align);
  bool Grow(Run& run);

  std::vector<Run> runs_;
  std::vector<std::unique_ptr<std::byte, FreeChunk>> chunks_;
};

struct Machine::Impl {
  // Tells machines apart even when one takes the place of another in memory.
  uint64_t id = 0;

  // How long the locks of the run have waited, for lock_waits_shared.
  int64_t lock_waited_ns = 0;

  // The BIOS keyboard: the type-ahead, and a Ctrl+Break not yet acted on.
  std::deque<Keystroke> typeahead;
  bool break_pending = false;

  // The video BIOS: the mode, and the cursor's position (from 0) and shape.
  uint8_t video_mode = 3;
  uint8_t cursor_col = 0, cursor_row = 0;
  uint8_t cursor_start = 6, cursor_end = 7;
  // Bumped by every change of the screen, the cursor or the mode.
  uint64_t video_generation = 0;

  // What tests and hosts watch: the tone log, the access counters, a bus
  // trace while set, and the fault seams.
  std::vector<Tone> tones;
  VideoCounters counters;
  std::vector<BusEvent>* bus_trace = nullptr;
  FileFaultHook file_fault;
  FileSlowHook file_slow;
  AllocFaultHook alloc_fault;

  // Both video segments, whichever mode is in force.
  std::array<uint8_t, VideoBytes> mono{};
  std::array<uint8_t, VideoBytes> color{};
  // The plane of characters beside page 0 of each segment
  // (Machine::screen_codes).
  std::array<char32_t, ScreenCellCount> mono_codes{};
  std::array<char32_t, ScreenCellCount> color_codes{};

  // The display's timing as port 3DAh shows it: one step per read.
  uint32_t display_step = 0;
  bool interrupts_enabled = true;

  // Keyboard looks in a row that found nothing, with nothing else done by the
  // machine in between. Any other operation sets it back to 0.
  uint32_t empty_looks = 0;
  // The scan code of an extended key whose 0 the last ReadKey returned.
  std::optional<uint8_t> held_scan;
  // The keyboard's character set (crt::SetKeyboardUnicode) and the Unicode
  // character of the keystroke the last ReadKey took.
  bool keyboard_unicode = false;
  char32_t last_key_code = 0;

  // The console. The window in screen cells from 0, inclusive.
  uint8_t win_x1 = 0, win_y1 = 0, win_x2 = ScreenCols - 1, win_y2 = ScreenRows - 1;
  uint8_t text_attr = 0x07;
  uint8_t normal_attr = 0x07;
  uint16_t last_mode = 3;

  // The speaker: index into tones of the tone still sounding.
  std::optional<size_t> open_tone;

  // The program's holders; given back only when the machine goes.
  BlockArena arena;
  // The units' variables (UnitVars): their records side by side in a data
  // segment made with the machine, so that no run needs memory for them.
  static constexpr size_t UnitDataBytes = 256;
  static constexpr size_t MaxUnits = 8;
  struct UnitRecord {
    const void* key = nullptr;
    size_t offset = 0;
  };
  alignas(std::max_align_t) std::array<std::byte, UnitDataBytes> unit_data{};
  std::array<UnitRecord, MaxUnits> units{};
  size_t units_count = 0, unit_data_used = 0;

  // Why the last Open refused a file that is not a regular one ("Is a
  // directory"); empty after any other outcome.
  std::string_view open_refusal;

  // Open files: DOS handle -> Linux file descriptor.
  std::map<int, int> files;
  // Of these, the new files made to take another's place: DOS handle -> the
  // new file's path, the path of the file it is to replace, and their folder.
  struct Replacement {
    std::string path, target, folder;
  };
  std::map<int, Replacement> replacements;

  // DOS's disk buffer: a text reader reads the disk through it in large
  // pieces, and takes its 128 bytes at a time from it. Made with the machine,
  // so that a reader never needs memory of its own; one reader at a time has
  // it, and a reader that finds it taken reads the disk 128 bytes at a time.
  static constexpr uint32_t DiskBufferBytes = 64 * 1024;
  std::unique_ptr<uint8_t[]> disk_buffer =
      std::make_unique_for_overwrite<uint8_t[]>(DiskBufferBytes);
  bool disk_buffer_taken = false;
};

// The machine ScopedMachine installed last, or nullptr.
extern Machine* g_current_machine;

// The current machine, or nullptr when none is installed.
inline Machine* CurrentOrNull() {
  return g_current_machine;
}

// Ends the process: the layer was used with no machine installed.
[[noreturn]] void NoMachine();

// Current(), for the layer's own paths that run once per emulated access.
inline Machine& CurrentMachine() {
  Machine* m = g_current_machine;
  if (m == nullptr) [[unlikely]]
    NoMachine();
  return *m;
}

// The machine did something other than look at the keyboard: the program is
// not (only) polling.
inline void NoteActivity(Machine& m) {
  m.impl().empty_looks = 0;
}

// Page bytes of a video segment, or nullptr for any other segment.
inline uint8_t* SegmentBytes(Machine& m, uint16_t segment) {
  if (segment == ColorSegment) return m.impl().color.data();
  if (segment == MonoSegment) return m.impl().mono.data();
  return nullptr;
}
// Page 0 of the current mode's segment.
inline uint8_t* ScreenBytes(Machine& m) {
  return SegmentBytes(m, m.video_segment());
}
// The plane of characters beside page 0 of a video segment, or nullptr for
// any other segment; and the current mode's.
inline char32_t* SegmentCodes(Machine& m, uint16_t segment) {
  if (segment == ColorSegment) return m.impl().color_codes.data();
  if (segment == MonoSegment) return m.impl().mono_codes.data();
  return nullptr;
}
inline char32_t* ScreenCodes(Machine& m) {
  return SegmentCodes(m, m.video_segment());
}
// Something the screen shows changed.
inline void BumpVideo(Machine& m) {
  ++m.impl().video_generation;
}
// Appends a bus event to a trace.
void Record(std::vector<BusEvent>& trace, BusEvent e);
// Records a bus event if a trace is set.
inline void Trace(Machine& m, BusEvent e) {
  if (std::vector<BusEvent>* trace = m.impl().bus_trace) [[unlikely]]
    Record(*trace, e);
}

// Mode set as the video BIOS does it: records the mode, clears page 0 of its
// segment to spaces in 07h (and the plane of characters beside it), homes the
// cursor and gives it the mode's shape.
void SetVideoMode(Machine& m, uint8_t mode);

}  // namespace pc
