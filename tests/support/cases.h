// Parameterised tests named after their cases: a case type with a `name`
// (letters, digits and '_') names each test after the case it runs, as in
// `Signals/E2eSignal.AppendsPendingEntriesAndEnds/SIGHUP`.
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

}  // namespace support
