// Runs the whole program in the headless host, as the terminal host starts it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "entry/entry.h"
#include "host/headless/headless.h"

namespace entry::testing {

// P stays readable after the run, with the machine of the run.
inline host::RunResult RunProgram(host::Headless& h, Program& P) {
  return h.Run([&] { StartUp(P); });
}

inline host::RunResult RunProgram(host::Headless& h) {
  Program P;
  return RunProgram(h, P);
}

// The program as the terminal host starts it: the list's bytes decide its
// encoding (RunProgram reads it as code page 437).
inline host::RunResult RunOnBytes(host::Headless& h) {
  Program P(DefaultListName, {});
  return RunProgram(h, P);
}

// Whether a row of the screen shows the refusal of a word at `line`.
inline bool ShowsRefusal(const host::Headless& h, int line) {
  const std::string text =
      "Already Present at Line #" + std::to_string(line) + "...Please Try Another!";
  for (int y = 1; y <= 25; ++y)
    if (h.Row(y).find(text) != std::string::npos) return true;
  return false;
}

// Replaces the list by its UTF-8 form, as --convert leaves it (a new file
// renamed over it), at the first wait for a key once the screen shows
// `shown`.
class ConvertedWhen : public host::Headless {
 public:
  ConvertedWhen(std::string shown, std::string utf8)
      : shown_(std::move(shown)), utf8_(std::move(utf8)) {}
  void WaitForKey() override {
    for (int y = 1; y <= 25 && !done_; ++y) {
      if (Row(y).find(shown_) == std::string::npos) continue;
      WriteFile("vocab.new", utf8_);
      std::filesystem::rename(dir() / "vocab.new", dir() / "vocab.lst");
      done_ = true;
    }
    Headless::WaitForKey();
  }

 private:
  std::string shown_, utf8_;
  bool done_ = false;
};

}  // namespace entry::testing
