// The command keys end to end: the program run headless with scripted keys,
// its state read back from the trace and its pictures from screenshots; the
// closing notice's key wait run in process. Frames 5 to 41 have no random
// axis switch (frame 4 draws 1, frame 42 draws 2), so a key pressed there
// stays in force; one held across a switch is pressed every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "host/headless/display.h"
#include "launcher/key_script.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "tests/support.h"

namespace {

struct Traced {
  int status;
  std::vector<std::string> lines;  // lines[f - 1] is frame f
  std::string err;
};

Traced run(const std::string& keys, int frames, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--headless", "--trace", "-", "--keys", keys};
  if (frames > 0) {
    args.push_back("--frames");
    args.push_back(std::to_string(frames));
  }
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult r = run_solids(args);
  return {r.status, split_lines(r.out), r.err};
}

// The same script with every key letter in upper case.
std::string upper(const std::string& keys) {
  std::string out = keys;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == ':') out[i + 1] = static_cast<char>(std::toupper(out[i + 1]));
  }
  return out;
}

// "F:key" for every frame from first to last.
std::string every_frame(const std::string& key, int first, int last) {
  std::string out;
  for (int f = first; f <= last; ++f)
    out += std::to_string(f) + ":" + key + " ";
  return out;
}

float as_float(double v) {
  return static_cast<float>(v);
}
float num(const Traced& r, int frame, const char* field) {
  return as_float(json_number(r.lines.at(frame - 1), field));
}
std::vector<double> nums(const Traced& r, int frame, const char* field) {
  return json_numbers(r.lines.at(frame - 1), field);
}
int command_at(const Traced& r, int frame) {
  return static_cast<int>(json_number(r.lines.at(frame - 1), "command"));
}
// Coordinate c (0 x, 1 y, 2 z) of every vertex.
std::vector<double> coords(const Traced& r, int frame, int c) {
  std::vector<double> all = nums(r, frame, "vertices"), out;
  for (std::size_t i = c; i < all.size(); i += 3)
    out.push_back(all[i]);
  return out;
}

struct KeyRow {
  std::string keys;  // lower case; the upper-case script must give the same run
  int frames;
  void (*check)(const Traced&);
};

TEST(CommandRunTest, EveryCommandKeyActsAndUpperCaseActsAlike) {
  const KeyRow rows[] = {
      {"5:k", 8,
       [](const Traced& r) {
         EXPECT_EQ(nums(r, 8, "eye")[2], -11.0);
         EXPECT_EQ(command_at(r, 8), 'k');
       }},
      {"5:l", 20,
       [](const Traced& r) {
         EXPECT_EQ(nums(r, 15, "eye")[2], -3.5);
         EXPECT_EQ(nums(r, 16, "eye")[2], -3.0);
         EXPECT_EQ(nums(r, 20, "eye")[2], -3.0);
         EXPECT_EQ(nums(r, 20, "vertices"), nums(r, 4, "vertices")) << "no rotation under L";
         EXPECT_EQ(command_at(r, 20), 'l');
       }},
      {"5:q", 5, [](const Traced& r) { EXPECT_EQ(as_float(nums(r, 5, "eye")[0]), -0.1f); }},
      {"5:w", 5, [](const Traced& r) { EXPECT_EQ(as_float(nums(r, 5, "eye")[0]), 0.1f); }},
      {"5:h", 5, [](const Traced& r) { EXPECT_EQ(as_float(nums(r, 5, "eye")[1]), 0.1f); }},
      {"5:j", 5, [](const Traced& r) { EXPECT_EQ(as_float(nums(r, 5, "eye")[1]), -0.1f); }},
      {"5:v", 5, [](const Traced& r) { EXPECT_EQ(num(r, 5, "size_factor"), 1.8499999046325684f); }},
      {"5:b", 5, [](const Traced& r) { EXPECT_EQ(num(r, 5, "size_factor"), 1.75f); }},
      {"5:a", 6,
       [](const Traced& r) {
         std::vector<double> before = coords(r, 4, 0), after = coords(r, 6, 0);
         for (std::size_t i = 0; i < before.size(); ++i)
           EXPECT_NEAR(after[i] - before[i], 0.1, 1e-6) << i;
         EXPECT_EQ(coords(r, 6, 1), coords(r, 4, 1));
         EXPECT_EQ(coords(r, 6, 2), coords(r, 4, 2));
       }},
      {"5:m", 6,
       [](const Traced& r) {
         EXPECT_EQ(num(r, 5, "rot_speed"), 0.14000000059604645f);
         EXPECT_EQ(num(r, 5, "rot_sin"), 0.13954311609268188f);
         EXPECT_EQ(command_at(r, 5), 'x');
         EXPECT_NE(coords(r, 6, 1), coords(r, 5, 1)) << "turning about x again";
       }},
      {"5:n", 5,
       [](const Traced& r) {
         EXPECT_EQ(num(r, 5, "rot_speed"), 0.11999999731779099f);
         EXPECT_EQ(command_at(r, 5), 'x');
       }},
      {"5:r 7:r 9:r 11:t", 11,
       [](const Traced& r) {
         int want[][2] = {{1, 1}, {1, 0}, {1, 1}, {0, 0}};
         for (int i = 0; i < 4; ++i) {
           int f = 5 + 2 * i;
           EXPECT_EQ(json_number(r.lines[f - 1], "wire_mode"), want[i][0]) << f;
           EXPECT_EQ(json_number(r.lines[f - 1], "net_mode"), want[i][1]) << f;
           EXPECT_EQ(command_at(r, f), 'x');
         }
       }},
      {"5:o 6:o", 6,
       [](const Traced& r) {
         EXPECT_EQ(json_number(r.lines[4], "object_index"), 1);
         EXPECT_EQ(json_number(r.lines[4], "vertex_count"), 6);
         EXPECT_EQ(command_at(r, 5), 'y');
         EXPECT_EQ(json_number(r.lines[5], "object_index"), 2);
         EXPECT_EQ(command_at(r, 6), 'x');
       }},
      {"5:z", 7,
       [](const Traced& r) {
         EXPECT_EQ(coords(r, 7, 2), coords(r, 4, 2));
         EXPECT_NE(coords(r, 7, 0), coords(r, 4, 0));
         EXPECT_EQ(command_at(r, 7), 'z');
       }},
      {"5:y", 7,
       [](const Traced& r) {
         EXPECT_EQ(coords(r, 7, 1), coords(r, 4, 1));
         EXPECT_NE(coords(r, 7, 0), coords(r, 4, 0));
         EXPECT_EQ(command_at(r, 7), 'y');
       }},
      {"5:y 6:x", 7,
       [](const Traced& r) {
         EXPECT_EQ(coords(r, 7, 0), coords(r, 5, 0));
         EXPECT_NE(coords(r, 7, 1), coords(r, 5, 1));
         EXPECT_EQ(command_at(r, 7), 'x');
       }},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.keys);
    Traced lower = run(row.keys, row.frames);
    ASSERT_EQ(lower.status, 0) << lower.err;
    ASSERT_EQ(lower.lines.size(), static_cast<std::size_t>(row.frames));
    row.check(lower);
    Traced capital = run(upper(row.keys), row.frames);
    ASSERT_EQ(capital.status, 0) << capital.err;
    EXPECT_EQ(capital.lines, lower.lines) << upper(row.keys);
  }
}

TEST(CommandRunTest, KeysHeldEveryFrameGiveTheWorkedFigures) {
  // L from the start: exactly -3.0 after 12 frames, and it stays there.
  Traced l = run(every_frame("L", 1, 16), 16);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(nums(l, 11, "eye")[2], -3.5);
  EXPECT_EQ(nums(l, 12, "eye")[2], -3.0);
  EXPECT_EQ(nums(l, 16, "eye")[2], -3.0);

  // Thirteen N presses: a tiny speed, not zero; a fourteenth turns it round.
  Traced n = run(every_frame("N", 1, 14), 14);
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(num(n, 13, "rot_speed"), as_float(3.501772871672415e-09));
  EXPECT_EQ(num(n, 14, "rot_speed"), as_float(-0.009999996051192284));

  // B held: nearly zero after 36 frames, negative after 37.
  Traced b = run(every_frame("b", 1, 37), 37);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(num(b, 36, "size_factor"), as_float(5.446374302664481e-07));
  EXPECT_LT(num(b, 37, "size_factor"), 0.0f);
  std::vector<double> points = nums(b, 36, "screen_now");
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(points[2 * i], 300, 1) << i;
    EXPECT_NEAR(points[2 * i + 1], 176, 1) << i;
  }

  // K pressed once at frame 40 is replaced by the switch at frame 42; held
  // every frame it goes on.
  Traced once = run("40:k", 44);
  Traced held = run(every_frame("k", 40, 44), 44);
  EXPECT_EQ(nums(once, 44, "eye")[2], -10.0);
  EXPECT_EQ(command_at(once, 42), 'y');
  EXPECT_EQ(nums(held, 44, "eye")[2], -11.5);
  EXPECT_EQ(command_at(held, 44), 'k');
}

TEST(CommandRunTest, KeysWithoutACommandOnlyStopTheObject) {
  struct Case {
    const char* key;
    int command;  // the code with bit 5 set, as a signed 8-bit character
  } cases[] = {
      {"0", '0'},   {"5", '5'},      {"9", '9'},         {"SPACE", ' '}, {"ENTER", '-'},
      {"TAB", ')'}, {"CTRL-C", '#'}, {"BACKSPACE", '('}, {"c", 'c'},     {"D", 'd'},
      {"e", 'e'},   {"F", 'f'},      {"g", 'g'},         {"I", 'i'},     {"p", 'p'},
      {"S", 's'},   {"u", 'u'},      {"#128", -96},      {"#200", -24},  {"#255", -1},
      {"#223", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Traced r = run(std::string("10:") + c.key, 15);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 15u);
    EXPECT_NE(nums(r, 9, "vertices"), nums(r, 8, "vertices")) << "turning before the key";
    for (int f = 10; f <= 15; ++f) {
      EXPECT_EQ(command_at(r, f), c.command) << f;
      EXPECT_EQ(nums(r, f, "vertices"), nums(r, 9, "vertices")) << f;
      EXPECT_EQ(nums(r, f, "eye"), nums(r, 9, "eye")) << f;
      EXPECT_EQ(num(r, f, "size_factor"), num(r, 9, "size_factor")) << f;
      EXPECT_EQ(num(r, f, "rot_speed"), num(r, 9, "rot_speed")) << f;
      EXPECT_EQ(json_number(r.lines[f - 1], "object_index"), 0) << f;
      EXPECT_EQ(json_number(r.lines[f - 1], "wire_mode"), 0) << f;
    }
  }
}

TEST(CommandRunTest, CursorKeyStopsAndItsScanCodeWaitsForTheNextKey) {
  // UP gives 0, a space; its scan code 72, 'H', is read as 'h' only once a
  // later key is waiting, and that key in the frame after.
  Traced r = run("10:UP 15:X", 17);
  ASSERT_EQ(r.status, 0) << r.err;
  for (int f = 10; f <= 14; ++f) {
    EXPECT_EQ(command_at(r, f), ' ') << f;
    EXPECT_EQ(nums(r, f, "vertices"), nums(r, 9, "vertices")) << f;
  }
  EXPECT_EQ(command_at(r, 15), 'h');
  EXPECT_EQ(as_float(nums(r, 15, "eye")[1]), 0.1f);
  EXPECT_EQ(command_at(r, 16), 'x');
  EXPECT_NE(nums(r, 16, "vertices"), nums(r, 15, "vertices"));

  // With no later key the scan code is never read.
  Traced alone = run("10:UP", 30);
  ASSERT_EQ(alone.status, 0) << alone.err;
  for (int f = 10; f <= 30; ++f)
    EXPECT_EQ(command_at(alone, f), ' ') << f;
  EXPECT_EQ(nums(alone, 30, "eye"), nums(alone, 9, "eye"));
}

TEST(CommandRunTest, FunctionKeyOneThenAnyKeyEndsTheRun) {
  // F1's scan code 59 is ';' already: it ends the program once a key follows.
  Traced r = run("10:F1 15:a", 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.lines.size(), 14u);
  EXPECT_EQ(command_at(r, 14), ' ');
}

TEST(CommandRunTest, EscAndSemicolonEndTheRunWithTheNoticeAndStatusZero) {
  for (const char* key : {"ESC", ";", "#27", "#59"}) {
    SCOPED_TRACE(key);
    std::string shot = temp_dir() + "/end.png";
    Traced r = run(std::string("10:") + key, 0, {"--screenshot", shot});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), 9u) << "no picture drawn in the frame of the exit key";
    std::vector<uint8_t> end = read_shot(shot);
    EXPECT_EQ(end[240 * screen_width + 410], RED);
    EXPECT_EQ(end[300 * screen_width + 600], LIGHTGRAY);
    EXPECT_EQ(end[300 * screen_width + 630], BLACK);
  }
}

// Non-black pixels above the banner outside a box.
int lit_outside(const std::vector<uint8_t>& pixels, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = 0; y < 290; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (x >= left && x <= right && y >= top && y <= bottom) continue;
      n += pixels[y * screen_width + x] != BLACK;
    }
  }
  return n;
}

TEST(CommandRunTest, AfterTheObjectStepTheOldObjectIsGoneFromBothPages) {
  // The cube slides one unit right (A for 20 frames), then O brings the
  // octahedron at the origin: no part of the cube may be left on either page.
  std::string dir = temp_dir();
  std::vector<std::string> shots;
  for (int f : {24, 25, 26, 27}) {
    shots.push_back("--shot");
    shots.push_back(std::to_string(f) + ":" + dir + "/" + std::to_string(f) + ".png");
  }
  Traced r = run("5:A 25:O", 27, shots);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 27u);
  ASSERT_EQ(json_number(r.lines[24], "object_index"), 1);
  EXPECT_EQ(json_number(r.lines[24], "page"), json_number(r.lines[23], "page"))
      << "the new object is drawn on the page on show";
  for (int f : {24, 25, 26, 27}) {
    std::vector<double> p = nums(r, f, "screen_now");
    int n = static_cast<int>(json_number(r.lines[f - 1], "vertex_count"));
    int left = 640, top = 350, right = 0, bottom = 0;
    for (int i = 0; i < n; ++i) {
      left = std::min(left, static_cast<int>(p[2 * i]));
      right = std::max(right, static_cast<int>(p[2 * i]));
      top = std::min(top, static_cast<int>(p[2 * i + 1]));
      bottom = std::max(bottom, static_cast<int>(p[2 * i + 1]));
    }
    std::vector<uint8_t> shown = read_shot(dir + "/" + std::to_string(f) + ".png");
    if (f == 24) {
      // The fixture: the cube reaches well beyond where the octahedron will be.
      std::vector<double> octa = nums(r, 25, "screen_now");
      int octa_right = 0;
      for (int i = 0; i < 6; ++i)
        octa_right = std::max(octa_right, static_cast<int>(octa[2 * i]));
      EXPECT_GT(right, octa_right + 20);
      continue;
    }
    EXPECT_EQ(lit_outside(shown, left, top, right, bottom), 0) << "frame " << f;
  }
}

class NoticeKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }

  // Runs the program in process, headless, with a key script; returns the status.
  static int run_in_process(const std::string& keys, KeyScript*& script) {
    SessionOptions options;
    std::string error;
    EXPECT_TRUE(parse_key_script(keys, options.keys, error)) << error;
    options.frames = 200;
    EXPECT_TRUE(session_begin(options, error)) << error;
    script = session_key_script();
    HeadlessDisplay headless([script] { return script->take_next(); });
    display_install(&headless);
    int status = solids_main();
    display_install(nullptr);
    return status;
  }
};

TEST_F(NoticeKeyTest, AKeyTypedAheadEndsTheNoticeAtOnce) {
  KeyScript* script = nullptr;
  EXPECT_EQ(run_in_process("10:ESC 10:A 30:B", script), 0);
  EXPECT_FALSE(graphics_active());
  EXPECT_EQ(key_buffer_count(), 0) << "the typed-ahead key was read by the notice";
  EXPECT_FALSE(script->done()) << "the notice did not wait for a further key";
}

TEST_F(NoticeKeyTest, WithoutAKeyWaitingTheNoticeWaitsForOne) {
  KeyScript* script = nullptr;
  EXPECT_EQ(run_in_process("10:; 30:B 31:C", script), 0);
  EXPECT_FALSE(graphics_active());
  EXPECT_EQ(key_buffer_count(), 0);
  EXPECT_FALSE(script->done()) << "exactly one key taken";
  EXPECT_TRUE(script->take_next()) << "C is left";
  EXPECT_FALSE(script->take_next());
}

}  // namespace
