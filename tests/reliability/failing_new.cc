// The operator new of the reliability tests: large allocations fail while a
// FailingNew is in scope.
#include "failing_new.h"

#include <atomic>

#include "tests/support/replaced_new.h"

namespace reliability {
namespace {

// 0: no allocation fails.
std::atomic<size_t> g_min_bytes{0};
std::atomic<size_t> g_refused{0};

bool Refuses(size_t bytes) {
  const size_t min = g_min_bytes.load(std::memory_order_relaxed);
  if (min == 0 || bytes < min) return false;
  g_refused.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace

FailingNew::FailingNew(size_t min_bytes) {
  g_min_bytes.store(min_bytes);
}
FailingNew::~FailingNew() {
  g_min_bytes.store(0);
}
size_t FailingNew::refused() {
  return g_refused.load();
}

}  // namespace reliability

bool support::RefusesAllocation(size_t bytes) {
  return reliability::Refuses(bytes);
}
