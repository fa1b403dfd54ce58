#include "pc/machine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {
namespace {

// The BIOS keyboard buffer holds 15 keystrokes.
constexpr size_t TypeAheadSize = 15;

uint64_t g_machines = 0;

// The holders' chunks: the first of a size, and the most any one grows to:
// a huge page of the processor. Once a size's chunks hold HugeAfterBytes,
// each next one is put on a huge page, so that a long list's holders cost one
// page fault per 2 MiB instead of one per 4 KiB; before that, the part of a
// last huge page that no block uses yet (resident all the same) would be a
// large share of what the size holds.
constexpr size_t FirstChunkBytes = 4 * 1024;
constexpr size_t LastChunkBytes = 2 * 1024 * 1024;
constexpr size_t HugePageBytes = 2 * 1024 * 1024;
constexpr size_t HugeAfterBytes = 8 * 1024 * 1024;

// Plain chunks come from plain operator new; only a stricter alignment asks
// for the aligned form.
constexpr size_t PlainAlign = alignof(std::max_align_t);

}  // namespace

Machine* g_current_machine = nullptr;

Machine::Machine(Host& host, MachineConfig config)
    : host_(host), config_(std::move(config)), impl_(std::make_unique<Impl>()) {
  impl_->id = ++g_machines;
  SetVideoMode(*this, config_.initial_mode);
}

Machine::~Machine() {
  // DOS closes a program's files when it ends, whichever way it ends. A
  // replacement that was never put in place goes.
  for (const auto& [handle, fd] : impl_->files) ::close(fd);
  for (const auto& [handle, r] : impl_->replacements) ::unlink(r.path.c_str());
}

bool Machine::TypeKey(Keystroke k) {
  if (impl_->typeahead.size() >= TypeAheadSize) return false;
  impl_->typeahead.push_back(k);
  return true;
}

void Machine::SignalBreak() {
  impl_->break_pending = true;
}

size_t Machine::TypeAheadCount() const {
  return impl_->typeahead.size();
}
bool Machine::BreakPending() const {
  return impl_->break_pending;
}
uint8_t Machine::video_mode() const {
  return impl_->video_mode;
}
const uint8_t* Machine::screen() const {
  return impl_->video_mode == 7 ? impl_->mono.data() : impl_->color.data();
}
const char32_t* Machine::screen_codes() const {
  return impl_->video_mode == 7 ? impl_->mono_codes.data() : impl_->color_codes.data();
}
uint8_t Machine::cursor_col() const {
  return impl_->cursor_col;
}
uint8_t Machine::cursor_row() const {
  return impl_->cursor_row;
}
uint8_t Machine::cursor_start() const {
  return impl_->cursor_start;
}
uint8_t Machine::cursor_end() const {
  return impl_->cursor_end;
}
uint64_t Machine::video_generation() const {
  return impl_->video_generation;
}
const std::vector<Tone>& Machine::tones() const {
  return impl_->tones;
}
const VideoCounters& Machine::counters() const {
  return impl_->counters;
}
void Machine::ResetCounters() {
  impl_->counters = {};
}
void Machine::set_bus_trace(std::vector<BusEvent>* trace) {
  impl_->bus_trace = trace;
}
void Machine::set_file_fault_hook(FileFaultHook hook) {
  impl_->file_fault = std::move(hook);
}
void Machine::set_file_slow_hook(FileSlowHook hook) {
  impl_->file_slow = std::move(hook);
}
void Machine::set_alloc_fault_hook(AllocFaultHook hook) {
  impl_->alloc_fault = std::move(hook);
}

void NoMachine() {
  std::fputs("pc: no machine is installed\n", stderr);
  std::abort();
}

Machine& Current() {
  return CurrentMachine();
}

ScopedMachine::ScopedMachine(Machine& m) : previous_(g_current_machine) {
  g_current_machine = &m;
}
ScopedMachine::~ScopedMachine() {
  g_current_machine = previous_;
}

void RefuseLine() {
  Current().host().LineRefused();
}

void Halt(int exit_code, EndKind kind) {
  throw ProgramEnd{exit_code, kind};
}

void HaltNotOpened(std::string_view file, uint16_t dos_error) {
  throw ProgramEnd{0, EndKind::kNotOpened, std::string(file), dos_error,
                   std::string(dos::OpenErrorText(dos_error))};
}

void ReportRunError(uint16_t code, uint32_t location) {
  char line[48];
  const int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n",
                              static_cast<unsigned>(code), static_cast<unsigned>(location >> 16),
                              static_cast<unsigned>(location & 0xFFFF));
  StdOut(std::string_view(line, static_cast<size_t>(n)));
}

void RunError(uint16_t code, uint32_t location) {
  ReportRunError(code, location);
  Halt(code, EndKind::kRunError);
}

void StdOut(std::string_view bytes) {
  Current().host().StdOut(bytes);
}
void StdErr(std::string_view bytes) {
  Current().host().StdErr(bytes);
}

void* UnitVarsFor(const void* key, size_t bytes, void (*make)(void*)) {
  Machine::Impl& m = CurrentMachine().impl();
  for (size_t i = 0; i < m.units_count; ++i) {
    if (m.units[i].key == key) return m.unit_data.data() + m.units[i].offset;
  }
  const size_t offset =
      (m.unit_data_used + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (m.units_count == m.units.size() ||
      bytes > m.unit_data.size() - std::min(offset, m.unit_data.size())) {
    std::fputs("pc: the units' variables do not fit the data segment\n", stderr);
    std::abort();
  }
  m.units[m.units_count++] = {key, offset};
  m.unit_data_used = offset + bytes;
  void* vars = m.unit_data.data() + offset;
  make(vars);
  return vars;
}

void* GetMem(size_t bytes, size_t align) {
  Machine& m = CurrentMachine();
  if (const AllocFaultHook& fault = m.impl().alloc_fault; fault && fault(bytes)) return nullptr;
  return m.impl().arena.Allocate(bytes, align);
}

void* BlockArena::Allocate(size_t bytes, size_t align) {
  if (align == 0 || (align & (align - 1)) != 0 || bytes > SIZE_MAX - align) return nullptr;
  // Every block has an address of its own, even one of no bytes.
  const size_t stride = (std::max<size_t>(bytes, 1) + align - 1) & ~(align - 1);
  for (Run& run : runs_) {
    if (run.stride != stride || run.align != align) continue;
    if (static_cast<size_t>(run.end - run.next) < stride) break;
    void* block = run.next;
    run.next += stride;
    return block;
  }
  return AllocateInNewChunk(stride, align);
}

void* BlockArena::AllocateInNewChunk(size_t stride, size_t align) {
  Run* run = nullptr;
  for (Run& r : runs_) {
    if (r.stride == stride && r.align == align) run = &r;
  }
  if (run == nullptr) {
    try {
      run = &runs_.emplace_back(Run{stride, align});
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  if (!Grow(*run)) return nullptr;
  void* block = run->next;
  run->next += stride;
  return block;
}

// Gives the run a new chunk: twice its last one, up to LastChunkBytes, and
// always a whole number of blocks.
bool BlockArena::Grow(Run& run) {
  const size_t want =
      run.chunk_bytes == 0 ? FirstChunkBytes : std::min(run.chunk_bytes * 2, LastChunkBytes);
  const size_t bytes = std::max<size_t>(want / run.stride, 1) * run.stride;
  // Room for the chunk's pointer first, so that nothing can fail once the
  // chunk is there; room grows geometrically.
  try {
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool huge = want == HugePageBytes && run.run_bytes >= HugeAfterBytes;
  const size_t align = huge ? HugePageBytes : std::max(run.align, PlainAlign);
  void* memory = align == PlainAlign
                     ? ::operator new(bytes, std::nothrow)
                     : ::operator new (bytes, std::align_val_t{align}, std::nothrow);
  if (memory == nullptr) return false;
  if (huge) ::madvise(memory, bytes, MADV_HUGEPAGE);  // a wish: no failure
  chunks_.emplace_back(static_cast<std::byte*>(memory), FreeChunk{align});
  run.next = static_cast<std::byte*>(memory);
  run.end = run.next + bytes;
  run.chunk_bytes = bytes;
  run.run_bytes += bytes;
  return true;
}

void BlockArena::FreeChunk::operator()(std::byte* chunk) const {
  if (align == PlainAlign) {
    ::operator delete(chunk);
  } else {
    ::operator delete (chunk, std::align_val_t{align});
  }
}

void Record(std::vector<BusEvent>& trace, BusEvent e) {
  trace.push_back(e);
}

}  // namespace pc
