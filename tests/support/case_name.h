// Names for the cases of parameterised tests: the case as GoogleTest prints
// it (its PrintTo or operator<<), every run of other characters than ASCII
// letters and digits made one '_'. A test then shows as, say,
// "Rectangles/Windows.AreTaken/Window_1_1_80_25" instead of ".../0", and a
// name never holds a control character or a raw byte dump.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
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

}  // namespace test_support
