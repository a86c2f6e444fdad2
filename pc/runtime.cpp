// The run-time library's rand, as the PC's compiler had it.
#include "pc/runtime.h"

#include <cstdint>

namespace runtime {

namespace {
uint32_t rand_state = 1;
}  // namespace

int rand() {
  rand_state = rand_state * 22695477u + 1u;
  return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

void rand_reset() {
  rand_state = 1;
}

}  // namespace runtime
