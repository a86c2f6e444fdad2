// The size of every picture and recording the scripted outputs save: the
// display's shape at 2 by default (1280x960, 1280x700 with square pixels),
// --upscale N at N, and --upscale raw the exact 640x350 page with its pixel
// shape in the file (PNG's pHYs, the GIF's aspect byte); the page under each
// the same page whatever the size. Raw files are the ones the program has
// always written, byte for byte, but for the GIF's aspect byte. Ctrl+F5 and
// Ctrl+F7 in the window under Xvfb, by the same rule, into --capture-dir.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/solid_file.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

// What a file's header says, read from its bytes.
struct Header {
  int width = -1, height = -1;
  int gif_aspect = -1;            // the logical screen descriptor's byte (GIF)
  uint32_t ppu_x = 0, ppu_y = 0;  // pHYs (PNG)
};

uint32_t big_endian(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

Header header_of(const std::string& path) {
  const std::string b = read_file(path);
  Header h;
  auto byte = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(b[at])); };
  if (b.size() >= 13 && b.compare(0, 6, "GIF89a") == 0) {
    h.width = byte(6) | byte(7) << 8;
    h.height = byte(8) | byte(9) << 8;
    h.gif_aspect = byte(12);
  } else if (b.size() >= 24 && b.compare(1, 3, "PNG") == 0) {
    h.width = static_cast<int>(big_endian(b, 16));
    h.height = static_cast<int>(big_endian(b, 20));
    const size_t phys = b.find("pHYs");
    if (phys != std::string::npos && phys + 12 <= b.size()) {
      h.ppu_x = big_endian(b, phys + 4);
      h.ppu_y = big_endian(b, phys + 8);
    }
  } else {
    ADD_FAILURE() << path << " is neither a PNG nor a GIF (" << b.size() << " bytes)";
  }
  return h;
}

const std::vector<std::string> short_run = {"--headless", "--frames", "30", "--keys",
                                            "8:o 16:t",   "--fps",    "50"};

// The run with extra options, its files in dir: a.png (--shot 12), b.png
// (--screenshot), c.gif (--record), then the same run again for d.png (--record,
// animated).
void run_outputs(const std::string& dir, const std::vector<std::string>& extra) {
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"--shot", "12:" + dir + "/a.png", "--screenshot", dir + "/b.png",
                                 "--record", dir + "/c.gif"},
        std::vector<std::string>{"--record", dir + "/d.png"}}) {
    std::vector<std::string> args = short_run;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files.begin(), files.end());
    RunResult run = run_solids(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

TEST(Outputs, EachPictureAndRecordingIsAtTheDisplaysShapeAtTwoUnlessUpscaleSaysOtherwise) {
  // The exact page first: the page every other size must show.
  const std::string raw_dir = temp_dir();
  ASSERT_NO_FATAL_FAILURE(run_outputs(raw_dir, {"--upscale", "raw"}));
  const std::vector<uint8_t> shot = read_shot(raw_dir + "/a.png");
  const std::vector<std::vector<uint8_t>> pages = recorded_pages(raw_dir + "/c.gif");
  ASSERT_GE(pages.size(), 30u);

  struct Case {
    std::vector<std::string> options;
    int width, height;
    int gif_aspect;         // (N + 15) / 64 = width over height of a pixel; 0: square
    uint32_t ppu_x, ppu_y;  // pHYs: 48:35 is the 4:3 page's pixel, 1.3714 as tall as wide
  } cases[] = {
      {{}, 1280, 960, 0, 1, 1},
      {{"--aspect", "square"}, 1280, 700, 0, 1, 1},
      {{"--upscale", "3"}, 1920, 1440, 0, 1, 1},
      {{"--upscale", "1", "--aspect", "square"}, 640, 350, 0, 1, 1},
      {{"--upscale", "raw"}, 640, 350, 32, 48, 35},
      {{"--upscale", "raw", "--aspect", "square"}, 640, 350, 0, 1, 1},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& option : c.options)
      what += option + " ";
    SCOPED_TRACE(what.empty() ? "no option" : what);
    const std::string dir = c.options.size() == 2 && c.options[1] == "raw" ? raw_dir : temp_dir();
    if (dir != raw_dir) {
      ASSERT_NO_FATAL_FAILURE(run_outputs(dir, c.options));
    }
    for (const char* file : {"a.png", "b.png", "c.gif", "d.png"}) {
      const Header h = header_of(dir + "/" + file);
      EXPECT_EQ(h.width, c.width) << file;
      EXPECT_EQ(h.height, c.height) << file;
      if (file[2] == 'g') {
        EXPECT_EQ(h.gif_aspect, c.gif_aspect) << file;
      } else {
        EXPECT_EQ(h.ppu_x, c.ppu_x) << file;
        EXPECT_EQ(h.ppu_y, c.ppu_y) << file;
      }
    }
    // Every pixel the page pixel under it (read_shot and recorded_pages fail
    // the test for any other), and that page the exact one.
    EXPECT_TRUE(read_shot(dir + "/a.png") == shot);
    EXPECT_TRUE(recorded_pages(dir + "/c.gif") == pages);
  }
}

TEST(Outputs, RawFilesAreTheOnesOfBeforeButForTheGifsAspectByte) {
  // SHA-256 of what the program wrote for these runs before the default size
  // changed (then without --upscale), the 4:3 GIF's aspect byte set to 32: its
  // only change. Only a change to the pictures themselves may change these.
  struct Case {
    std::vector<std::string> options;
    const char* file;
    const char* sha256;
  } cases[] = {
      {{"--shot", "12:"},
       "a.png",
       "a1f6400758f9ac2ffb3c3bc55189e17e6b627d89eabc8e31f813cc8b371e2171"},
      {{"--screenshot"},
       "b.png",
       "1d5c5d3a7de75160eea1fcaa59c1a537e12233f59a9983e6c87e1bc7f4655840"},
      {{"--record"}, "c.gif", "f43c0853c86d53e15f61eb092f61d2134351dc3ea748134ef8bfeadf69807768"},
      {{"--record"}, "d.png", "e5ae9f998e3438bb1430c073e7b5b68a830931abc5d1eced1af6c93c5f675c2c"},
      {{"--aspect", "square", "--shot", "12:"},
       "e.png",
       "e87d5e71bf7cf69da89c93ced776105ae6d43d8a6f5968245a392a6f853544dc"},
      {{"--aspect", "square", "--record"},
       "f.gif",
       "86c338696dd96c383d3e93b401767bd761e8ca5c5e11c61dd334306cc7830135"},
  };
  const std::string dir = temp_dir();
  for (const Case& c : cases) {
    std::vector<std::string> args = short_run;
    args.insert(args.end(), {"--upscale", "raw"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The file name goes with the last option ("--shot 12:" + name).
    if (args.back().back() == ':')
      args.back() += dir + "/" + c.file;
    else
      args.push_back(dir + "/" + c.file);
    RunResult run = run_solids(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sha256_hex(read_file(dir + "/" + c.file)), c.sha256) << c.file;
  }
}

// Ctrl+F5 and Ctrl+F7 in a window: the same sizes, into the folder
// --capture-dir names, made with its parents when missing; xdg-pictures, as
// the desktop entry runs it, the pictures folder of the user's user-dirs.dirs.
TEST_F(WindowE2E, CtrlF5AndCtrlF7SaveAtUpscalesSizeIntoTheCaptureFolder) {
  const std::string home = dir_ + "/home";
  std::filesystem::create_directories(home + "/config");
  std::ofstream(home + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  struct Case {
    std::vector<std::string> options;
    std::string folder;  // where the files must be
    int width, height, gif_aspect;
  } cases[] = {
      {{"--capture-dir", "new/shots"}, dir_ + "/new/shots", 1280, 960, 0},
      {{"--upscale", "raw", "--capture-dir", dir_ + "/raw"}, dir_ + "/raw", 640, 350, 32},
      {{"--aspect", "square", "--capture-dir", "xdg-pictures"}, home + "/Bilder", 1280, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    extra_env_ = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"};
    ASSERT_FALSE(std::filesystem::exists(c.folder));
    ASSERT_NO_FATAL_FAILURE(start(c.options));
    EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << "made before the run";
    // The title names the file by the path it was saved to.
    const std::string shot =
        c.options.back() == "new/shots" ? "new/shots/solids-001.png" : c.folder + "/solids-001.png";
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F5"));
    EXPECT_TRUE(wait_for_title([&](const std::string& t) {
      return t.find("saved " + shot) != std::string::npos;
    })) << title();
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F7"));
    EXPECT_TRUE(wait_for_title([](const std::string& t) {
      return t.find("REC") != std::string::npos;
    })) << title();
    EXPECT_TRUE(wait_for_frames(trace().size() + 5));
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F7"));
    EXPECT_TRUE(wait_for_title([](const std::string& t) {
      return t.find("REC") == std::string::npos;
    })) << title();
    const Header png = header_of(c.folder + "/solids-001.png");
    const Header gif = header_of(c.folder + "/solids-001.gif");
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(gif.width, c.width);
    EXPECT_EQ(gif.height, c.height);
    EXPECT_EQ(gif.gif_aspect, c.gif_aspect);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/solids-001.png"))
        << "saved in the current folder";
  }
}

// The window's class is the desktop entry's StartupWMClass, and its icon
// (_NET_WM_ICON) the committed 48x48 one, pixel for pixel, read back with xprop.
TEST_F(WindowE2E, TheWindowHasTheDesktopEntrysClassAndIcon) {
  if (!have_tool("xprop")) GTEST_SKIP() << "xprop is not installed (make test installs x11-utils)";
  const std::string id = SOLIDS_APP_ID;
  const std::string entry = read_file(std::string(SOLIDS_SOURCE_DIR) + "/dist/" + id + ".desktop");
  const std::string key = "\nStartupWMClass=";
  const size_t at = entry.find(key);
  ASSERT_NE(at, std::string::npos) << "the desktop entry has no StartupWMClass";
  const std::string wm_class =
      entry.substr(at + key.size(), entry.find('\n', at + 1) - at - key.size());
  EXPECT_EQ(wm_class, id) << "the entry's class is its own name";

  ASSERT_NO_FATAL_FAILURE(start({}));
  Output class_line = capture({"xprop", "-id", window_, "WM_CLASS"}, env());
  EXPECT_EQ(class_line.text, "WM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"\n");

  // The committed icon as _NET_WM_ICON has it: width, height, then each
  // pixel as 0xAARRGGBB.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string icon_file =
      std::string(SOLIDS_SOURCE_DIR) + "/dist/icons/hicolor/48x48/apps/" + id + ".png";
  ASSERT_TRUE(png_image_begin_read_from_file(&image, icon_file.c_str())) << icon_file;
  image.format = PNG_FORMAT_ARGB;
  std::vector<unsigned char> argb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr));
  std::vector<uint64_t> expected = {image.width, image.height};
  for (size_t i = 0; i + 3 < argb.size(); i += 4)
    expected.push_back(uint64_t{argb[i]} << 24 | uint64_t{argb[i + 1]} << 16 |
                       uint64_t{argb[i + 2]} << 8 | argb[i + 3]);

  Output icon =
      capture({"xprop", "-id", window_, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}, env());
  const std::string head = "_NET_WM_ICON(CARDINAL) = ";
  ASSERT_EQ(icon.text.rfind(head, 0), 0u) << "no icon: " << icon.text.substr(0, 200);
  std::vector<uint64_t> shown;
  std::istringstream numbers(icon.text.substr(head.size()));
  for (uint64_t n; numbers >> n;) {
    shown.push_back(n);
    numbers.ignore(1);  // the comma
  }
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], 48u);
  EXPECT_EQ(shown[1], 48u);
  EXPECT_TRUE(shown == expected) << shown.size() << " numbers, " << expected.size() << " expected";
}

}  // namespace
