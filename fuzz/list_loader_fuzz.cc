// libFuzzer target: any bytes as the list file vocab.lst, loaded, one entry
// saved, loaded again (the input's layout and the check: list_loader_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "list_loader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = fuzz::CheckListLoader(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "list loader: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
