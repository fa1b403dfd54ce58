// addwords with a fault of its own: the full screen on the terminal, as the
// program runs it, where the first write of a save (before anything reaches
// the list file) faults as argv[1] says: "segv" writes to a read-only page,
// "ill" executes an invalid instruction, "abort" calls abort().
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/terminal/full_screen.h"
#include "pc/machine.h"

namespace {

[[noreturn]] void Fault(const std::string& how) {
  if (how == "segv") {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
  } else if (how == "ill") {
    __builtin_trap();
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string how = argv[1];
  return host::term::RunFullScreen("vocab.lst", [how](pc::Machine& machine) {
    machine.set_file_fault_hook([how](pc::FileOp op, uint32_t*) -> uint16_t {
      if (op == pc::FileOp::Write) Fault(how);
      return 0;
    });
  });
}
