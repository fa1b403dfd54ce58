// libFuzzer target: any bytes as a program of console operations, windows
// and writes (the input's layout and the check: console_writer_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_writer_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = fuzz::CheckConsoleWriter(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "console writer: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
