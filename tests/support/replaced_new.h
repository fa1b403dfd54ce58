// A replacement of every form of the global operator new and delete, for an
// executable whose tests make allocations fail. replaced_new.cc is compiled
// into that executable as one of its own sources (the linker must take it
// in place of the C++ library's operators, which a library's member would not
// guarantee), and the executable defines RefusesAllocation: an allocation it
// refuses throws std::bad_alloc, or gives nullptr in the nothrow forms, as
// when the address space is used up. Every other allocation is malloc's.
#pragma once

#include <cstddef>

namespace support {

// Whether an allocation of `bytes` fails. Called for every allocation, from
// any thread and from inside the C++ library: it must not allocate.
bool RefusesAllocation(size_t bytes);

}  // namespace support
