// The headless back-end.
#include "host/headless/display.h"

#include "host/core/pc_keys.h"
#include "pc/keyboard.h"

void HeadlessDisplay::wait_key() {
  // An empty std::function throws when called, hence the first test.
  if (next_key_ && next_key_()) return;
  key_push(13, pc_scan::enter);
}
