#include "pc/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "pc/machine_impl.h"

namespace pc {
namespace {

// The BIOS keyboard buffer holds 15 keystrokes.
constexpr size_t TypeAheadSize = 15;

Machine* g_current = nullptr;
uint64_t g_machines = 0;

}  // namespace

Machine::Machine(Host& host, MachineConfig config)
    : host_(host), config_(std::move(config)), impl_(std::make_unique<Impl>()) {
  impl_->id = ++g_machines;
  SetVideoMode(*this, config_.initial_mode);
}

Machine::~Machine() {
  // DOS closes a program's files when it ends, whichever way it ends.
  for (const auto& [handle, fd] : impl_->files) ::close(fd);
}

bool Machine::TypeKey(Keystroke k) {
  if (typeahead_.size() >= TypeAheadSize) return false;
  typeahead_.push_back(k);
  return true;
}

void Machine::SignalBreak() {
  break_pending_ = true;
}

const uint8_t* Machine::screen() const {
  return video_mode_ == 7 ? impl_->mono.data() : impl_->color.data();
}

Machine* CurrentOrNull() {
  return g_current;
}

Machine& Current() {
  if (g_current == nullptr) {
    std::fputs("pc: no machine is installed\n", stderr);
    std::abort();
  }
  return *g_current;
}

ScopedMachine::ScopedMachine(Machine& m) : previous_(g_current) {
  g_current = &m;
}
ScopedMachine::~ScopedMachine() {
  g_current = previous_;
}

void Halt(int exit_code) {
  throw ProgramEnd{exit_code};
}

void RunError(uint16_t code, uint32_t location) {
  char line[48];
  const int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n",
                              static_cast<unsigned>(code), static_cast<unsigned>(location >> 16),
                              static_cast<unsigned>(location & 0xFFFF));
  StdOut(std::string_view(line, static_cast<size_t>(n)));
  Halt(code);
}

void StdOut(std::string_view bytes) {
  Current().host().StdOut(bytes);
}
void StdErr(std::string_view bytes) {
  Current().host().StdErr(bytes);
}

void* GetMem(size_t bytes) {
  Machine& m = Current();
  if (const AllocFaultHook& fault = MachineAccess::alloc_fault(m); fault && fault(bytes))
    return nullptr;
  // Whole units of the strictest alignment, so a holder may hold any type.
  constexpr size_t unit = sizeof(std::max_align_t);
  const size_t units = bytes == 0 ? 1 : bytes / unit + (bytes % unit != 0);
  std::unique_ptr<std::max_align_t[]> block;
  try {
    block.reset(new (std::nothrow) std::max_align_t[units]);
    if (!block) return nullptr;
    // Room grows geometrically: one entry more each time would make a long
    // list's load quadratic.
    auto& arena = m.impl().arena;
    if (arena.size() == arena.capacity()) arena.reserve(arena.size() * 2 + 64);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  void* p = block.get();
  m.impl().arena.push_back(std::move(block));
  return p;
}

uint8_t* SegmentBytes(Machine& m, uint16_t segment) {
  if (segment == MonoSegment) return m.impl().mono.data();
  if (segment == ColorSegment) return m.impl().color.data();
  return nullptr;
}

uint8_t* ScreenBytes(Machine& m) {
  return SegmentBytes(m, m.video_segment());
}

void Trace(Machine& m, BusEvent e) {
  if (std::vector<BusEvent>* trace = MachineAccess::bus_trace(m)) trace->push_back(e);
}

}  // namespace pc
