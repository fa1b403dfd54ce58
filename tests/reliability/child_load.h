// A load of the list file in a child process, so that its peak memory is
// its own; and sparse files, large without taking room on the disk.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "reliability.h"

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
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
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
    const char* p = report.data();
    size_t left = report.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildLoad load;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return load;
  std::istringstream in(report);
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

// A sparse file: `head`, a hole of zero bytes up to `size`, then `tail`.
inline void WriteSparse(const std::filesystem::path& path, const std::string& head, uint64_t size,
                        const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size)),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

}  // namespace reliability
