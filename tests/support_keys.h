// The keyboard buffer in tests of the back-ends' keys: what it holds, and a
// fixture that starts and leaves it (and the display contracts) empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/core/host_display.h"
#include "host/core/pc_keys.h"
#include "pc/display.h"
#include "pc/keyboard.h"

// Takes every key from the buffer, oldest first, as bioskey(0) gives them.
inline std::vector<PcKey> drain_buffer() {
  std::vector<PcKey> keys;
  while (key_buffer_count() > 0) {
    int key = bioskey(0);
    keys.push_back(PcKey{static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8)});
  }
  return keys;
}

class KeyBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard_reset();
    display_reset();
    host_display_reset();
  }
  void TearDown() override {
    keyboard_reset();
    display_reset();
    host_display_reset();
  }
};
