/*
 * Routes the global allocation operators through one function, which asks RefusesAllocation first
 * and then takes memory from the C heap. Throwing forms turn its null into std::bad_alloc; nothrow
 * forms hand the null back. The delete forms all end in free, so blocks from the plain and the
 * aligned path need no telling apart.
 */
#include "tests/support/replaced_new.h"

#include <cstdlib>
#include <new>

namespace {

void* Allocate(size_t bytes, size_t alignment) {
  if (support::RefusesAllocation(bytes)) return nullptr;
  // Comes after the refusal check, which thus sees the 0 as asked. malloc(0) may give null, and
  // AllocateOrThrow would take that for a failure.
  if (bytes == 0) bytes = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
  // Only alignments above that of max_align_t get here, 64 for example, so a power of two also
  // meets posix_memalign's demand for a multiple of sizeof(void*).
  void* p = nullptr;
  return ::posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
}

void* AllocateOrThrow(size_t bytes, size_t alignment) {
  void* p = Allocate(bytes, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

constexpr size_t kPlain = alignof(std::max_align_t);

}  // namespace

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

// free accepts null, so deleting a null pointer does nothing.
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
