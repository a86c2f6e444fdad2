// --save-keys end to end: a session in a window under Xvfb driven by xdotool,
// and one in a terminal under tmux driven by send-keys, each traced; then the
// headless replay of the saved keys, traced too: the two traces must be the
// same. Every wait is for a condition (the trace reaching a frame, the notice
// on screen, the program's end) with a deadline. Skipped, saying why, where
// the tools are missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/key_script.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

// Where two traces first part, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  std::vector<std::string> la = split_lines(a), lb = split_lines(b);
  for (size_t i = 0; i < std::min(la.size(), lb.size()); ++i)
    if (la[i] != lb[i]) return "line " + std::to_string(i + 1) + " differs";
  return std::to_string(la.size()) + " lines against " + std::to_string(lb.size());
}

// What a session saving its keys adds to the fixture of its display: the
// keys' path, waiting for frames to pass, and the replay.
template <typename Display>
class SaveKeys : public Display {
 protected:
  std::string keys() const { return this->dir_ + "/keys"; }
  std::vector<std::string> save_keys() const { return {"--save-keys", keys()}; }

  // Waits until the session has traced `frames` frames more than it had.
  void after_frames(size_t frames) {
    const size_t from = this->trace().size();
    ASSERT_TRUE(this->wait_for_frames(from + frames)) << "the session stalled after frame " << from;
  }

  struct Saved {
    std::vector<KeyEvent> events;
    int64_t stop = 0;
    std::string text;
    int count(const std::string& key) const {
      int n = 0;
      for (const KeyEvent& e : events)
        n += key_event_text(KeyEvent{1, e.code, e.scan}) == "1:" + key;
      return n;
    }
    // The frame that reads the first key of this code (-1: none).
    int64_t frame_of(uint8_t code) const {
      auto e = std::find_if(events.begin(), events.end(),
                            [&](const KeyEvent& k) { return k.code == code; });
      return e == events.end() ? -1 : e->frame;
    }
  };

  // Once the session has ended: the saved keys, and the check that their
  // headless replay traces exactly what the session traced.
  Saved replay_matches() {
    Saved saved;
    saved.text = read_file(keys());
    if (std::getenv("SOLIDS_E2E_VERBOSE"))
      std::fprintf(stderr, "saved keys:\n%s", saved.text.c_str());
    std::string error;
    EXPECT_TRUE(parse_key_script(saved.text, saved.events, saved.stop, error)) << error << "\n"
                                                                               << saved.text;
    EXPECT_GT(saved.stop, 0) << saved.text;
    std::string live = read_file(this->trace_path_);
    EXPECT_FALSE(live.empty());
    const std::string replay_path = this->dir_ + "/replay.jsonl";
    std::string script = "@";  // appended, not "@" + keys(): GCC 12's false -Wrestrict in Release
    script += keys();
    RunResult replay = run_solids({"--headless", "--keys", script, "--trace", replay_path});
    EXPECT_EQ(replay.status, 0) << replay.err;
    std::string again = read_file(replay_path);
    EXPECT_TRUE(again == live) << first_difference(live, again) << "; saved keys:\n" << saved.text;
    return saved;
  }
};

// ---- The window under Xvfb ----

class WindowSaveKeys : public SaveKeys<WindowE2E> {
 protected:
  // Escape, and once the notice is on show `last` typed at it: the session
  // ends with status 0.
  void end_at_the_notice(const std::string& last) {
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_TRUE(shows_notice(wait_for_page(false, shows_notice))) << "no notice";
    last_key(last);
    EXPECT_EQ(program_.wait(e2e_deadline), 0);
  }
};

std::vector<std::string> window_session(const std::vector<std::string>& save_keys) {
  std::vector<std::string> args = {"--window", "--scale", "1"};
  args.insert(args.end(), save_keys.begin(), save_keys.end());
  return args;
}

TEST_F(WindowSaveKeys, ASessionClosedWithTheWindowReplaysHeadlessFrameForFrame) {
  if (!can_close_window()) GTEST_SKIP() << "built without X11: no helper to close the window";
  ASSERT_NO_FATAL_FAILURE(start(window_session(save_keys())));
  ASSERT_NO_FATAL_FAILURE(key("o r"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(key("Up"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(key("ctrl+Up t"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  // Held past the typematic delay, so that it repeats.
  ASSERT_NO_FATAL_FAILURE(key("m", "keydown"));
  const auto held = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(after_frames(50));
  ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - held > 1300ms; }, 5s));
  ASSERT_NO_FATAL_FAILURE(key("m", "keyup"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(close_window());
  EXPECT_EQ(program_.wait(e2e_deadline), 0);

  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("o"), 1) << saved.text;
  EXPECT_EQ(saved.count("UP"), 1) << saved.text;
  EXPECT_EQ(saved.count("#0/141"), 1) << "Ctrl+Up\n" << saved.text;
  EXPECT_GE(saved.count("m"), 6) << "the held key did not repeat\n" << saved.text;
  // Closed during the frames: the trace has every frame up to the stop.
  EXPECT_EQ(static_cast<int64_t>(trace().size()), saved.stop);
}

TEST_F(WindowSaveKeys, ASessionEndedWithEscAndAKeyAtTheNoticeReplaysHeadless) {
  ASSERT_NO_FATAL_FAILURE(start(window_session(save_keys())));
  ASSERT_NO_FATAL_FAILURE(key("o"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(key("Up z"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(end_at_the_notice("x"));

  Saved saved = replay_matches();
  ASSERT_EQ(saved.count("ESC"), 1) << saved.text;
  ASSERT_EQ(saved.count("x"), 1) << saved.text;
  // The frame that read ESC is the last, and traces nothing; the key typed
  // at the notice comes after it.
  EXPECT_EQ(static_cast<int64_t>(trace().size()), saved.stop - 1);
  EXPECT_EQ(saved.frame_of('x'), saved.stop + 1) << saved.text;
}

TEST_F(WindowSaveKeys, ASessionPausedSteppedAndSpedUpReplaysHeadlessFrameForFrame) {
  ASSERT_NO_FATAL_FAILURE(start(window_session(save_keys())));
  ASSERT_NO_FATAL_FAILURE(key("o"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
  const std::string mark = "PAUSED frame ";
  ASSERT_TRUE(wait_for_title([&](const std::string& t) {
    return t.find(mark) != std::string::npos;
  })) << title();
  std::string t = title();
  const int64_t paused = std::stoll(t.substr(t.find(mark) + mark.size()));
  ASSERT_TRUE(wait_for_frames(paused));
  ASSERT_NO_FATAL_FAILURE(key("r"));  // typed while paused: read by the next frame
  for (int step = 1; step <= 3; ++step) {
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F10"));
    ASSERT_TRUE(wait_for_frames(paused + step));
  }
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F8 ctrl+F12 ctrl+F11 ctrl+F11 ctrl+F9"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(end_at_the_notice("x"));

  Saved saved = replay_matches();
  ASSERT_EQ(saved.count("r"), 1) << saved.text;
  EXPECT_EQ(saved.frame_of('r'), paused + 1) << saved.text;
  // The run's controls never reach the program.
  for (const KeyEvent& e : saved.events)
    EXPECT_NE(e.code, 0) << "an extended key was saved: #0/" << int(e.scan) << "\n" << saved.text;
}

TEST_F(WindowSaveKeys, ASessionEndedBySigintStillSavesItsKeys) {
  ASSERT_NO_FATAL_FAILURE(start(window_session(save_keys())));
  ASSERT_NO_FATAL_FAILURE(key("y Left k"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  kill(program_.pid(), SIGINT);
  EXPECT_EQ(program_.wait(e2e_deadline), 130);
  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("LEFT"), 1) << saved.text;
}

// ---- The terminal under tmux ----

using TerminalSaveKeys = SaveKeys<TerminalE2E>;

TEST_F(TerminalSaveKeys, ASessionEndedBySigtermReplaysHeadlessFrameForFrame) {
  ASSERT_NO_FATAL_FAILURE(start("COLORTERM=truecolor", save_keys()));
  ASSERT_NO_FATAL_FAILURE(send("o"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(send("Up"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(send("C-Up"));
  ASSERT_NO_FATAL_FAILURE(send("r"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  pid_t pid = program();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(end_status(), "143");

  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("o"), 1) << saved.text;
  EXPECT_EQ(saved.count("UP"), 1) << saved.text;
  EXPECT_EQ(saved.count("#0/141"), 1) << "Ctrl+Up\n" << saved.text;
}

}  // namespace
