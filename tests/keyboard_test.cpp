// The keyboard service and the run-time services the driver reads.
#include <gtest/gtest.h>

#include "launcher/key_script.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "tests/support.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
};

TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndDropsTheSixteenth) {
  for (int i = 0; i < key_buffer_capacity; ++i) {
    EXPECT_TRUE(key_push(static_cast<uint8_t>('a' + i), 0)) << i;
  }
  EXPECT_FALSE(key_push('z', 0));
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
  key_push('k', 0);
  EXPECT_NE(bioskey(1), 0);
  EXPECT_EQ(getch(), 72) << "the held code comes first";
  EXPECT_EQ(getch(), 'k');
}

TEST_F(KeyboardTest, BioskeyLeavesTheKeyWaiting) {
  key_push('x', 45);
  EXPECT_NE(bioskey(1), 0);
  EXPECT_NE(bioskey(1), 0);
  EXPECT_EQ(bioskey(0), 45 * 256 + 'x');
  EXPECT_EQ(bioskey(1), 0);
}

TEST(RuntimeTest, RandFollowsThePcSequence) {
  runtime::rand_reset();
  // state = state * 22695477 + 1 from 1; the result is bits 16..30.
  uint32_t state = 1;
  for (int i = 0; i < 1000; ++i) {
    state = state * 22695477u + 1u;
    ASSERT_EQ(runtime::rand(), static_cast<int>((state >> 16) & 0x7FFF)) << i;
  }
  runtime::rand_reset();
  EXPECT_EQ(runtime::rand(), 346);  // (22695478 >> 16) & 0x7FFF
  EXPECT_EQ(runtime::rand(), 130);
  EXPECT_EQ(runtime::rand(), 10982);
  EXPECT_EQ(runtime::rand() % 99, 1) << "the fourth frame of every run switches to x";
}

TEST(KeyScriptTest, ParsesCharactersNamesAndCodes) {
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(
      parse_key_script("1:A 1:a\t2:ESC\n3:#255 3:#0 4:UP 5:F12 6:: 7:# 8:CTRL-C", events, error))
      << error;
  struct Want {
    int64_t frame;
    int code, scan;
  } want[] = {{1, 65, 0}, {1, 97, 0},  {2, 27, 0},  {3, 255, 0}, {3, 0, 0},
              {4, 0, 72}, {5, 0, 134}, {6, ':', 0}, {7, '#', 0}, {8, 3, 0}};
  ASSERT_EQ(events.size(), std::size(want));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].frame, want[i].frame) << i;
    EXPECT_EQ(events[i].code, want[i].code) << i;
    EXPECT_EQ(events[i].scan, want[i].scan) << i;
  }
}

TEST(KeyScriptTest, RefusesMalformedEventsNamingThem) {
  const char* bad[] = {"x",
                       "1:",
                       ":a",
                       "0:a",
                       "-1:a",
                       "1:ab",
                       "1:#256",
                       "1:##",
                       "1:#-1",
                       "1:esc",
                       "a:b",
                       "1:#1x",
                       "99999999999999999999:a"};
  for (const char* script : bad) {
    std::vector<KeyEvent> events;
    std::string error;
    std::string text = std::string("1:q ") + script;
    EXPECT_FALSE(parse_key_script(text, events, error)) << script;
    EXPECT_NE(error.find(script), std::string::npos) << error;
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(KeyboardTest, ScriptFeedsEventsByFrameInScriptOrder) {
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(parse_key_script("3:c 1:a 3:d 1:b", events, error));
  KeyScript script(events);
  script.feed(1);
  EXPECT_EQ(key_buffer_count(), 2);
  script.feed(2);
  EXPECT_EQ(key_buffer_count(), 2);
  script.feed(3);
  std::string got;
  while (bioskey(1))
    got += static_cast<char>(getch());
  EXPECT_EQ(got, "abcd");
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(script.take_next());
}

}  // namespace
