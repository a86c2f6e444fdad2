// Soak: the whole program run headless in process for over a million frames
// in all, under seeded random key scripts of every code 0..255 and every
// extended key (bursts that overflow the 15-key buffer included), and under
// long runs that drive the state to its extremes on purpose. Every run must
// end with status 0 and graphics closed; the sanitized build of the suite
// turns any memory error or undefined behaviour into a failure. And runs one
// after another in one process, each of which must do what it does in a
// fresh process: what the resets between runs leave out shows there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/display.h"
#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "tests/support.h"

namespace {

// The headless back-end, counting the frames shown: setvisualpage() paces
// once a frame (present() is also called when the notice waits for a key).
class CountingDisplay : public HeadlessDisplay {
 public:
  explicit CountingDisplay(KeyScript* script)
      : HeadlessDisplay([script] { return script->take_next(); }) {}
  void pace() override { ++frames; }
  int64_t frames = 0;
};

// Every code that the key rule (OR 0x20) turns into the exit command ';'.
bool ends_the_run(uint8_t code) {
  return (code | 0x20) == ';';
}

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }

  // Runs the program with these keys for at most `frames` frames; returns its
  // exit status. Leaves the program-wide state as the run left it.
  int run(const std::vector<KeyEvent>& keys, int64_t frames) {
    reset_all_state();
    SessionOptions options;
    options.keys = keys;
    options.frames = frames;
    std::string error;
    EXPECT_TRUE(session_begin(options, error)) << error;
    CountingDisplay headless(session_key_script());
    display_install(&headless);
    int status = solids_main();
    display_install(nullptr);
    EXPECT_TRUE(session_end(error)) << error;
    EXPECT_FALSE(graphics_active()) << "graphics left open";
    shown = headless.frames;
    check_state_well_formed();
    return status;
  }

  // What must hold after any run, whatever the keys did.
  void check_state_well_formed() {
    EXPECT_TRUE(page == 0 || page == 1) << page;
    EXPECT_GE(banner_x, 10);
    EXPECT_LE(banner_x, 320);
    EXPECT_TRUE(banner_dx == 1 || banner_dx == -1);
    ASSERT_GE(object_index, 0);
    ASSERT_LE(object_index, 3);
    const ObjectModel& model = object_model(object_index);
    EXPECT_EQ(vertex_count, model.vertex_count);
    EXPECT_EQ(face_count, model.face_count);
    for (int i = 0; i < vertex_count; ++i)
      EXPECT_EQ(vertex_table[i], &object_model(object_index).vertices[i]) << i;
    EXPECT_TRUE((wire_mode == 0 && net_mode == 0) || wire_mode == 1) << int(wire_mode);
    EXPECT_LE(key_buffer_count(), key_buffer_capacity);
  }

  int64_t shown = 0;  // frames shown by the last run
};

// One random key: a plain code, or (one time in five) an extended key, code 0
// with any scan code. With `no_exit`, codes that end the run are redrawn.
KeyEvent random_key(std::mt19937& rng, int64_t frame, bool no_exit) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (;;) {
    bool extended = rng() % 5 == 0;
    auto code = static_cast<uint8_t>(extended ? 0 : byte(rng));
    auto scan = static_cast<uint8_t>(extended ? byte(rng) : 0);
    if (no_exit && (ends_the_run(code) || (extended && ends_the_run(scan)))) continue;
    return KeyEvent{frame, code, scan};
  }
}

// Keys at random frames, a burst of 16 to 40 in one frame now and then, and
// half of the single keys taken from the command letters so that the state
// wanders far.
std::vector<KeyEvent> random_script(uint32_t seed, int64_t frames) {
  std::mt19937 rng(seed);
  const std::string commands = "xyzklqwhjvbamnrtoXYZKLQWHJVBAMNRTO";
  std::vector<KeyEvent> keys;
  for (int64_t frame = 1; frame <= frames; ++frame) {
    uint32_t draw = rng() % 1000;
    if (draw < 2) {
      int burst = 16 + static_cast<int>(rng() % 25);
      for (int i = 0; i < burst; ++i)
        keys.push_back(random_key(rng, frame, true));
    } else if (draw < 25) {
      keys.push_back(random_key(rng, frame, true));
    } else if (draw < 50) {
      keys.push_back(KeyEvent{frame, static_cast<uint8_t>(commands[rng() % commands.size()]), 0});
    }
  }
  return keys;
}

// The same key pressed before every frame from `first` to `last`, so that it
// stays in force whatever the random axis switch does.
void hold(std::vector<KeyEvent>& keys, char key, int64_t first, int64_t last) {
  for (int64_t frame = first; frame <= last; ++frame)
    keys.push_back(KeyEvent{frame, static_cast<uint8_t>(key), 0});
}

// The float arithmetic of one step, for the expected end values.
float stepped(float value, double step, int64_t times) {
  for (int64_t i = 0; i < times; ++i)
    value = static_cast<float>(extended{value} + extended{step});
  return value;
}

// 16 seeds x 25,000 frames of random keys, none of which ends the run.
class RandomSoakTest : public SoakTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomSoakTest, RunsEveryFrameAndEndsWithStatusZero) {
  constexpr int64_t frames = 25'000;
  uint32_t seed = GetParam();
  EXPECT_EQ(run(random_script(seed, frames), frames), 0) << "seed " << seed;
  EXPECT_EQ(shown, frames) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSoakTest, ::testing::Range(1u, 17u));

TEST_F(SoakTest, EveryCodeAndEveryExtendedKeyInTurn) {
  // Each of the 256 codes, then each of the 256 extended keys, one a frame and
  // then all in bursts, leaving out those that end the run.
  std::vector<KeyEvent> keys;
  int64_t frame = 1;
  for (int code = 0; code < 256; ++code) {
    if (!ends_the_run(static_cast<uint8_t>(code)))
      keys.push_back(KeyEvent{frame++, static_cast<uint8_t>(code), 0});
  }
  for (int scan = 0; scan < 256; ++scan) {
    if (!ends_the_run(static_cast<uint8_t>(scan)))
      keys.push_back(KeyEvent{frame++, 0, static_cast<uint8_t>(scan)});
  }
  for (int code = 0; code < 256; ++code) {
    if (!ends_the_run(static_cast<uint8_t>(code)))
      keys.push_back(KeyEvent{frame + code / 20, static_cast<uint8_t>(code), 0});
  }
  EXPECT_EQ(run(keys, frame + 40), 0);
  EXPECT_EQ(shown, frame + 40);
}

TEST_F(SoakTest, EachExitKeyEndsTheRunInItsFrameWithStatusZero) {
  // ESC, ';', and the extended keys whose scan code reads as one of them (F1
  // is scan code 59, ';'), alone, after a burst, and with keys typed after it
  // that the notice reads or leaves.
  const std::vector<KeyEvent> exits = {{0, 27, 0}, {0, ';', 0}, {0, 0, 59}, {0, 0, 27}};
  for (const KeyEvent& exit : exits) {
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<KeyEvent> keys;
      int64_t at = 40;
      if (variant == 1) {
        for (int i = 0; i < 20; ++i)
          keys.push_back(KeyEvent{at - 1, static_cast<uint8_t>('a' + i), 0});
        at += 15;  // the buffer took 15 of them, read one a frame
      }
      keys.push_back(KeyEvent{at, exit.code, exit.scan});
      if (variant == 2) {
        for (int i = 0; i < 30; ++i)
          keys.push_back(KeyEvent{at, static_cast<uint8_t>(i * 7), 0});
      }
      // An extended key's 0 is read in its frame; its scan code waits, unseen
      // by bioskey(1), until another key comes, so alone it ends nothing.
      int64_t expected = exit.code != 0 ? at - 1 : variant == 2 ? at : 1000;
      EXPECT_EQ(run(keys, 1000), 0) << int(exit.code) << "/" << int(exit.scan) << " " << variant;
      EXPECT_EQ(shown, expected) << int(exit.code) << "/" << int(exit.scan) << " " << variant;
    }
  }
}

TEST_F(SoakTest, ShortRunsEndingAtRandomKeys) {
  // 300 short runs over every code 0..255 and every extended key, exit keys
  // included: each ends at its first exit key, or at its frame limit.
  std::mt19937 rng(2024);
  for (int n = 0; n < 300; ++n) {
    int64_t frames = 1 + static_cast<int64_t>(rng() % 400);
    std::vector<KeyEvent> keys;
    for (int64_t frame = 1; frame <= frames; ++frame) {
      int count = rng() % 8 == 0 ? static_cast<int>(rng() % 20) : 0;
      for (int i = 0; i < count; ++i)
        keys.push_back(random_key(rng, frame, false));
    }
    EXPECT_EQ(run(keys, frames), 0) << "run " << n;
    EXPECT_LE(shown, frames) << "run " << n;
  }
}

TEST_F(SoakTest, KHeldForThreeHundredThousandFrames) {
  constexpr int64_t frames = 300'000;
  std::vector<KeyEvent> keys;
  hold(keys, 'K', 1, frames);
  EXPECT_EQ(run(keys, frames), 0);
  EXPECT_EQ(shown, frames);
  EXPECT_EQ(eye.z, -9.0f - 0.5f * frames);  // every step exact
}

TEST_F(SoakTest, BHeldFarBelowZero) {
  // B 100,000 frames: the picture shrinks through zero and grows mirrored
  // until it covers the screen many times over.
  std::vector<KeyEvent> keys;
  hold(keys, 'b', 1, 100'000);
  keys.push_back(KeyEvent{100'001, 27, 0});
  EXPECT_EQ(run(keys, 200'000), 0);
  EXPECT_EQ(shown, 100'000);
  EXPECT_EQ(size_factor, stepped(1.8f, -0.05, 100'000));
  EXPECT_LT(size_factor, -4990.0f);
}

TEST_F(SoakTest, VHeldAtTheNearestEye) {
  // L to the nearest eye, then V 50,000 frames: coordinates far beyond 16 bits.
  std::vector<KeyEvent> keys;
  hold(keys, 'L', 1, 20);
  hold(keys, 'V', 21, 50'020);
  hold(keys, 'R', 50'021, 50'021);
  keys.push_back(KeyEvent{50'200, ';', 0});
  EXPECT_EQ(run(keys, 100'000), 0);
  EXPECT_EQ(shown, 50'199);
  EXPECT_EQ(eye.z, -3.0f);
  EXPECT_GT(size_factor, 2000.0f);
}

TEST_F(SoakTest, AShiftsEverySolidThroughTheEyesPlaneAndBehindIt) {
  // Per solid and look: A 300 frames (x + 15), then turns about y and z,
  // which swing the vertices round the origin, level with the eye at z = -9
  // and behind it.
  std::vector<KeyEvent> keys;
  int64_t frame = 1;
  const char looks[] = {'t', 'r', 'r'};  // filled, outlines and net, outlines only
  for (int object = 0; object < 4; ++object) {
    for (char look : looks) {
      hold(keys, look, frame, frame);
      hold(keys, 'a', frame + 1, frame + 300);
      hold(keys, 'y', frame + 301, frame + 2300);
      hold(keys, 'z', frame + 2301, frame + 3300);
      frame += 3301;
    }
    hold(keys, 'o', frame, frame);
    ++frame;
  }
  EXPECT_EQ(run(keys, frame), 0);
  EXPECT_EQ(shown, frame);
  // Back at the cube, shifted and turned: still a cube of edge 1, the
  // rounding of some 40,000 steps notwithstanding.
  EXPECT_EQ(object_index, 0);
  const int edges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges) {
    const Vec3& a = *vertex_table[e[0]];
    const Vec3& b = *vertex_table[e[1]];
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0, 1e-3) << e[0] << "-" << e[1];
  }
}

TEST_F(SoakTest, MAndNToLargeAngles) {
  // M 60,000 frames (0.13 + 600 radians a frame), then N 120,000 frames (to
  // about -600), each ending at ESC.
  std::vector<KeyEvent> keys;
  hold(keys, 'm', 1, 60'000);
  keys.push_back(KeyEvent{60'001, 27, 0});
  EXPECT_EQ(run(keys, 100'000), 0);
  EXPECT_EQ(shown, 60'000);
  EXPECT_EQ(rot_speed, stepped(0.13f, 0.01, 60'000));
  EXPECT_GT(rot_speed, 590.0f);
  EXPECT_TRUE(std::isfinite(rot_cos) && std::isfinite(rot_sin));

  keys.clear();
  hold(keys, 'N', 1, 120'000);
  keys.push_back(KeyEvent{120'001, 27, 0});
  EXPECT_EQ(run(keys, 200'000), 0);
  EXPECT_EQ(shown, 120'000);
  EXPECT_EQ(rot_speed, stepped(0.13f, -0.01, 120'000));
  EXPECT_LT(rot_speed, -1190.0f);
}

TEST_F(SoakTest, VerticesLevelWithTheEyeInEveryLook) {
  // The division by dz meets zero and 0 / 0, and quotients pass the 64-bit
  // range: the eye is put level with the cube's front corners (z = 0.5), or a
  // float step off them with a huge size, and frames run with the cube
  // standing still, in each look.
  struct Case {
    Vec3 eye;
    float size;
    const char* what;
  };
  const float huge = 3e38f;
  const Case cases[] = {
      {{0.0f, 0.0f, 0.5f}, 1.8f, "dz = 0"},
      {{0.5f, -0.5f, 0.5f}, 1.8f, "0 / 0 at vertex 1"},
      {{0.0f, 0.0f, std::nextafter(0.5f, 0.0f)}, 1.8f, "dz tiny"},
      {{0.0f, 0.0f, std::nextafter(0.5f, 1.0f)}, 1.8f, "dz tiny and negative"},
      {{0.0f, 0.0f, std::nextafter(0.5f, 0.0f)}, huge, "beyond the 64-bit range"},
      {{0.0f, 0.0f, std::nextafter(0.5f, 1.0f)}, -huge, "beyond it, mirrored"},
  };
  for (const Case& c : cases) {
    for (int look = 0; look < 3; ++look) {
      reset_all_state();
      ASSERT_EQ(startup(), 0);
      eye = c.eye;
      size_factor = c.size;
      rot_cos = 1.0f;  // the random axis switch's turns then leave the cube as it is
      rot_sin = 0.0f;
      wire_mode = look == 0 ? 0 : 1;
      net_mode = look == 1 ? 1 : 0;
      for (int frame = 0; frame < 6; ++frame) {
        command = ' ';  // no command: nothing moves
        ASSERT_TRUE(run_frame());
        for (int i = 0; i < vertex_count && frame > 0; ++i) {
          EXPECT_EQ(screen_now[i].x, screen_prev[i].x) << c.what;
          EXPECT_EQ(screen_now[i].y, screen_prev[i].y) << c.what;
        }
      }
      shut_down(false);
      close_graphics();
    }
  }
}

TEST(SoakRunTest, TheBinaryRunsRandomScriptsToStatusZeroAndSaysNothing) {
  // The launcher end to end: random scripts written out as --keys, through
  // names and #N codes, each run to its frame limit.
  const char* names[] = {"ENTER", "SPACE", "TAB",  "BACKSPACE", "CTRL-C", "UP",   "DOWN",
                         "LEFT",  "RIGHT", "HOME", "END",       "PGUP",   "PGDN", "INS",
                         "DEL",   "F2",    "F3",   "F4",        "F5",     "F6",   "F7",
                         "F8",    "F9",    "F10",  "F11",       "F12"};
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    std::string script;
    constexpr int frames = 8000;
    for (int frame = 1; frame <= frames; ++frame) {
      if (rng() % 30 != 0) continue;
      int burst = rng() % 20 == 0 ? 20 : 1;
      for (int i = 0; i < burst; ++i) {
        std::string key;
        if (rng() % 4 == 0) {
          key = names[rng() % (sizeof names / sizeof names[0])];
        } else {
          unsigned code = rng() % 256;
          if (ends_the_run(static_cast<uint8_t>(code))) code = 'x';
          key = '#' + std::to_string(code);
        }
        script += std::to_string(frame) + ":" + key + " ";
      }
    }
    RunResult result =
        run_solids({"--headless", "--frames", std::to_string(frames), "--keys", script});
    EXPECT_EQ(result.status, 0) << "seed " << seed << ": " << result.err;
    EXPECT_EQ(result.err, "") << "seed " << seed;
  }
}

// Runs one after another in one process, as the web page's fresh run makes
// them: reset_all_state() before each (launcher/reset.h), and each must then
// write the trace of a run in a fresh process and show the pictures it showed
// the first time, the notice among them. Four scripts that between them reach
// every command, look and object and leave the state far from its start, each
// in its own way of ending: the notice with its key typed ahead; the frame
// limit, with keys still in the buffer and an extended key's scan code owed;
// the notice waiting for a further key; a quit request from the back-end (the
// window closed), which a fresh process makes as a frame limit. A piece of
// program-wide state that a reset leaves out makes the run after it start
// where the one before ended.
class RunAfterRunTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }

  // The headless back-end, keeping a hash (FNV-1a) of every picture shown,
  // and asking to quit in frame `closes_at` (0: never), as a closed window
  // does: setvisualpage() paces once a frame, before it shows the frame.
  class PictureHashes : public HeadlessDisplay {
   public:
    PictureHashes(KeyScript* script, int64_t closes_at)
        : HeadlessDisplay([script] { return script->take_next(); }), closes_at_(closes_at) {}
    void pace() override {
      if (++frames_ == closes_at_) request_quit(0);
    }
    void present(const uint8_t* pixels) override {
      uint64_t hash = 0xCBF29CE484222325u;
      for (int i = 0; i < screen_width * screen_height; ++i)
        hash = (hash ^ pixels[i]) * 0x100000001B3u;
      hashes.push_back(hash);
    }
    std::vector<uint64_t> hashes;

   private:
    int64_t closes_at_;
    int64_t frames_ = 0;
  };

  struct Run {
    int status = -1;
    std::string trace;
    std::vector<uint64_t> pictures;
  };

  // The page's fresh run with these keys, headless, its trace written to a file.
  Run run_in_process(const std::string& keys, int64_t closes_at) {
    reset_all_state();
    SessionOptions options;
    std::string error;
    int64_t stop = 0;
    EXPECT_TRUE(parse_key_script(keys, options.keys, stop, error)) << error;
    // A run that misses its end stops at a limit far beyond it, and fails.
    options.frames = stop != 0 ? stop : 1000;
    options.trace = dir_ + "/trace";
    EXPECT_TRUE(session_begin(options, error)) << error;
    PictureHashes display(session_key_script(), closes_at);
    display_install(&display);
    Run run;
    run.status = solids_main();
    display_install(nullptr);
    EXPECT_TRUE(session_end(error)) << error;
    run.trace = read_file(options.trace);
    run.pictures = display.hashes;
    return run;
  }

  // The first line where two traces differ, for the failure message.
  static std::string first_difference(const std::string& a, const std::string& b) {
    std::vector<std::string> x = split_lines(a), y = split_lines(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
      const std::string none = "(none)";
      const std::string& p = i < x.size() ? x[i] : none;
      const std::string& q = i < y.size() ? y[i] : none;
      if (p != q) return "line " + std::to_string(i + 1) + ":\n  " + p + "\n  " + q;
    }
    return "none";
  }

  std::string dir_ = temp_dir();
};

TEST_F(RunAfterRunTest, EveryRunWritesTheTraceOfAFreshProcessWhateverRanBefore) {
  struct Script {
    const char* what;
    const char* keys;
    int64_t closes_at;    // the window closed in this frame; 0: never
    int64_t last_traced;  // the exit frame itself writes no trace line
  };
  const Script scripts[] = {
      {"every command, look and object, then ESC with the notice's key typed ahead",
       "3:z 6:k 9:l 12:q 15:w 18:h 21:j 24:v 27:b 30:a 32:m 34:n 36:r 40:r 44:t 48:o 52:r "
       "56:o 60:r 64:o 68:t 72:o 76:y 80:x 84:ESC 84:A",
       0, 83},
      {"three objects on, net look, moved and sped up, stopped with keys left over",
       "2:o 5:o 8:o 11:r 14:k 20:m 22:m 24:a 28:v 40:q 50:h 55:x 60:UP 60:b 60:c 60:d 60:STOP", 0,
       60},
      {"the octahedron filled, slowed, turned about z, the notice waiting for a key",
       "4:o 6:t 10:n 12:n 14:j 20:z 40:; 70:Q", 0, 39},
      {"outlines, nearer and bigger, the window closed with a key typed ahead",
       "3:r 4:r 8:l 12:v 16:w 25:y 30:k 30:m", 30, 30},
  };
  std::vector<std::string> fresh;
  for (const Script& script : scripts) {
    std::string keys = script.keys;
    if (script.closes_at != 0) keys += " " + std::to_string(script.closes_at) + ":STOP";
    RunResult result = run_solids({"--headless", "--keys", keys, "--trace", "-"});
    ASSERT_EQ(result.status, 0) << script.what << ": " << result.err;
    std::vector<std::string> lines = split_lines(result.out);
    ASSERT_FALSE(lines.empty()) << script.what;
    EXPECT_EQ(json_number(lines.back(), "frame"), script.last_traced) << script.what;
    fresh.push_back(result.out);
  }

  // Between them the scripts reach every object and every look.
  std::set<int> objects;
  std::set<std::pair<int, int>> looks;  // wire_mode, net_mode
  for (const std::string& trace : fresh) {
    for (const std::string& line : split_lines(trace)) {
      objects.insert(static_cast<int>(json_number(line, "object_index")));
      looks.insert({static_cast<int>(json_number(line, "wire_mode")),
                    static_cast<int>(json_number(line, "net_mode"))});
    }
  }
  EXPECT_EQ(objects, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(looks, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}}));

  // Each script twice, each time after another run (once right after
  // itself), as a page's visitor starts run after run.
  std::vector<Run> first(std::size(scripts));
  std::vector<bool> seen(std::size(scripts), false);
  for (std::size_t i : {0u, 1u, 2u, 3u, 3u, 2u, 1u, 0u}) {
    const Script& script = scripts[i];
    Run run = run_in_process(script.keys, script.closes_at);
    EXPECT_EQ(run.status, 0) << script.what;
    EXPECT_TRUE(run.trace == fresh[i])
        << script.what << (seen[i] ? ", again" : "") << ": the first difference from a fresh "
        << "process, " << first_difference(fresh[i], run.trace);
    if (!seen[i]) {
      EXPECT_FALSE(run.pictures.empty()) << script.what;
      first[i] = run;
      seen[i] = true;
    } else {
      EXPECT_TRUE(run.pictures == first[i].pictures) << script.what << ": other pictures";
    }
  }
}

}  // namespace
