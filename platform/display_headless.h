// The headless back-end: no picture, no pacing, keys only from a key script.
// Every end-to-end test runs through it.
#pragma once

#include "platform/display.h"
#include "platform/key_script.h"

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(KeyScript* script) : script_(script) {}
  void present(const uint8_t*) override {}
  void pump() override {}
  // A wait for a key takes the next scripted key, whatever its frame; with
  // none left it gets ENTER, so the closing notice never hangs a run.
  void wait_key() override;
  void pace() override {}

 private:
  KeyScript* script_;
};
