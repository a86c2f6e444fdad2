// Every way out of a run with all its outputs running: the program in a
// window under Xvfb and in a terminal under tmux, each with a trace, saved
// keys and a Ctrl+F7 recording (GIF or animated PNG), ended each way there
// is: ESC and a key at the notice, the frame limit, SIGTERM, SIGINT and, in
// the window, the window closed as a window manager closes it. Each end must
// give the status of its way, no sanitizer report, no temporary left behind
// and every output whole: the recording decodes (ending on the notice where
// the notice ended the run), the saved keys replay headless to the same
// trace. Then storms of our own: random program keys, platform keys and
// sizes, seeded and bounded, before an end, held to the same.
//
// An end that reads a destroyed object passes in a release build by luck of
// the memory layout, so the whole table and the storms run in the sanitized
// build (SOLIDS_SANITIZED), and the other builds run a cheap part of the
// table. Every wait is for a condition, with a deadline.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/core/run_control.h"
#include "host/image/png.h"
#include "pc/screen.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

enum class Way { notice, frames, sigterm, sigint, closed };

std::string way_name(Way way) {
  switch (way) {
    case Way::notice:
      return "EscAndAKey";
    case Way::frames:
      return "FrameLimit";
    case Way::sigterm:
      return "Sigterm";
    case Way::sigint:
      return "Sigint";
    case Way::closed:
      return "WindowClosed";
  }
  return "";
}

// The exit status each way out must give (launcher/main.cpp).
int status_of(Way way) {
  return way == Way::sigterm ? 128 + SIGTERM : way == Way::sigint ? 128 + SIGINT : 0;
}

// With the frame limit, the run goes on long enough after its first frame
// (3 s at 70 a second) for Ctrl+F7 to land on a loaded machine.
constexpr int frame_limit = 210;

struct End {
  Way way;
  bool apng;  // Ctrl+F7 records an animated PNG; else a GIF
};

void PrintTo(const End& end, std::ostream* out) {
  *out << way_name(end.way) << (end.apng ? " APNG" : " GIF");
}

std::string end_name(const ::testing::TestParamInfo<End>& info) {
  return way_name(info.param.way) + (info.param.apng ? "Apng" : "Gif");
}

// Each back-end meets every way it has, and both formats; each way meets
// both formats across the two back-ends.
#ifdef SOLIDS_SANITIZED
const std::vector<End> window_ends = {{Way::notice, false},
                                      {Way::frames, true},
                                      {Way::sigterm, true},
                                      {Way::sigint, false},
                                      {Way::closed, false}};
const std::vector<End> terminal_ends = {
    {Way::notice, true}, {Way::frames, false}, {Way::sigterm, false}, {Way::sigint, true}};
#else
const std::vector<End> window_ends = {{Way::sigterm, false}};
const std::vector<End> terminal_ends = {{Way::notice, true}};
#endif

// The options of every run here: saved keys, and pictures of the exact page
// (640x350, what the readers compose recordings onto).
std::vector<std::string> run_options(const std::string& keys, bool apng) {
  return {"--save-keys", keys, "--upscale", "raw", "--capture-format", apng ? "png" : "gif"};
}

bool is_temporary(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
}

// Whether a recording is running: its temporary, ".solids-NNN.EXT.XXXX.part".
bool recording_runs(const std::string& dir) {
  for (const std::string& name : names_in(dir))
    if (name.rfind(".solids-", 0) == 0 && is_temporary(name)) return true;
  return false;
}

bool is_animated_png(const std::string& path) {
  return read_file(path).find("acTL") != std::string::npos;
}

// Once the run has ended: what it said has no sanitizer report, no temporary
// is left, every capture decodes (recordings ending on the notice when
// `notice`), and the saved keys replay headless to the trace it wrote.
void expect_ended_whole(const std::string& dir, const std::string& trace, const std::string& keys,
                        const std::string& said, bool notice) {
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
  std::vector<std::string> names = names_in(dir);
  for (const std::string& name : names)
    EXPECT_FALSE(is_temporary(name)) << "a temporary left: " << name;

  // Recordings and screenshots are numbered in order: the last recording is
  // the one that was running at the end.
  std::string last_recording;
  for (const std::string& name : names)
    if (name.rfind("solids-", 0) == 0 &&
        (name.compare(name.size() - 4, 4, ".gif") == 0 || is_animated_png(dir + "/" + name)))
      last_recording = name;
  int recordings = 0;
  for (const std::string& name : names) {
    if (name.rfind("solids-", 0) != 0) continue;
    const std::string path = dir + "/" + name;
    std::vector<std::vector<uint8_t>> pages;
    if (name.compare(name.size() - 4, 4, ".gif") == 0) {
      pages = recorded_pages(path);
      EXPECT_FALSE(pages.empty()) << name << " does not decode";
    } else if (is_animated_png(path)) {
      Apng apng = decode_apng(path);
      EXPECT_EQ(apng.width, screen_width) << name;
      EXPECT_EQ(apng.height, screen_height) << name;
      EXPECT_EQ(apng.frame_count, apng.pictures.size()) << name;
      pages = apng.pictures;
      EXPECT_FALSE(pages.empty()) << name << " has no frame";
    } else {
      std::vector<uint8_t> shot;
      int width = 0, height = 0;
      std::string error;
      EXPECT_TRUE(read_png_indexed(path, shot, width, height, error)) << name << ": " << error;
      EXPECT_EQ(width * height, screen_width * screen_height) << name;
      continue;
    }
    ++recordings;
    if (notice && name == last_recording && !pages.empty()) {
      EXPECT_TRUE(shows_notice(ShownPage(pages.back().begin(), pages.back().end())))
          << name << " does not end on the notice";
    }
  }
  EXPECT_GE(recordings, 1) << "no recording was made";

  std::string live = read_file(trace);
  std::string files;
  for (const std::string& name : names)
    files += " " + name;
  std::printf("left:%s; %zu frames traced\n", files.c_str(), split_lines(live).size());
  ASSERT_FALSE(live.empty()) << "no trace";
  ASSERT_FALSE(read_file(keys).empty()) << "no saved keys";
  const std::string replay_path = dir + "/replay.jsonl";
  std::string script = "@";
  script += keys;
  RunResult replay = run_solids({"--headless", "--keys", script, "--trace", replay_path});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_TRUE(read_file(replay_path) == live) << "the saved keys do not replay to the trace:\n"
                                              << read_file(keys);
}

// ---- The window under Xvfb ----

class WindowRunEnd : public WindowE2E {
 protected:
  std::string keys() const { return dir_ + "/keys.txt"; }

  std::vector<std::string> options(bool apng, Way way) const {
    std::vector<std::string> args = {"--window", "--scale", "1"};
    std::vector<std::string> more = run_options(keys(), apng);
    args.insert(args.end(), more.begin(), more.end());
    if (way == Way::frames) args.insert(args.end(), {"--frames", std::to_string(frame_limit)});
    return args;
  }

  // Ctrl+F7, and the recording's temporary there, with frames shown into it.
  void record() {
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F7"));
    ASSERT_TRUE(wait_until([&] { return recording_runs(dir_); }, e2e_deadline))
        << "no recording began: " << title();
    const size_t from = trace().size();
    ASSERT_TRUE(wait_for_frames(from + 5)) << "no frames shown while recording";
  }

  void end_by(Way way) {
    switch (way) {
      case Way::notice:
        ASSERT_NO_FATAL_FAILURE(key("Escape"));
        ASSERT_TRUE(shows_notice(wait_for_page(false, shows_notice))) << "no notice";
        last_key("x");
        break;
      case Way::frames:
        break;
      case Way::sigterm:
        kill(program_.pid(), SIGTERM);
        break;
      case Way::sigint:
        kill(program_.pid(), SIGINT);
        break;
      case Way::closed:
        ASSERT_NO_FATAL_FAILURE(close_window());
        break;
    }
    EXPECT_EQ(program_.wait(e2e_deadline), status_of(way)) << read_file(dir_ + "/output.txt");
  }

  void expect_whole(Way way) {
    expect_ended_whole(dir_, trace_path_, keys(), read_file(dir_ + "/output.txt"),
                       way == Way::notice);
  }
};

// What a case does once its run is on the model, in either display: a
// recording begun, the run ended its way, its status and every output checked.
template <typename Run>
class EndsOneWay : public Run, public ::testing::WithParamInterface<End> {
 protected:
  void record_and_end(const End& end) {
    ASSERT_NO_FATAL_FAILURE(this->record());
    if (end.way == Way::frames) {
      ASSERT_LT(this->trace().size(), static_cast<size_t>(frame_limit))
          << "Ctrl+F7 came after the end";
    }
    ASSERT_NO_FATAL_FAILURE(this->end_by(end.way));
    if (end.way == Way::frames) {
      EXPECT_EQ(this->trace().size(), static_cast<size_t>(frame_limit));
    }
    this->expect_whole(end.way);
  }
};

class WindowEnds : public EndsOneWay<WindowRunEnd> {};

TEST_P(WindowEnds, EndsWithItsStatusAndEveryOutputWhole) {
  const End& end = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(options(end.apng, end.way)));
  ASSERT_NO_FATAL_FAILURE(key("o Up"));
  record_and_end(end);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowEnds, ::testing::ValuesIn(window_ends), end_name);

// ---- The terminal under tmux ----

class TerminalRunEnd : public TerminalE2E {
 protected:
  std::string keys() const { return dir_ + "/keys.txt"; }
  std::string said() const { return read_file(dir_ + "/said.txt"); }

  // Standard error apart from the pane, to be read for reports.
  void start_run(bool apng, Way way) {
    std::vector<std::string> args = run_options(keys(), apng);
    if (way == Way::frames) args.insert(args.end(), {"--frames", std::to_string(frame_limit)});
    args.push_back("2>" + dir_ + "/said.txt");
    ASSERT_NO_FATAL_FAILURE(start("COLORTERM=truecolor", args));
  }

  void record() {
    ASSERT_NO_FATAL_FAILURE(send("C-F7"));
    ASSERT_TRUE(wait_until([&] { return recording_runs(dir_); }, e2e_deadline))
        << "no recording began";
    const size_t from = trace().size();
    ASSERT_TRUE(wait_for_frames(from + 5)) << "no frames shown while recording";
  }

  // The closing notice in the pane: its red title bar and its grey window.
  static bool pane_shows_notice(const std::map<uint32_t, int>& colours) {
    auto cells = [&](uint32_t rgb) {
      auto at = colours.find(rgb);
      return at == colours.end() ? 0 : at->second;
    };
    return cells(0xAA0000) > 10 && cells(0xAAAAAA) > 100;
  }

  void end_by(Way way) {
    pid_t pid = program();
    ASSERT_GT(pid, 0);
    switch (way) {
      case Way::notice:
        ASSERT_NO_FATAL_FAILURE(send("Escape"));
        ASSERT_TRUE(pane_shows_notice(wait_for_colours(pane_shows_notice))) << "no notice";
        ASSERT_NO_FATAL_FAILURE(send("x"));
        break;
      case Way::sigterm:
        kill(pid, SIGTERM);
        break;
      case Way::sigint:
        kill(pid, SIGINT);
        break;
      case Way::frames:
      case Way::closed:
        break;
    }
    EXPECT_EQ(end_status(), std::to_string(status_of(way))) << said();
  }

  void expect_whole(Way way) {
    expect_ended_whole(dir_, trace_path_, keys(), said(), way == Way::notice);
  }
};

class TerminalEnds : public EndsOneWay<TerminalRunEnd> {};

TEST_P(TerminalEnds, EndsWithItsStatusAndEveryOutputWhole) {
  const End& end = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_run(end.apng, end.way));
  ASSERT_NO_FATAL_FAILURE(send("o"));
  ASSERT_NO_FATAL_FAILURE(send("Up"));
  record_and_end(end);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalEnds, ::testing::ValuesIn(terminal_ends), end_name);

// ---- Storms ----

#ifdef SOLIDS_SANITIZED

// A storm's seed and the end that follows it.
struct Storm {
  uint32_t seed;
  Way way;
  bool apng;
};

void PrintTo(const Storm& storm, std::ostream* out) {
  *out << "seed " << storm.seed << ", " << way_name(storm.way) << (storm.apng ? " APNG" : " GIF");
}

std::string storm_name(const ::testing::TestParamInfo<Storm>& info) {
  return "Seed" + std::to_string(info.param.seed) + way_name(info.param.way) +
         (info.param.apng ? "Apng" : "Gif");
}

// What a key of a storm does to the host's controls.
enum class Effect { none, pause, step, slower, faster, record };
struct StormKey {
  const char* name;  // as xdotool or tmux names it
  Effect effect;
};

// The host's controls as a storm leaves them, followed key by key, and the
// keys that bring them back to a run going on at 70 frames a second with a
// recording running.
struct Controls {
  bool paused = false, recording = false;
  int fps = 70;

  void after(Effect effect) {
    switch (effect) {
      case Effect::pause:
        paused = !paused;
        break;
      case Effect::step:  // while running it pauses; while paused one frame
        paused = true;
        break;
      case Effect::slower:
        fps = slower_fps(fps);
        break;
      case Effect::faster:
        fps = faster_fps(fps);
        break;
      case Effect::record:
        recording = !recording;
        break;
      case Effect::none:
        break;
    }
  }
  std::vector<std::string> back(const char* pause, const char* slower, const char* faster,
                                const char* record) const {
    std::vector<std::string> keys;
    if (paused) keys.push_back(pause);
    for (int f = fps; f != 70; f = f > 0 && f < 70 ? faster_fps(f) : slower_fps(f))
      keys.push_back(f > 0 && f < 70 ? faster : slower);
    if (!recording) keys.push_back(record);
    return keys;
  }
};

// A storm of `batches` batches, each of one to four keys (a third of them
// platform keys) or, one in six, a new size (no keys), bounded so that it
// takes a few seconds.
struct StormPlan {
  std::vector<std::vector<std::string>> batches;  // empty: a new size
  std::vector<std::pair<int, int>> sizes;
  Controls left;
};

template <size_t N, size_t M>
StormPlan plan_storm(uint32_t seed, const char* const (&program)[N], const StormKey (&platform)[M],
                     int batches, int max_w, int max_h) {
  std::mt19937 rng(seed);
  StormPlan plan;
  for (int b = 0; b < batches; ++b) {
    std::vector<std::string> keys;
    if (rng() % 6 == 0) {
      plan.sizes.push_back({1 + static_cast<int>(rng() % static_cast<uint32_t>(max_w)),
                            1 + static_cast<int>(rng() % static_cast<uint32_t>(max_h))});
    } else {
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) {
        if (rng() % 3 == 0) {
          const StormKey& k = platform[rng() % M];
          keys.push_back(k.name);
          plan.left.after(k.effect);
        } else {
          keys.push_back(program[rng() % N]);
        }
      }
    }
    plan.batches.push_back(keys);
  }
  return plan;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& k : keys)
    text += (text.empty() ? "" : " ") + k;
  return text;
}

class WindowStorms : public WindowRunEnd, public ::testing::WithParamInterface<Storm> {};

// Program keys that neither end the run nor read as an ending key (ESC, ';',
// F1, whose scan code is ';'), and every platform key of the window.
TEST_P(WindowStorms, RandomKeysAndSizesThenAnEndLeaveEveryOutputWhole) {
  static const char* const program[] = {
      "o",     "r",      "t",         "x",      "y",      "z",    "k",    "l",       "m",
      "n",     "v",      "b",         "q",      "w",      "h",    "j",    "a",       "1",
      "space", "Return", "BackSpace", "Tab",    "Up",     "Down", "Left", "Right",   "Home",
      "End",   "Prior",  "Next",      "Insert", "Delete", "F2",   "F3",   "ctrl+Up", "shift+Left"};
  static const StormKey platform[] = {
      {"ctrl+F5", Effect::none},    {"ctrl+F7", Effect::record},  {"ctrl+F8", Effect::none},
      {"ctrl+F9", Effect::pause},   {"ctrl+F10", Effect::step},   {"ctrl+F11", Effect::slower},
      {"ctrl+F12", Effect::faster}, {"alt+Return", Effect::none}, {"alt+Pause", Effect::pause}};
  const Storm& storm = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(options(storm.apng, storm.way)));
  StormPlan plan = plan_storm(storm.seed, program, platform, 40, 1600, 1000);
  size_t size = 0;
  for (const std::vector<std::string>& keys : plan.batches) {
    if (keys.empty()) {
      const auto [w, h] = plan.sizes[size++];
      capture({"xdotool", "windowsize", window_, std::to_string(w), std::to_string(h)}, env());
    } else {
      ASSERT_NO_FATAL_FAILURE(key(joined(keys)));
    }
  }
  // Going on at 70, recording, at the page's size; then frames shown.
  capture({"xdotool", "windowsize", window_, "640", "480"}, env());
  const std::vector<std::string> back =
      plan.left.back("ctrl+F9", "ctrl+F11", "ctrl+F12", "ctrl+F7");
  if (!back.empty()) {
    ASSERT_NO_FATAL_FAILURE(key(joined(back)));
  }
  ASSERT_TRUE(wait_until([&] { return recording_runs(dir_); }, e2e_deadline)) << title();
  ASSERT_TRUE(wait_for_frames(trace().size() + 3)) << "the run does not go on: " << title();
  ASSERT_NO_FATAL_FAILURE(end_by(storm.way));
  expect_whole(storm.way);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowStorms,
                         ::testing::Values(Storm{1, Way::notice, false},
                                           Storm{2, Way::closed, true}),
                         storm_name);

class TerminalStorms : public TerminalRunEnd, public ::testing::WithParamInterface<Storm> {};

// The same keys as the terminal's tmux names them; it has no Alt+Enter,
// Alt+Pause or overlay (Ctrl+F8 only says so).
TEST_P(TerminalStorms, RandomKeysAndSizesThenAnEndLeaveEveryOutputWhole) {
  static const char* const program[] = {
      "o",     "r",     "t",      "x",   "y",  "z",    "k",    "l",     "m",
      "n",     "v",     "b",      "q",   "w",  "h",    "j",    "a",     "1",
      "Space", "Enter", "BSpace", "Tab", "Up", "Down", "Left", "Right", "Home",
      "End",   "PPage", "NPage",  "IC",  "DC", "F2",   "F3",   "C-Up",  "S-Left"};
  static const StormKey platform[] = {{"C-F5", Effect::none},   {"C-F7", Effect::record},
                                      {"C-F8", Effect::none},   {"C-F9", Effect::pause},
                                      {"C-F10", Effect::step},  {"C-F11", Effect::slower},
                                      {"C-F12", Effect::faster}};
  const Storm& storm = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_run(storm.apng, storm.way));
  StormPlan plan = plan_storm(storm.seed, program, platform, 150, 200, 60);
  size_t size = 0;
  for (const std::vector<std::string>& keys : plan.batches) {
    std::vector<std::string> args = {"resize-window", "-t", "e2e", "-x", "", "-y", ""};
    if (keys.empty()) {
      const auto [cols, rows] = plan.sizes[size++];
      args[4] = std::to_string(std::max(cols, 20));
      args[6] = std::to_string(std::max(rows, 8));
    } else {
      args = {"send-keys", "-t", "e2e"};
      args.insert(args.end(), keys.begin(), keys.end());
    }
    ASSERT_EQ(capture(tmux(args)).status, 0) << joined(args);
  }
  const std::vector<std::string> back = plan.left.back("C-F9", "C-F11", "C-F12", "C-F7");
  for (const std::string& k : back)
    ASSERT_NO_FATAL_FAILURE(send(k));
  ASSERT_TRUE(wait_until([&] { return recording_runs(dir_); }, e2e_deadline));
  ASSERT_TRUE(wait_for_frames(trace().size() + 3)) << "the run does not go on";
  ASSERT_NO_FATAL_FAILURE(end_by(storm.way));
  expect_whole(storm.way);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TerminalStorms,
                         ::testing::Values(Storm{3, Way::sigterm, true},
                                           Storm{4, Way::sigint, false}),
                         storm_name);

#endif  // SOLIDS_SANITIZED

}  // namespace
