// Paced runs cost almost nothing: the program run for 5 seconds at 70 frames
// a second, headless but with the window's frame pacing, uses under 2% of one
// core: the CPU time of this process over the 5 seconds the frames take, so
// that other processes loading the machine change neither figure. What the
// window adds, turning the page into its pixels, is measured by the
// benchmarks. The sanitized build is several times slower and gets a looser
// bound.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/core/pacing.h"
#include "host/headless/display.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/graphics.h"
#include "program/driver.h"
#include "tests/support.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr double cpu_share_limit = 0.10;
#else
constexpr double cpu_share_limit = 0.02;
#endif

namespace {

// Headless keys with the window back-end's pacing.
class PacedDisplay : public HeadlessDisplay {
 public:
  PacedDisplay(KeyScript* script, int fps)
      : HeadlessDisplay([script] { return script->take_next(); }), pacer_(fps) {}
  void pace() override { pacer_.pace(); }

 private:
  FramePacer pacer_;
};

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

TEST(PacedTest, FiveSecondsAtSeventyFramesASecondUseUnderTwoPerCentOfACore) {
  reset_all_state();
  constexpr int fps = 70;
  constexpr int seconds = 5;
  SessionOptions options;
  options.frames = fps * seconds;
  // The cube in the filled look, then in net, then the prism: the dearest looks.
  options.keys = {{100, 'r', 0}, {200, 'o', 0}, {201, 'o', 0}, {202, 'o', 0}, {250, 't', 0}};
  std::string error;
  ASSERT_TRUE(session_begin(options, error)) << error;
  PacedDisplay paced(session_key_script(), fps);
  display_install(&paced);
  auto wall_start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  EXPECT_EQ(solids_main(), 0);
  double cpu = cpu_seconds() - cpu_start;
  double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  display_install(nullptr);
  EXPECT_TRUE(session_end(error)) << error;
  reset_all_state();

  // The frames' own time, not the wall clock's: a loaded machine may stretch
  // the run, never the CPU time it needs.
  const double share = cpu / seconds;
  std::printf("paced run: %d frames in %.3f s wall, %.4f s CPU: %.3f%% of one core\n",
              fps * seconds, wall, cpu, share * 100.0);
  RecordProperty("cpu_share_percent", std::to_string(share * 100.0));
  EXPECT_GT(wall, seconds - 0.1) << "the run was not paced";
  EXPECT_LT(wall, seconds * 1.5) << "the pacing waits too long";
  EXPECT_LT(share, cpu_share_limit);
}

}  // namespace
