// Helpers for the tests of the lists and the list file: entries as pairs of
// strings, byte strings shown with their control bytes, routines run on the
// headless host, and the run-time error report's form.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "entry/entry.h"
#include "entry/list_file.h"
#include "entry/program.h"
#include "host/headless/headless.h"
#include "picture.h"

namespace entry::testing {

// Bytes as a C string literal would show them.
inline std::string Shown(std::string_view bytes) {
  std::string s = "\"";
  for (unsigned char c : bytes) {
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

struct Entry {
  std::string Word;
  std::string Definition;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << Shown(e.Word) << ", " << Shown(e.Definition) << "}";
  }
};
using Entries = std::vector<Entry>;

// A main list as it stands.
inline Entries Listed(const MainList& List) {
  Entries list;
  for (int32_t i = 1; i <= List.Count(); ++i)
    list.push_back({std::string(List.Word(i).view()), std::string(List.Definition(i).view())});
  return list;
}

// Fills a pending list as the editors do: each word padded to 25.
inline void SetPending(PendingList& Pending, const Entries& batch) {
  Pending.Clear();
  for (const Entry& e : batch) {
    std::string word = e.Word;
    word.resize(WordWidth, ' ');
    Pending.Add(word, e.Definition);
  }
}

// The program as its start-up leaves it before the main loop: the list of the
// run's folder loaded (the not-found message shown when it cannot be) and
// the pending holders allocated. Made inside a run.
struct LoadedProgram {
  LoadedProgram() : S(P.State()), Loaded(P.LoadList()) {
    if (Loaded) AllocatePending(S.Pending);
  }
  Entries Listed() const { return testing::Listed(S.File.List()); }
  void Pend(const Entries& batch) { SetPending(S.Pending, batch); }
  // A save's writing steps.
  void Append() { S.File.AppendBatch(S.Pending); }

  Program P;
  ProgramState& S;
  const bool Loaded;
};

// Lines of the list file as the program writes them.
inline std::string LinesOf(const Entries& batch) {
  std::string lines;
  for (const Entry& e : batch) lines += ListLine(e.Word, e.Definition);
  return lines;
}

// The batch as the pending list holds it (words of 25 characters).
inline Entries Padded(Entries batch) {
  for (Entry& e : batch) e.Word.resize(WordWidth, ' ');
  return batch;
}

// Loads the file the host's folder holds, in a run of its own.
inline Entries LoadedFrom(host::Headless& h) {
  Entries list;
  const host::RunResult r = h.Run([&] { list = LoadedProgram().Listed(); });
  EXPECT_TRUE(r.returned) << "the load ended the run: " << Shown(r.stdout_bytes);
  return list;
}

// The whole program, with `setup` (if any) run first on the run's machine
// (to set its fault seams).
inline host::RunResult RunProgramWith(host::Headless& h, const std::function<void()>& setup) {
  return h.Run([&] {
    if (setup) setup();
    Program P;
    StartUp(P);
  });
}

// "Runtime error NNN at SSSS:OOOO." CR LF, with NNN the given number and any
// location in capital hexadecimal digits.
inline ::testing::AssertionResult IsRunErrorReport(std::string_view out, int code) {
  char number[4];
  std::snprintf(number, sizeof number, "%03d", code);
  const std::string head = std::string("Runtime error ") + number + " at ";
  bool ok = out.size() == head.size() + 9 + 3 && out.substr(0, head.size()) == head &&
            out.substr(out.size() - 3) == ".\r\n" && out[head.size() + 4] == ':';
  for (size_t i = head.size(); ok && i < head.size() + 9; ++i) {
    const char c = out[i];
    if (i == head.size() + 4) continue;
    ok = std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Shown(out) << " is not the report of error " << number;
}

}  // namespace entry::testing
