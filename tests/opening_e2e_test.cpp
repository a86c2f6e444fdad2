// Solids opened in the window under Xvfb: its title naming the object on
// show as O steps on, and files dropped on it as a file manager drops them
// (tests/e2e/x11_drop.c speaks the drag source's side of XDND): a fresh run
// on the file dropped, one that does not load said in the title and on
// standard error while the run goes on, paused or not.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

const char* const tetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const std::string dash = "solids \xE2\x80\x94 ";

class OpeningWindow : public WindowE2E {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  void drop(const std::vector<std::string>& names) {
#ifdef SOLIDS_X11_DROP
    std::vector<std::string> argv = {SOLIDS_X11_DROP, window_};
    for (const std::string& name : names)
      argv.push_back(dir_ + "/" + name);
    Output dropped = capture(argv, env(), true);
    ASSERT_EQ(dropped.status, 0) << "x11_drop: " << dropped.text;
#else
    (void)names;
    FAIL() << "built without X11: no helper to drop files";
#endif
  }
  bool wait_for_title_is(const std::string& want) {
    return wait_for_title([&](const std::string& t) { return t.rfind(want + "\n", 0) == 0; });
  }
  static bool on(const std::string& frame, const std::string& object) {
    return frame.find("\"object\":\"" + object + "\"") != std::string::npos;
  }
};

TEST_F(OpeningWindow, TheTitleNamesTheObjectOnShowAndFollowsO) {
  write("a.obj", tetrahedron);
  ASSERT_NO_FATAL_FAILURE(start({"a.obj"}));
  EXPECT_TRUE(wait_for_title_is(dash + "a.obj")) << title();
  ASSERT_NO_FATAL_FAILURE(key("o"));
  EXPECT_TRUE(wait_for_title_is(dash + "cube")) << title();
  ASSERT_NO_FATAL_FAILURE(key("o"));
  EXPECT_TRUE(wait_for_title_is(dash + "octahedron")) << title();
  // And with the title's other parts: the pause.
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
  EXPECT_TRUE(wait_for_title([&](const std::string& t) {
    return t.rfind(dash + "octahedron  [PAUSED frame ", 0) == 0;
  })) << title();
  last_key("ctrl+F9 Escape x");
  EXPECT_EQ(program_.wait(e2e_deadline), 0);
}

TEST_F(OpeningWindow, AFileDroppedStartsAFreshRunOnItAndABadOneLeavesTheRun) {
  if (!have_tool("xdotool")) GTEST_SKIP() << "xdotool is missing";
  write("b.obj", tetrahedron);
  write("c.obj", tetrahedron);
  write("bad.obj", "v 0 0 0\nv 1 0 nan\nf 1 2 1\n");
  ASSERT_NO_FATAL_FAILURE(start({}));
  EXPECT_TRUE(wait_for_title_is("solids")) << title();
  ASSERT_TRUE(wait_for_frames(30));

  ASSERT_NO_FATAL_FAILURE(drop({"b.obj"}));
  // A fresh run: its trace starts again at frame 1, on the file.
  ASSERT_TRUE(wait_for_frame([](const std::string& f) {
    return on(f, "b.obj") && json_number(f, "object_index") == 4;
  })) << trace().back();
  EXPECT_LT(json_number(trace().front(), "frame"), 30) << trace().front();
  EXPECT_TRUE(wait_for_title_is(dash + "b.obj")) << title();

  // A file that does not load: said, and the run goes on, on b.obj.
  const double before = json_number(trace().back(), "frame");
  ASSERT_NO_FATAL_FAILURE(drop({"bad.obj"}));
  EXPECT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("b.obj  - ") != std::string::npos && t.find("bad.obj:2:") != std::string::npos;
  })) << title();
  EXPECT_TRUE(wait_for_frame([&](const std::string& f) {
    return on(f, "b.obj") && json_number(f, "frame") > before + 10;
  })) << "the run did not go on";
  const std::string said = read_file(dir_ + "/output.txt");
  EXPECT_NE(said.find("solids: " + dir_ + "/bad.obj:2: "), std::string::npos) << said;

  // Paused, a bad file leaves it paused; a good one starts the fresh run,
  // paused after its first frame.
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
  ASSERT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("PAUSED") != std::string::npos;
  })) << title();
  const std::size_t held = trace().size();
  ASSERT_NO_FATAL_FAILURE(drop({"bad.obj"}));
  EXPECT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("bad.obj:2:") != std::string::npos;
  })) << title();
  EXPECT_EQ(trace().size(), held);
  EXPECT_NE(title().find("PAUSED"), std::string::npos) << title();
  ASSERT_NO_FATAL_FAILURE(drop({"c.obj"}));
  ASSERT_TRUE(wait_for_frame([](const std::string& f) {
    return on(f, "c.obj") && json_number(f, "object_index") == 5;
  })) << trace().back();
  EXPECT_TRUE(wait_for_title([&](const std::string& t) {
    return t.rfind(dash + "c.obj  [PAUSED frame 1]", 0) == 0;
  })) << title();
  EXPECT_EQ(trace().size(), 1u);
  last_key("ctrl+F9 Escape x");
  EXPECT_EQ(program_.wait(e2e_deadline), 0);
}

}  // namespace
