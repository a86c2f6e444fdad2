// Solids opened in the window under Xvfb: its title naming the object on
// show as O steps on, and files dropped on it as a file manager drops them
// (tests/e2e/x11_drop.c speaks the drag source's side of XDND), several at
// once: a fresh run on the first file dropped, one that does not load said
// in the title and on standard error while the run goes on, paused or not;
// and "Open with" from the desktop entry of an installed tree (cmake
// --install into a folder of the test's own), with the types of the formats
// found by shared-mime-info.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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
  write("d.obj", tetrahedron);
  write("bad.obj", "v 0 0 0\nv 1 0 nan\nf 1 2 1\n");
  ASSERT_NO_FATAL_FAILURE(start({}));
  EXPECT_TRUE(wait_for_title_is("solids")) << title();
  ASSERT_TRUE(wait_for_frames(30));

  // Two at once, as a file manager drops a selection.
  ASSERT_NO_FATAL_FAILURE(drop({"b.obj", "d.obj"}));
  // A fresh run: its trace starts again at frame 1, on the first file.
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
    return on(f, "c.obj") && json_number(f, "object_index") == 6;
  })) << trace().back();
  EXPECT_TRUE(wait_for_title([&](const std::string& t) {
    return t.rfind(dash + "c.obj  [PAUSED frame 1]", 0) == 0;
  })) << title();
  EXPECT_EQ(trace().size(), 1u);
  last_key("ctrl+F9 Escape x");
  EXPECT_EQ(program_.wait(e2e_deadline), 0);
}

// The installed tree as a desktop sees it: our MIME definition in its
// database gives PLY and OFF files their types, by name and by content; the
// entry is the registered application of every type it names; and launched
// as a file manager's "Open with" launches it (gio launch, which substitutes
// the file for %F), it opens the window on the file.
TEST_F(OpeningWindow, OpenWithFromTheInstalledDesktopEntry) {
  for (const char* tool : {"gio", "update-mime-database", "update-desktop-database", "cmake"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is missing";
  const std::string prefix = dir_ + "/prefix", share = prefix + "/share";
  Output installed =
      capture({"cmake", "--install", SOLIDS_BUILD_DIR, "--prefix", prefix}, {}, true);
  ASSERT_EQ(installed.status, 0) << installed.text;
  ASSERT_EQ(capture({"update-mime-database", share + "/mime"}, {}, true).status, 0);
  ASSERT_EQ(capture({"update-desktop-database", share + "/applications"}, {}, true).status, 0);
  // Only the installed tree's data: the machine's own would answer for it.
  const std::vector<std::string> desktop = {
      "PATH=" + prefix + "/bin:/usr/bin:/bin", "XDG_DATA_DIRS=" + share,
      "XDG_DATA_HOME=" + dir_ + "/none", "XDG_CONFIG_HOME=" + dir_ + "/none",
      "XDG_CONFIG_DIRS=" + dir_ + "/none"};
  write("cube.ply", "ply\nformat ascii 1.0\nend_header\n");
  write("by-content", "ply\r\nformat binary_little_endian 1.0\nend_header\n");
  write("cube.off", "OFF\n0 0 0\n");
  write("by-content-too", "OFF\n0 0 0\n");
  struct Typed {
    std::string file, type;
  } typed[] = {
      {dir_ + "/cube.ply", "model/x-ply"},
      {dir_ + "/by-content", "model/x-ply"},
      {dir_ + "/cube.off", "model/x-off"},
      {dir_ + "/by-content-too", "model/x-off"},
      {share + "/solids/examples/icosahedron.off", "model/x-off"},
  };
  for (const Typed& t : typed) {
    Output info = capture({"gio", "info", "-a", "standard::content-type", t.file}, desktop);
    EXPECT_NE(info.text.find("standard::content-type: " + t.type + "\n"), std::string::npos)
        << t.file << ":\n"
        << info.text;
  }
  const std::string id = std::string(SOLIDS_APP_ID) + ".desktop";
  const std::string entry = read_file(share + "/applications/" + id);
  const std::size_t at = entry.find("\nMimeType=");
  ASSERT_NE(at, std::string::npos) << entry;
  std::istringstream types(entry.substr(at + 10, entry.find('\n', at + 1) - at - 10));
  int named = 0;
  for (std::string type; std::getline(types, type, ';');) {
    if (type.empty()) continue;
    ++named;
    Output apps = capture({"gio", "mime", type}, desktop);
    EXPECT_NE(apps.text.find("Registered applications:\n\t" + id), std::string::npos)
        << type << ":\n"
        << apps.text;
  }
  EXPECT_EQ(named, 9) << entry;

  // Opened with it: the installed program in a window on the example.
  std::vector<std::string> launch = env();
  launch.insert(launch.end(), desktop.begin(), desktop.end());
  // Not through a pipe: the program gio starts keeps gio's standard error,
  // and would meet a pipe closed once gio has ended.
  Child launcher(
      spawn({"gio", "launch", share + "/applications/" + id, share + "/solids/examples/star.obj"},
            launch));
  ASSERT_EQ(launcher.wait(e2e_deadline), 0) << "gio launch";
  ASSERT_TRUE(wait_until(
      [&] {
        Output found =
            capture({"xdotool", "search", "--onlyvisible", "--name", "star.obj$"}, env());
        std::istringstream ids(found.text);
        return static_cast<bool>(ids >> window_);
      },
      e2e_deadline, std::chrono::milliseconds(50)))
      << "no window on star.obj";
  EXPECT_EQ(title(), dash + "star.obj\n");
  if (can_close_window()) close_window();
}

}  // namespace
