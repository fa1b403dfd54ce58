// libFuzzer target: any bytes as what a terminal sends, through the key
// decoder (the properties checked: key_decoder_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = fuzz::CheckKeyDecoder(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "key decoder: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
