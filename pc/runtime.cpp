// The run-time library services: the PC compiler's rand, and malloc/free with
// a way for tests to make an allocation fail.
#include "pc/runtime.h"

#include <cstdint>
#include <cstdlib>

namespace runtime {

namespace {
uint32_t rand_state = 1;
int failures_due = 0;
}  // namespace

int rand() {
  rand_state = rand_state * 22695477u + 1u;
  return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

void rand_reset() {
  rand_state = 1;
}

void* malloc(std::size_t size) {
  if (failures_due > 0) {
    --failures_due;
    return nullptr;
  }
  return std::malloc(size);
}

void free(void* block) {
  std::free(block);
}

void malloc_fail_next(int n) {
  failures_due = n;
}

}  // namespace runtime
