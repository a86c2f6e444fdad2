// Saving the keys of a session: the poll each key is stamped with by the
// keyboard service, the saved file (whole or not at all), and headless runs
// whose saved keys replay them exactly.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "launcher/key_script.h"
#include "launcher/save_keys.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "tests/support.h"

namespace {

// A back-end whose pump and wait run what the test says.
class ScriptedDisplay : public Display {
 public:
  std::function<void()> on_pump = [] {};
  std::function<void()> on_wait = [] {};
  void present(const uint8_t*) override {}
  void pump() override { on_pump(); }
  void wait_key() override { on_wait(); }
  void pace() override {}
};

struct Seen {
  uint8_t code;
  int64_t poll;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> seen;

void observe(uint8_t code, uint8_t, int64_t poll) {
  seen.push_back(Seen{code, poll});
}

class KeyStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    seen.clear();
    display_install(&display_);
    keyboard_set_observer(observe);
  }
  void TearDown() override { reset_all_state(); }
  ScriptedDisplay display_;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "'" << static_cast<char>(s.code) << "'@" << s.poll;
}

TEST_F(KeyStampTest, AKeyBelongsToThePollThatFirstSeesIt) {
  key_push('a', 0);  // before any poll: the first one sees it
  display_.on_pump = [] { key_push('b', 0); };
  bioskey(1);  // poll 1 pumps b in: poll 1 sees it
  display_.on_pump = [] {};
  key_push('c', 0);  // between polls (pacing, say): poll 2's
  bioskey(1);
  display_.on_pump = [] { key_push('d', 0); };
  bioskey(1);  // poll 3
  EXPECT_EQ(keyboard_poll_count(), 3);
  std::vector<Seen> want = {{'a', 1}, {'b', 1}, {'c', 2}, {'d', 3}};
  EXPECT_EQ(seen, want);
}

TEST_F(KeyStampTest, KeysThatArriveWhileGetchWaitsBelongToTheNextPoll) {
  bioskey(1);
  bioskey(1);  // two frames polled, nothing typed
  // getch with an empty buffer pumps, then waits: keys from either belong to poll 3.
  display_.on_pump = [] { key_push('p', 0); };
  EXPECT_EQ(getch(), 'p');
  display_.on_pump = [] {};
  display_.on_wait = [] { key_push('w', 0); };
  EXPECT_EQ(getch(), 'w');
  std::vector<Seen> want = {{'p', 3}, {'w', 3}};
  EXPECT_EQ(seen, want);
}

TEST_F(KeyStampTest, ADroppedKeyIsNotReportedAndResetForgetsTheObserver) {
  for (int i = 0; i < key_buffer_capacity; ++i)
    ASSERT_TRUE(key_push(static_cast<uint8_t>('a' + i), 0));
  EXPECT_FALSE(key_push('z', 0));
  ASSERT_EQ(seen.size(), static_cast<size_t>(key_buffer_capacity));
  EXPECT_EQ(seen.back().code, 'a' + key_buffer_capacity - 1);
  bioskey(1);
  keyboard_reset();
  EXPECT_EQ(keyboard_poll_count(), 0);
  key_push('q', 0);
  EXPECT_EQ(seen.size(), static_cast<size_t>(key_buffer_capacity)) << "reported after the reset";
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

class SaveKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    dir_ = temp_dir();
    path_ = dir_ + "/keys.txt";
  }
  void TearDown() override { reset_all_state(); }
  std::string dir_, path_;
};

TEST_F(SaveKeysTest, TheFileAppearsWholeAtTheEndWithTheKeysByFrameAndTheStop) {
  std::string error;
  bioskey(1);  // a poll before the session: frames count from the session's start
  ASSERT_TRUE(save_keys_begin(path_, error)) << error;
  ScriptedDisplay display;
  display_install(&display);
  key_push('o', 0x18);
  bioskey(1);  // frame 1
  display.on_pump = [] {
    key_push(0, 141);  // Ctrl+Up
    key_push('r', 0x13);
  };
  bioskey(1);  // frame 2
  display.on_pump = [] {};
  bioskey(1);       // frame 3
  key_push(27, 1);  // after frame 3: the notice's
  EXPECT_FALSE(access(path_.c_str(), F_OK) == 0) << "the file is there before it is complete";
  ASSERT_TRUE(save_keys_end(3, error)) << error;
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"keys.txt"}) << "a temporary file is left";

  std::string text = read_file(path_);
  EXPECT_EQ(text.front(), '#') << text;
  EXPECT_NE(text.find("\n1:o\n2:#0/141 2:r\n4:ESC\n3:STOP\n"), std::string::npos) << text;
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  ASSERT_TRUE(parse_key_script(text, events, stop, error)) << error;
  EXPECT_EQ(stop, 3);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].frame, 2);
  EXPECT_EQ(events[1].scan, 141);
  // Saving has ended: later keys go nowhere.
  key_push('x', 0);
  EXPECT_EQ(read_file(path_), text);
}

TEST_F(SaveKeysTest, WithoutAFrameOrOnResetNothingIsLeft) {
  std::string error;
  ASSERT_TRUE(save_keys_begin(path_, error)) << error;
  EXPECT_EQ(files_in(dir_).size(), 1u) << "the temporary file is made at once";
  key_push('a', 0);
  EXPECT_TRUE(save_keys_end(0, error)) << error;  // the program never reached a frame
  EXPECT_TRUE(files_in(dir_).empty());

  ASSERT_TRUE(save_keys_begin(path_, error)) << error;
  key_push('a', 0);
  reset_all_state();
  EXPECT_TRUE(files_in(dir_).empty());
}

TEST_F(SaveKeysTest, APathThatCannotBeWrittenIsRefusedAtTheStart) {
  std::string error;
  const std::string bad[] = {dir_ + "/missing/keys.txt", dir_};
  for (const std::string& path : bad) {
    error.clear();
    EXPECT_FALSE(save_keys_begin(path, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_TRUE(files_in(dir_).empty());
}

TEST_F(SaveKeysTest, AFailedRenameIsReportedAndLeavesNothing) {
  std::string sub = dir_ + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string error;
  ASSERT_TRUE(save_keys_begin(sub + "/keys.txt", error)) << error;
  key_push('a', 0);
  // The folder goes away during the run.
  for (const std::string& name : files_in(sub))
    ASSERT_EQ(unlink((sub + "/" + name).c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  EXPECT_FALSE(save_keys_end(5, error));
  EXPECT_NE(error.find(sub + "/keys.txt"), std::string::npos) << error;
  EXPECT_TRUE(files_in(dir_).empty());
}

// ---- Through the binary, headless ----

std::string saved_replay_trace(const std::string& dir, const std::string& keys) {
  RunResult replay = run_solids({"--headless", "--keys", keys, "--trace", dir + "/replay.json"});
  EXPECT_EQ(replay.status, 0) << replay.err;
  return read_file(dir + "/replay.json");
}

TEST(SaveKeysRunTest, TheSavedKeysOfAHeadlessRunReplayItFrameForFrame) {
  struct Case {
    const char* keys;
    std::vector<std::string> extra;
    int64_t stop;
  } cases[] = {
      // Typed ahead, extended keys (UP's scan code read as 'h'), Ctrl+Up, ESC
      // and a key for the notice.
      {"3:o 3:r 5:UP 6:#0/141 20:m 20:m 40:k 60:ESC 90:x", {}, 60},
      // ESC with a key already waiting: the notice takes that one.
      {"10:x 30:ESC 30:q", {}, 30},
      // Ended by the frame limit; the keys after it never reached the buffer.
      {"2:y 7:z 200:q", {"--frames", "80"}, 80},
  };
  for (const Case& c : cases) {
    std::string dir = temp_dir();
    std::vector<std::string> args = {
        "--headless", "--keys", c.keys, "--save-keys", dir + "/k", "--trace", dir + "/live.json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult live = run_solids(args);
    ASSERT_EQ(live.status, 0) << c.keys << ": " << live.err;
    std::string saved = read_file(dir + "/k");
    std::vector<KeyEvent> events;
    int64_t stop = 0;
    std::string error;
    ASSERT_TRUE(parse_key_script(saved, events, stop, error)) << error << "\n" << saved;
    EXPECT_EQ(stop, c.stop) << saved;
    std::string trace = read_file(dir + "/live.json");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(saved_replay_trace(dir, saved), trace) << c.keys << "\n" << saved;
  }
}

TEST(SaveKeysRunTest, StopIsTheFrameLimitUnlessFramesIsGiven) {
  struct Case {
    std::vector<std::string> args;
    size_t lines;
  } cases[] = {
      {{"--keys", "12:STOP"}, 12},
      {{"--keys", "12:STOP", "--frames", "5"}, 5},
      {{"--keys", "# a comment\n3:STOP 2:o"}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--trace", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(split_lines(run.out).size(), c.lines) << c.args[1];
  }
}

TEST(SaveKeysRunTest, AnUnwritablePathEndsTheRunBeforeItStartsWithOneLine) {
  std::string dir = temp_dir();
  for (const std::string& path : {dir + "/missing/keys", dir}) {
    RunResult run = run_solids(
        {"--headless", "--frames", "3", "--save-keys", path, "--trace", dir + "/t.json"});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(read_file(dir + "/t.json"), "") << "a frame ran";
  }
}

}  // namespace
