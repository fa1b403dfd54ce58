// Failing operator new for the reliability tests: while a FailingNew is in
// scope, every allocation through operator new of at least `min_bytes`
// throws std::bad_alloc (the nothrow forms give nullptr), as when the
// address space is used up. Outside one, operator new is malloc.
#pragma once

#include <cstddef>

namespace reliability {

class FailingNew {
 public:
  explicit FailingNew(size_t min_bytes);
  ~FailingNew();
  FailingNew(const FailingNew&) = delete;
  FailingNew& operator=(const FailingNew&) = delete;

  // Allocations refused so far.
  static size_t refused();
};

}  // namespace reliability
