// A machine on a bare host: keys handed over one per wait, a clock that only
// delays move, and a record of what reached the outside.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::testing {

// Thrown when the program waits for a key the test did not give.
struct NoMoreKeys {};

class FakeHost : public Host {
 public:
  Machine* machine = nullptr;
  std::deque<Keystroke> keys;  // handed over at the program's waits
  bool break_at_wait = false;  // the next wait signals Ctrl+Break instead
  uint64_t now_ms = 0;
  std::vector<bool> looks;  // the idle flag of every empty keyboard look
  std::vector<uint32_t> speaker;
  int beeps = 0;
  int before_blocking = 0;  // calls of BeforeBlocking
  std::string out, err;

  void WaitForKey() override {
    if (break_at_wait) {
      break_at_wait = false;
      machine->SignalBreak();
      return;
    }
    if (keys.empty()) throw NoMoreKeys{};
    machine->TypeKey(keys.front());
    keys.pop_front();
  }
  void KeyboardEmpty(bool idle) override {
    looks.push_back(idle);
    if (idle && !keys.empty()) WaitForKey();
  }
  void Delay(uint32_t ms) override { now_ms += ms; }
  uint64_t NowMs() override { return now_ms; }
  void Speaker(uint32_t freq_hz) override { speaker.push_back(freq_hz); }
  void Beep() override { ++beeps; }
  void StdOut(std::string_view bytes) override { out.append(bytes); }
  void StdErr(std::string_view bytes) override { err.append(bytes); }
  void BeforeBlocking() override { ++before_blocking; }
};

// A fresh machine in `mode`, installed for the test.
class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(uint8_t mode = 3)
      : machine_(host_, MachineConfig{mode, "."}), scope_(machine_) {
    host_.machine = &machine_;
  }

  // The cell (x, y), both from 1, of the screen shown.
  uint8_t CharAt(int x, int y) const { return machine_.screen()[((y - 1) * 80 + x - 1) * 2]; }
  uint8_t AttrAt(int x, int y) const { return machine_.screen()[((y - 1) * 80 + x - 1) * 2 + 1]; }

  FakeHost host_;
  Machine machine_;
  ScopedMachine scope_;
};

}  // namespace pc::testing
