// The overlay the launcher fills for a back-end to draw over the picture,
// taken where a back-end takes it (when a page is presented) in a headless
// run through every solid and look, against the trace line of the same frame:
// the same points, the same verdicts, the boxes of the right generations, the
// numbers written as the trace writes them. And the host's pause seen from
// the run loop: a back-end that holds changes no frame and no trace line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/core/host_display.h"
#include "host/headless/display.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/trace.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "tests/support.h"

namespace {

// Headless, and at every presented page the overlay as a window would fill it.
class OverlayWatcher : public HeadlessDisplay {
 public:
  explicit OverlayWatcher(KeyScript* script)
      : HeadlessDisplay([script] { return script->take_next(); }) {}
  void present(const uint8_t*) override {
    Overlay overlay;
    if (OverlaySource fill = display_overlay_source()) fill(overlay);
    seen.push_back(overlay);
  }
  std::vector<Overlay> seen;
};

// The raw text of a top-level field's value in a trace line.
std::string json_token(const std::string& line, const std::string& field) {
  size_t at = line.find("\"" + field + "\":");
  if (at == std::string::npos) return "";
  at += field.size() + 3;
  return line.substr(at, line.find_first_of(",}", at) - at);
}

// The box erase_points() clears around the first count points: from the
// page's far corner inward, so a point left of or above the page leaves the
// box reaching that edge.
OverlayBox box_of(const std::vector<double>& xy, int count) {
  OverlayBox b{640, 350, 0, 0, OverlayInk::white};
  for (int i = 0; i < count; ++i) {
    auto x = static_cast<int16_t>(xy[2 * i]), y = static_cast<int16_t>(xy[2 * i + 1]);
    if (x < b.left) b.left = x;
    if (x > b.right) b.right = x;
    if (y < b.top) b.top = y;
    if (y > b.bottom) b.bottom = y;
  }
  return b;
}

bool has_text(const Overlay& overlay, const std::string& text) {
  for (int i = 0; i < overlay.text_count; ++i)
    if (text == overlay.texts[i].text) return true;
  return false;
}

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }
};

TEST_F(OverlayTest, EveryPresentedPageGetsTheOverlayOfTheStateItsTraceLineReports) {
  const std::string trace = temp_dir() + "/trace.jsonl";
  SessionOptions options;
  options.trace = trace;
  options.frames = 330;
  // Every solid, the three looks, the object moved off the page's left and
  // top edges and brought near, the speed turned back, the picture mirrored.
  std::string error;
  int64_t stop = 0;
  // B every frame, so that the random axis switch cannot stop it short.
  std::string script =
      "20:o 40:r 60:o 80:r 100:o 120:t 140:o 150:l 160:l 170:w 190:h 230:m 232:n 233:n 234:n";
  // Appended piece by piece, not " " + ...: GCC 12 warns falsely (-Wrestrict) in Release.
  for (int f = 250; f < 300; ++f) {
    script += ' ';
    script += std::to_string(f);
    script += ":b";
  }
  ASSERT_TRUE(parse_key_script(script + " 300:y", options.keys, stop, error)) << error;
  ASSERT_TRUE(session_begin(options, error)) << error;
  OverlayWatcher watcher(session_key_script());
  watcher.seen.reserve(400);
  display_install(&watcher);
  display_set_overlay_source(trace_overlay);
  EXPECT_EQ(solids_main(), 0);
  display_install(nullptr);
  ASSERT_TRUE(session_end(error)) << error;

  std::vector<std::string> lines = split_lines(read_file(trace));
  ASSERT_EQ(lines.size(), 330u);
  ASSERT_EQ(watcher.seen.size(), lines.size()) << "one page presented a frame";
  bool culled_seen = false, off_page_seen = false, mirrored_seen = false;
  for (size_t f = 0; f < lines.size(); ++f) {
    const std::string& line = lines[f];
    const Overlay& o = watcher.seen[f];
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const int vertices = static_cast<int>(json_number(line, "vertex_count"));
    const int faces = static_cast<int>(json_number(line, "face_count"));
    std::vector<double> now = json_numbers(line, "screen_now");
    std::vector<double> old = json_numbers(line, "screen_old");
    std::vector<double> visible = json_numbers(line, "visible");

    ASSERT_EQ(static_cast<int>(o.marks.size()), vertices);
    for (int i = 0; i < vertices; ++i) {
      EXPECT_EQ(o.marks[i].at.x, now[2 * i]);
      EXPECT_EQ(o.marks[i].at.y, now[2 * i + 1]);
      EXPECT_EQ(std::string(o.marks[i].label), std::to_string(i));
      off_page_seen |= now[2 * i] < 0 || now[2 * i + 1] < 0;
    }
    ASSERT_EQ(static_cast<int>(o.polygons.size()), faces);
    for (int j = 0; j < faces; ++j) {
      EXPECT_EQ(o.polygons[j].ink, visible[j] != 0 ? OverlayInk::green : OverlayInk::red);
      EXPECT_EQ(std::string(o.polygons[j].label), std::to_string(j));
      culled_seen |= visible[j] == 0;
      // Each corner is one of this frame's vertex points.
      const OverlayPoint* corners = o.corners_of(o.polygons[j]);
      for (int k = 0; k < o.polygons[j].count; ++k) {
        bool found = false;
        for (int i = 0; i < vertices; ++i)
          found |= corners[k].x == now[2 * i] && corners[k].y == now[2 * i + 1];
        EXPECT_TRUE(found) << "face " << j << " corner " << k;
      }
    }
    // The box erased on this page (two frames ago) and this frame's.
    ASSERT_EQ(o.box_count, 2);
    OverlayBox erased = box_of(old, vertices), drawn = box_of(now, vertices);
    EXPECT_EQ(o.boxes[0].ink, OverlayInk::cyan);
    EXPECT_EQ(o.boxes[1].ink, OverlayInk::orange);
    EXPECT_EQ(
        (std::vector<int>{o.boxes[0].left, o.boxes[0].top, o.boxes[0].right, o.boxes[0].bottom}),
        (std::vector<int>{erased.left, erased.top, erased.right, erased.bottom}));
    EXPECT_EQ(
        (std::vector<int>{o.boxes[1].left, o.boxes[1].top, o.boxes[1].right, o.boxes[1].bottom}),
        (std::vector<int>{drawn.left, drawn.top, drawn.right, drawn.bottom}));
    // The numbers, as the trace writes them.
    const int command = static_cast<int>(json_number(line, "command"));
    std::string command_text = "command " + std::to_string(command);
    if (command > 32 && command < 127) command_text += std::string(" '") + char(command) + "'";
    EXPECT_TRUE(has_text(o, command_text)) << command_text;
    EXPECT_TRUE(has_text(o, "rot_speed " + json_token(line, "rot_speed")));
    EXPECT_TRUE(has_text(o, "size_factor " + json_token(line, "size_factor")));
    std::vector<double> eye = json_numbers(line, "eye");
    size_t eye_at = line.find("\"eye\":[") + 7;
    std::string eye_text = line.substr(eye_at, line.find(']', eye_at) - eye_at);
    for (char& c : eye_text)
      if (c == ',') c = ' ';
    EXPECT_TRUE(has_text(o, "eye " + eye_text)) << eye_text;
    mirrored_seen |= json_number(line, "size_factor") < 0;
  }
  EXPECT_TRUE(culled_seen);
  EXPECT_TRUE(off_page_seen) << "the keys no longer move the object off the page";
  EXPECT_TRUE(mirrored_seen) << "the keys no longer mirror the picture";
}

// A back-end that holds between frames, as a paused window does, stepping
// the run on by itself, and checks that it is asked at the right moment.
class HoldingDisplay : public HeadlessDisplay {
 public:
  explicit HoldingDisplay(KeyScript* script)
      : HeadlessDisplay([script] { return script->take_next(); }) {}
  bool paused() const override { return true; }
  void hold(int64_t frame) override {
    holds.push_back(frame);
    // Keys typed while paused wait in the buffer for the next frame.
    if (frame == 7) key_push('o', 0x18);
    // The trace is on disk up to this frame before the wait.
    traced.push_back(split_lines(written_so_far(trace)).size());
  }
  std::string trace;
  std::vector<int64_t> holds;
  std::vector<size_t> traced;
};

TEST_F(OverlayTest, AHoldingBackEndIsAskedBetweenFramesWithTheTraceWrittenAndChangesNothing) {
  const std::string dir = temp_dir();
  auto run = [&](bool holding, const std::string& path) {
    reset_all_state();
    SessionOptions options;
    options.trace = path;
    options.frames = 20;
    std::string error;
    int64_t stop = 0;
    EXPECT_TRUE(parse_key_script(holding ? "3:r" : "3:r 8:o", options.keys, stop, error));
    EXPECT_TRUE(session_begin(options, error)) << error;
    HoldingDisplay display(session_key_script());
    display.trace = path;
    HeadlessDisplay plain([] { return session_key_script()->take_next(); });
    host_display_install(holding ? static_cast<HostDisplay*>(&display) : &plain);
    EXPECT_EQ(solids_main(), 0);
    host_display_install(nullptr);
    EXPECT_TRUE(session_end(error)) << error;
    return display;
  };
  HoldingDisplay held = run(true, dir + "/held.jsonl");
  run(false, dir + "/plain.jsonl");
  // Held after every frame but the last, which ends the run.
  std::vector<int64_t> frames;
  for (int64_t f = 1; f < 20; ++f)
    frames.push_back(f);
  EXPECT_EQ(held.holds, frames);
  for (size_t i = 0; i < held.traced.size(); ++i)
    EXPECT_EQ(held.traced[i], static_cast<size_t>(held.holds[i]))
        << "trace not written before the hold";
  // The key pushed while held after frame 7 is read by frame 8, as a key
  // scripted for frame 8 is.
  EXPECT_EQ(read_file(dir + "/held.jsonl"), read_file(dir + "/plain.jsonl"));
}

}  // namespace
