// The usage example at the top of host/headless/headless.h, line for line:
// here it is compiled and run, so the header shows code that works.
#include <gtest/gtest.h>

#include <string>

#include "entry/entry.h"
#include "host/headless/headless.h"

namespace {

TEST(HeadlessUsage, TheHeadersExampleRunsAsItSays) {
  host::Headless h;
  h.WriteFile("vocab.lst", "");     // the list the program reads, in the run's folder
  h.Type("cat").Type(host::Enter);  // typed when the program waits for a key
  entry::Program P;
  const host::RunResult r = h.Run([&] { entry::StartUp(P); });
  EXPECT_TRUE(r.script_exhausted);  // it waits for the definition
  EXPECT_EQ(h.Row(2), "Word:  cat" + std::string(70, ' '));
}

}  // namespace
