// The headless back-end.
#include "platform/display_headless.h"

#include "platform/keyboard.h"

// Answers a key wait from script_, a null one counting as used up.
void HeadlessDisplay::wait_key() {
  if (script_ && script_->take_next()) return;
  key_push(13, 28);
}
