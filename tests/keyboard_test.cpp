// The keyboard service and the run-time services the driver reads.
#include <gtest/gtest.h>

#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "tests/support.h"

namespace {

// Checks the keyboard buffer through its push, peek and read calls, and the random numbers against
// a recurrence worked out beside them. The keyboard tests start from reset state, because the
// buffer is shared by the whole process; the random test resets its generator itself.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
};

TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndDropsTheSixteenth) {
  for (int i = 0; i < key_buffer_capacity; ++i) {
    EXPECT_TRUE(key_push(static_cast<uint8_t>('a' + i), 0)) << i;
  }
  EXPECT_FALSE(key_push('z', 0));
  // A literal 15, so a changed key_buffer_capacity fails here although the loops follow it.
  EXPECT_EQ(key_buffer_count(), 15);
  for (int i = 0; i < key_buffer_capacity; ++i)
    EXPECT_EQ(getch(), 'a' + i);
  EXPECT_EQ(bioskey(1), 0);
  // After draining, the ring takes keys again from wherever its head stands.
  EXPECT_TRUE(key_push('q', 0));
  EXPECT_EQ(getch(), 'q');
}

TEST_F(KeyboardTest, ExtendedKeyGivesZeroThenItsScanCodeUnseenByBioskey) {
  key_push_extended(72);  // UP
  ASSERT_NE(bioskey(1), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(bioskey(1), 0) << "the held scan code is not in the buffer";
  // Pushed while the scan code is still held, to show that the held half is delivered ahead of the
  // buffer.
  key_push('k', 0);
  EXPECT_NE(bioskey(1), 0);
  EXPECT_EQ(getch(), 72) << "the held code comes first";
  EXPECT_EQ(getch(), 'k');
}

TEST_F(KeyboardTest, BioskeyLeavesTheKeyWaiting) {
  key_push('x', 45);
  EXPECT_NE(bioskey(1), 0);
  EXPECT_NE(bioskey(1), 0);
  // bioskey(0) removes the key and returns the scan code in the high byte: 45 * 256 + 120 = 11640.
  EXPECT_EQ(bioskey(0), 45 * 256 + 'x');
  EXPECT_EQ(bioskey(1), 0);
}

TEST(RuntimeTest, RandFollowsThePcSequence) {
  runtime::rand_reset();
  // state = state * 22695477 + 1 from 1; the result is bits 16..30.
  uint32_t state = 1;
  for (int i = 0; i < 1000; ++i) {
    // Unsigned, so the product wraps modulo 2^32 as the sequence needs.
    state = state * 22695477u + 1u;
    ASSERT_EQ(runtime::rand(), static_cast<int>((state >> 16) & 0x7FFF)) << i;
  }
  runtime::rand_reset();
  EXPECT_EQ(runtime::rand(), 346);  // (22695478 >> 16) & 0x7FFF
  EXPECT_EQ(runtime::rand(), 130);
  EXPECT_EQ(runtime::rand(), 10982);
  EXPECT_EQ(runtime::rand() % 99, 1) << "the fourth frame of every run switches to x";
}

}  // namespace
