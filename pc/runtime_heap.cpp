// The run-time library's malloc and free: the host's. Alone in this file, with
// nothing else a program needs from it, so that a test binary that defines the
// pair itself never links this one (a library's object file is linked only for
// the symbols still missing).
#include "pc/runtime.h"

#include <cstdlib>

namespace runtime {

void* malloc(std::size_t size) {
  return std::malloc(size);
}

void free(void* block) {
  std::free(block);
}

}  // namespace runtime
