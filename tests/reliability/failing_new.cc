// Replaces every form of the global operator new and delete of the test
// executable, so that a test can make large allocations fail.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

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

void* Allocate(size_t bytes, size_t alignment) {
  if (Refuses(bytes)) return nullptr;
  if (bytes == 0) bytes = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
  void* p = nullptr;
  return ::posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
}

void* AllocateOrThrow(size_t bytes, size_t alignment) {
  void* p = Allocate(bytes, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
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

using reliability::Allocate;
using reliability::AllocateOrThrow;

constexpr size_t kPlain = alignof(std::max_align_t);

void* operator new(size_t n) {
  return AllocateOrThrow(n, kPlain);
}
void* operator new[](size_t n) {
  return AllocateOrThrow(n, kPlain);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, kPlain);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, kPlain);
}
void* operator new(size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, static_cast<size_t>(a));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<size_t>(a));
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
