/*
 * Decides what a failed allocation does by swapping the process's new handler: exit at once after
 * GuardTheStart, free the reserve and throw once after RunBegins, and the plain std::bad_alloc
 * from then on.
 */
#include "host/ends.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

namespace host {

namespace {

// Enough for the exceptions and the report lines of a run's end.
constexpr size_t kReserveBytes = 64 * 1024;
void* g_reserve = nullptr;

[[noreturn]] void NoMemoryToStart() {
  static constexpr char kLine[] = "addwords: out of memory\n";
  // Neither write nor _exit needs heap memory, which has just run out.
  const ssize_t r = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)r;
  _exit(kNoMemoryToStartStatus);
}

void GiveBackTheReserve() {
  std::free(g_reserve);
  g_reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

void GuardTheStart() {
  std::set_new_handler(NoMemoryToStart);
  g_reserve = std::malloc(kReserveBytes);
  if (g_reserve == nullptr) NoMemoryToStart();
}

void RunBegins() {
  std::set_new_handler(g_reserve != nullptr ? GiveBackTheReserve : nullptr);
}

std::string NotOpenedLine(const pc::ProgramEnd& end) {
  return "addwords: " + end.file + ": " + end.reason + "\n";
}

}  // namespace host
