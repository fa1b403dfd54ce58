// Parameterised tests named after their cases: a case type with a `name`
// (letters, digits and '_') names each test after the case it runs, as in
// `Signals/E2eSignal.AppendsPendingEntriesAndEnds/SIGHUP` (ByName); any other
// case is named as GoogleTest prints it, its PrintTo or operator<<, each run of
// characters other than ASCII letters and digits made one '_': then a test
// shows as `Rectangles/Windows.AreTaken/Window_1_1_80_25` instead of `/0`, and
// a name never holds a control character or a raw byte dump (ByPrinting).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

struct ByPrinting {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    const std::string printed = ::testing::PrintToString(info.param);
    std::string name;
    bool gap = false;
    for (const char c : printed) {
      const bool letter_or_digit =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!letter_or_digit) {
        gap = true;
        continue;
      }
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    }
    if (name.empty()) name.append("case_").append(std::to_string(info.index));
    return name;
  }
};

}  // namespace support
