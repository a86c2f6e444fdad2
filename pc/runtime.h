// The run-time library services that the program takes from its platform, in
// a namespace of their own so that they do not clash with the host's C
// library: the PC's rand, and malloc/free for the one block the program takes.
#pragma once

#include <cstddef>

namespace runtime {

// 0..32767; a 32-bit state starting at 1 becomes state * 22695477 + 1 at each
// call, and the result is its bits 16 to 30. Never seeded by the program.
int rand();
void rand_reset();  // the state back to 1 (pc_reset() calls it)

// nullptr when the block cannot be had. The two are alone in runtime_heap.cpp,
// so that a test binary can link its own pair in their place, one that can be
// made to fail (tests/driver_test.cpp); the program's own never fails on
// purpose.
void* malloc(std::size_t size);
void free(void* block);

}  // namespace runtime
