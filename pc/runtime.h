// The run-time library services that the system takes from its platform, in a
// namespace of their own so that they do not clash with the host's C library:
// the PC's rand, and malloc/free for the one block the system takes.
#pragma once

#include <cstddef>

namespace runtime {

// 0..32767; a 32-bit state starting at 1 becomes state * 22695477 + 1 at each
// call, and the result is its bits 16 to 30. Never seeded by the system.
int rand();
void rand_reset();

void* malloc(std::size_t size);  // nullptr when the block cannot be had
void free(void* block);
// For tests: the next n calls of malloc fail.
void malloc_fail_next(int n);

}  // namespace runtime
