// The headless back-end: no picture, no pacing, no platform keys, keys only
// from the launcher's script. The smallest back-end; every end-to-end test
// runs through it.
#pragma once

#include <functional>
#include <utility>

#include "host/core/host_display.h"

class HeadlessDisplay : public HostDisplay {
 public:
  // next_key pushes the next scripted key and returns true, or returns false
  // when none is left; it may be empty.
  explicit HeadlessDisplay(std::function<bool()> next_key) : next_key_(std::move(next_key)) {}
  void present(const uint8_t*) override {}
  void pump() override {}
  // A wait for a key takes the next scripted key, whatever its frame; with
  // none left it gets ENTER, so the closing notice never hangs a run.
  void wait_key() override;
  void pace() override {}

 private:
  std::function<bool()> next_key_;
};
