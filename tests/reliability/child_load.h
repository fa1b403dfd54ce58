// A load of the list file in a child process, so that its peak memory is
// its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "reliability.h"
#include "tests/support/process.h"

namespace reliability {

// A load in a child process, so that its peak memory is its own, and then,
// if asked, the save of one entry: the entries the load gave (their count,
// the first and the last) and how far the peak rose above the child's start.
struct ChildLoad {
  bool ok = false;
  int32_t count = 0;
  Entry first, last;
  long peak_rise_kb = 0;
};

inline ChildLoad LoadInAChild(const std::filesystem::path& dir,
                              const std::optional<Entry>& save = std::nullopt) {
  const support::ChildEnd child = support::InChild([&] {
    rusage start;
    ::getrusage(RUSAGE_SELF, &start);
    std::string report;
    {
      host::Headless h(host::HeadlessOptions{3, dir});
      Entries list;
      const host::RunResult r = h.Run([&] {
        LoadedProgram L;
        list = L.Listed();
        if (!save || !L.Loaded) return;
        L.Pend({*save});
        L.Append();
      });
      rusage end;
      ::getrusage(RUSAGE_SELF, &end);
      if (!r.returned) list.clear();
      report = std::to_string(r.returned) + "\n" + std::to_string(end.ru_maxrss - start.ru_maxrss) +
               "\n" + std::to_string(list.size()) + "\n";
      if (!list.empty()) {
        for (const Entry* e : {&list.front(), &list.back()})
          report += std::to_string(e->Word.size()) + "\n" + e->Word +
                    std::to_string(e->Definition.size()) + "\n" + e->Definition;
      }
    }
    return report;
  });
  ChildLoad load;
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) return load;
  std::istringstream in(child.sent);
  int returned = 0;
  in >> returned >> load.peak_rise_kb >> load.count;
  in.get();
  auto field = [&] {
    size_t size = 0;
    in >> size;
    in.get();
    std::string s(size, '\0');
    in.read(s.data(), static_cast<std::streamsize>(size));
    return s;
  };
  if (load.count > 0) {
    load.first = {field(), ""};
    load.first.Definition = field();
    load.last = {field(), ""};
    load.last.Definition = field();
  }
  load.ok = returned == 1 && static_cast<bool>(in);
  return load;
}

}  // namespace reliability
