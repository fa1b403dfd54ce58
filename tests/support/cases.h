// Parameterised tests named after their cases, so that a test shows as
// `Signals/E2eSignal.AppendsPendingEntriesAndEnds/SIGHUP` or
// `Rectangles/Windows.AreTaken/Window_1_1_80_25` instead of `/0`, and a name
// never holds a control character or a raw byte dump.
//
// ByName names each test after its case's `name`; ByPrinting after the case
// as GoogleTest prints it (its PrintTo or operator<<). Either text is made a
// valid name by CaseName.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace support {

// `text` as part of a test's name: ASCII letters and digits as they are, a
// byte outside ASCII or a control byte as xHH, and every other run of
// characters as one '_' (none at either end); `otherwise` when nothing is
// left.
inline std::string CaseName(std::string_view text, std::string_view otherwise = "empty") {
  std::string name;
  for (const unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      name += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", c);
      name += hex;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? std::string(otherwise) : name;
}

struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.name);
  }
};

struct ByPrinting {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(::testing::PrintToString(info.param), "case_" + std::to_string(info.index));
  }
};

}  // namespace support
