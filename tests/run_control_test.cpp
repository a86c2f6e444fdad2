// The host's controls of the frame loop: the frame-rate ladder, pause and
// single steps, and what the title or status line says of them.
#include <gtest/gtest.h>

#include "host/core/run_control.h"

namespace {

TEST(FrameRateLadder, StepsUpAndDownFromAnyRateAndStopsAtTheEnds) {
  struct Case {
    int fps, faster, slower;
  };
  const Case cases[] = {
      {70, 140, 35}, {35, 70, 10}, {1, 5, 1},      {280, 0, 140},   {0, 0, 280},
      {50, 70, 35},  {2, 5, 1},    {1000, 0, 280}, {141, 280, 140},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faster_fps(c.fps), c.faster) << c.fps;
    EXPECT_EQ(slower_fps(c.fps), c.slower) << c.fps;
  }
  // The whole ladder, bottom to top and back.
  int fps = 1;
  std::vector<int> up = {fps};
  while (faster_fps(fps) != fps)
    up.push_back(fps = faster_fps(fps));
  EXPECT_EQ(up, (std::vector<int>{1, 5, 10, 35, 70, 140, 280, 0}));
  std::vector<int> down = {fps};
  while (slower_fps(fps) != fps)
    down.push_back(fps = slower_fps(fps));
  EXPECT_EQ(down, (std::vector<int>{0, 280, 140, 70, 35, 10, 5, 1}));
  EXPECT_EQ(fps_text(35), "35 fps");
  EXPECT_EQ(fps_text(0), "unpaced");
}

TEST(RunControl, PauseHoldsStepsLetOneFrameThroughEachAndGoingOnForgetsSteps) {
  RunControl control(70);
  EXPECT_FALSE(control.holding());
  EXPECT_EQ(control.status(-1), "");
  control.toggle_pause();
  EXPECT_TRUE(control.holding());
  EXPECT_FALSE(control.take_step());
  EXPECT_EQ(control.status(12), "PAUSED frame 12");

  control.step();
  control.step();  // two presses before the loop gets there: two frames
  EXPECT_FALSE(control.holding());
  EXPECT_TRUE(control.take_step());
  EXPECT_TRUE(control.take_step());
  EXPECT_FALSE(control.take_step());
  EXPECT_TRUE(control.holding()) << "a step leaves the run paused";

  control.step();
  control.toggle_pause();  // going on: the step is not kept for a later pause
  EXPECT_FALSE(control.paused());
  control.toggle_pause();
  EXPECT_TRUE(control.holding());
  control.toggle_pause();

  // A step while running pauses.
  control.step();
  EXPECT_TRUE(control.holding());
}

TEST(RunControl, TheRateIsShownOnceItHasBeenChosen) {
  RunControl control(70);
  EXPECT_EQ(control.faster(), 140);
  EXPECT_EQ(control.status(-1), "140 fps");
  EXPECT_EQ(control.status(3), "PAUSED frame 3  140 fps");
  EXPECT_EQ(control.slower(), 70);
  EXPECT_EQ(control.status(4), "PAUSED frame 4  70 fps") << "back at the start, still shown";
  RunControl unpaced(0);
  EXPECT_EQ(unpaced.status(-1), "");
  EXPECT_EQ(unpaced.faster(), 0);  // already at the top
  EXPECT_EQ(unpaced.status(-1), "unpaced");
  EXPECT_EQ(unpaced.slower(), 280);
  EXPECT_EQ(unpaced.status(-1), "280 fps");
}

}  // namespace
