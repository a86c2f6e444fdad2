// End to end on the real display paths: the program in a window under Xvfb,
// driven with xdotool and looked at through xwd; and in a terminal under
// tmux, driven with send-keys and looked at through capture-pane. Skipped,
// saying why, where those tools are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/image/png.h"
#include "host/window/window.h"
#include "pc/graphics.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A child process: argv[0] looked up in PATH, extra environment, a folder.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& dir = "", int stdout_fd = -1, bool stderr_too = false) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : null_fd, 1);
    if (stderr_too)
      dup2(stdout_fd, 2);
    else if (std::getenv("SOLIDS_E2E_VERBOSE") == nullptr)
      dup2(null_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits up to ms for pid; its exit status, 128 + signal, or -1 if still running.
int wait_for(pid_t pid, int ms) {
  for (int t = 0; t <= ms; t += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    sleep_ms(10);
  }
  return -1;
}

struct Output {
  int status = -1;
  std::string text;
};

// Runs a command to its end (at most 10 s) and collects its standard output.
// Ends with the process, not with the pipe: a server it starts (tmux) may
// keep the pipe open.
Output capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               bool with_stderr = false) {
  int fds[2];
  Output out;
  if (pipe(fds) != 0) return out;
  pid_t pid = spawn(argv, env, "", fds[1], with_stderr);
  close(fds[1]);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  auto drain = [&] {
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      out.text.append(buffer, n);
    return n == 0;  // end of file
  };
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    poll(&p, 1, 20);
    bool eof = drain();
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      drain();
      out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (eof) {
      out.status = wait_for(pid, 10000);
      break;
    }
  }
  close(fds[0]);
  if (out.status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return out;
}

// CPU time (user + system) of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// The colour number of an RGB value, or -1 when it is none of the 16.
int ega_number(uint32_t rgb) {
  for (int i = 0; i < 16; ++i)
    if (ega_palette_rgb[i] == rgb) return i;
  return -1;
}

// A picture as colour numbers (-1 for a colour not in the palette).
struct Picture {
  int width = 0, height = 0;
  std::vector<int> pixels;
  int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Colour counts over a rectangle of page coordinates.
std::map<int, int> histogram(const std::vector<int>& page, int x0, int y0, int x1, int y1) {
  std::map<int, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      ++counts[page[y * screen_width + x]];
  return counts;
}

int filled_colour_pixels(const std::map<int, int>& counts) {
  int n = 0;
  for (auto [colour, count] : counts)
    if (colour != BLACK && colour != WHITE && colour != LIGHTGRAY && colour != DARKGRAY) n += count;
  return n;
}

// The colours that cover at least `least` pixels, black left out.
std::set<int> main_colours(const std::map<int, int>& counts, int least) {
  std::set<int> colours;
  for (auto [colour, count] : counts)
    if (colour != BLACK && count >= least) colours.insert(colour);
  return colours;
}

// ---- The window under Xvfb ----

uint32_t be32(const std::string& data, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// An xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour) as colour numbers.
bool parse_xwd(const std::string& data, Picture& picture) {
  if (data.size() < 100) return false;
  uint32_t header_size = be32(data, 0), format = be32(data, 8), width = be32(data, 16),
           height = be32(data, 20), byte_order = be32(data, 28), bpp = be32(data, 44),
           bytes_per_line = be32(data, 48), red_mask = be32(data, 56), green_mask = be32(data, 60),
           blue_mask = be32(data, 64), ncolors = be32(data, 76);
  if (format != 2 || (bpp != 32 && bpp != 24) || width == 0 || width > 10000) return false;
  size_t offset = header_size + static_cast<size_t>(ncolors) * 12;
  if (data.size() < offset + static_cast<size_t>(bytes_per_line) * height) return false;
  auto channel = [](uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0u;
    int shift = __builtin_ctz(mask);
    return ((pixel & mask) >> shift) * 255 / (mask >> shift);
  };
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(static_cast<size_t>(width) * height, -1);
  int bytes = static_cast<int>(bpp / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = offset + static_cast<size_t>(y) * bytes_per_line + x * bytes;
      uint32_t pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        uint32_t byte = static_cast<uint8_t>(data[at + i]);
        pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
      }
      uint32_t rgb = channel(pixel, red_mask) << 16 | channel(pixel, green_mask) << 8 |
                     channel(pixel, blue_mask);
      picture.pixels[y * width + x] = ega_number(rgb);
    }
  }
  return true;
}

class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (make test installs it)";
    dir_ = temp_dir();
    // Xvfb picks a free display and says which.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp"},
                  {}, "", -1);
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }
  void TearDown() override {
    if (program_ > 0 && wait_for(program_, 0) < 0) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (wait_for(xvfb_, 3000) < 0) {
        kill(xvfb_, SIGKILL);
        waitpid(xvfb_, nullptr, 0);
      }
    }
  }

  std::vector<std::string> env() const { return {"DISPLAY=" + display_}; }

  // Starts the program and waits for its window.
  void start(std::vector<std::string> args) {
    args.insert(args.begin(), SOLIDS_BINARY);
    program_ = spawn(args, env(), dir_);
    // The window is shown once its renderer is settled (a first one may be
    // made and dropped while choosing): the one still there a moment later.
    for (int t = 0; t < 100; ++t) {
      Output found = capture({"xdotool", "search", "--onlyvisible", "--name", "^solids"}, env());
      std::istringstream ids(found.text);
      std::string id, last;
      while (ids >> id)
        last = id;
      if (!last.empty() && last == window_) break;
      window_ = last;
      sleep_ms(window_.empty() ? 100 : 500);
    }
    ASSERT_FALSE(window_.empty()) << "no window appeared";
  }

  void key(const std::string& keys) {
    Output out = capture({"xdotool", "key", "--window", window_, keys}, env());
    ASSERT_EQ(out.status, 0) << "xdotool key " << keys;
    sleep_ms(400);
  }

  std::string title() { return capture({"xdotool", "getwindowname", window_}, env()).text; }

  Picture window_picture() {
    Output dump = capture({"xwd", "-id", window_, "-silent"}, env());
    Picture picture;
    EXPECT_EQ(dump.status, 0);
    EXPECT_TRUE(parse_xwd(dump.text, picture)) << "xwd output not understood";
    return picture;
  }

  // The page as the window shows it: each page pixel sampled at its centre
  // inside the picture rectangle.
  std::vector<int> shown_page(const Picture& window, bool square) {
    std::vector<int> page(screen_width * screen_height, -1);
    if (window.width == 0) return page;
    PictureRect r = picture_rect(window.width, window.height, square);
    for (int py = 0; py < screen_height; ++py)
      for (int px = 0; px < screen_width; ++px) {
        int x = r.x + static_cast<int>((px + 0.5) * r.w / screen_width);
        int y = r.y + static_cast<int>((py + 0.5) * r.h / screen_height);
        page[py * screen_width + px] = window.at(x, y);
      }
    return page;
  }

  std::string dir_;
  std::string display_;
  std::string window_;
  pid_t xvfb_ = -1;
  pid_t program_ = -1;
};

// The object's neighbourhood on the page (it turns about (300, 176)).
constexpr int object_x0 = 180, object_y0 = 60, object_x1 = 420, object_y1 = 290;

}  // namespace

TEST_F(WindowE2E, TheCubeTurnsObeysKeysShowsTheNoticeAndEndsWithStatusZero) {
  start({});
  Picture window = window_picture();
  EXPECT_EQ(window.width, 1400);  // the largest multiple for a 1080-line screen
  EXPECT_EQ(window.height, 1050);
  std::vector<int> page = shown_page(window, false);
  auto cube = histogram(page, object_x0, object_y0, object_x1, object_y1);
  // Filled faces in the cube's colours where the picture must be.
  EXPECT_GT(filled_colour_pixels(cube), 2000);
  std::set<int> cube_colours = main_colours(cube, 300);
  EXPECT_FALSE(cube_colours.empty());
  EXPECT_EQ(cube.count(-1), 0u) << "colours outside the palette: the picture is blurred";
  // The help line at the foot.
  auto help = histogram(page, 40, 328, 600, 340);
  EXPECT_GT(help[LIGHTGRAY] + help[WHITE] + help[LIGHTCYAN] + help[YELLOW], 100);

  key("o");  // the next object, in other colours
  auto next =
      histogram(shown_page(window_picture(), false), object_x0, object_y0, object_x1, object_y1);
  EXPECT_GT(filled_colour_pixels(next), 1000);
  EXPECT_NE(main_colours(next, 300), cube_colours);

  key("r");  // outlines: no filled faces left
  auto net =
      histogram(shown_page(window_picture(), false), object_x0, object_y0, object_x1, object_y1);
  EXPECT_LT(filled_colour_pixels(net), 100);
  EXPECT_GT(net[WHITE], 100);

  key("ctrl+F7");  // a recording, marked in the title
  EXPECT_NE(title().find("REC solids-001.gif"), std::string::npos);
  sleep_ms(300);
  key("ctrl+F7");
  EXPECT_EQ(title().find("REC"), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(dir_ + "/solids-001.gif"), 1000u);

  key("Escape");  // the closing notice, at once
  std::vector<int> notice = shown_page(window_picture(), false);
  auto whole = histogram(notice, 0, 0, screen_width, screen_height);
  EXPECT_GT(whole[RED] + whole[LIGHTRED], 1000) << "no notice title bar";
  EXPECT_GT(whole[LIGHTGRAY], 5000) << "no notice window";

  // Waiting for the key costs nothing: it blocks on the event queue.
  long before = cpu_ticks(program_);
  sleep_ms(1000);
  long after = cpu_ticks(program_);
  EXPECT_LE(after - before, 2) << "CPU used while waiting at the notice";

  key("ctrl+F5");  // a screenshot of the page on show
  EXPECT_NE(title().find("saved solids-001.png"), std::string::npos);
  std::vector<uint8_t> saved;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(read_png_indexed(dir_ + "/solids-001.png", saved, w, h, error)) << error;
  std::vector<int> shown = shown_page(window_picture(), false);
  int differ = 0;
  for (size_t i = 0; i < saved.size(); ++i)
    differ += shown[i] != saved[i];
  EXPECT_EQ(differ, 0) << "the window does not show the saved page";

  capture({"xdotool", "key", "--window", window_, "space"}, env());  // its window goes
  EXPECT_EQ(wait_for(program_, 3000), 0);
}

TEST_F(WindowE2E, SquarePixelsAtTwiceTheSizeShowThePageExactly) {
  start({"--aspect", "square", "--scale", "2"});
  key("Escape");
  key("ctrl+F5");
  Picture window = window_picture();
  ASSERT_EQ(window.width, 1280);
  ASSERT_EQ(window.height, 700);
  std::vector<uint8_t> saved;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(read_png_indexed(dir_ + "/solids-001.png", saved, w, h, error)) << error;
  int differ = 0;
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1280; ++x)
      differ += window.at(x, y) != saved[(y / 2) * screen_width + x / 2];
  EXPECT_EQ(differ, 0);
  // The last key ends the program; xdotool may then find its window gone.
  capture({"xdotool", "key", "--window", window_, "Return"}, env());
  EXPECT_EQ(wait_for(program_, 3000), 0);
}

TEST_F(WindowE2E, ClosingTheWindowEndsTheRunWithStatusZero) {
#ifndef SOLIDS_X11_CLOSE
  GTEST_SKIP() << "built without X11: no helper to close the window";
#else
  start({});
  Output closed = capture({SOLIDS_X11_CLOSE, window_}, env());
  ASSERT_EQ(closed.status, 0);
  EXPECT_EQ(wait_for(program_, 2000), 0);
#endif
}

TEST_F(WindowE2E, SignalsEndTheRunWithTheShellsStatus) {
  for (int sig : {SIGTERM, SIGINT}) {
    window_.clear();
    start({});
    kill(program_, sig);
    EXPECT_EQ(wait_for(program_, 2000), 128 + sig) << "signal " << sig;
  }
  // While the notice waits on the event queue, a signal wakes it too.
  window_.clear();
  start({});
  key("Escape");
  kill(program_, SIGINT);
  EXPECT_EQ(wait_for(program_, 2000), 130);
}

// ---- Neither ----

TEST(NoDisplayE2E, WithoutDisplayOrTerminalOneLineSaysWhatToDo) {
  // Standard input and output are not a terminal here (/dev/null, a pipe).
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "--terminal"},
      {{}, "--headless"},
      {{"--window"}, "no display"},
      {{"--terminal"}, "terminal"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env",        "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                     SOLIDS_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Output out = capture(argv, {}, true);
    EXPECT_EQ(out.status, 1) << out.text;
    EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
    EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), 1) << out.text;
  }
}

// ---- The terminal under tmux ----

namespace {

// capture-pane -e output (24-bit SGR and upper half blocks) as a picture of
// RGB values, two rows per line.
struct PanePicture {
  int width = 0;
  std::vector<std::vector<uint32_t>> rows;
};

PanePicture parse_pane(const std::string& text) {
  PanePicture picture;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    uint32_t fg = 0, bg = 0;
    std::vector<uint32_t> top, bottom;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::vector<int> params;
          std::istringstream p(line.substr(i + 2, end - i - 2));
          std::string n;
          while (std::getline(p, n, ';'))
            params.push_back(n.empty() ? 0 : std::stoi(n));
          if (params.empty()) params.push_back(0);
          for (size_t j = 0; j < params.size(); ++j) {
            if ((params[j] == 38 || params[j] == 48) && j + 4 < params.size() + 0 &&
                params[j + 1] == 2) {
              uint32_t rgb =
                  static_cast<uint32_t>(params[j + 2]) << 16 | params[j + 3] << 8 | params[j + 4];
              (params[j] == 38 ? fg : bg) = rgb;
              j += 4;
            } else if (params[j] == 0) {
              fg = bg = 0;
            }
          }
        }
        i = end + 1;
        continue;
      }
      if (line.compare(i, 3, "\xe2\x96\x80") == 0) {
        top.push_back(fg);
        bottom.push_back(bg);
        i += 3;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(line[i]);
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      top.push_back(bg);
      bottom.push_back(bg);
      i += length;
    }
    picture.width = std::max<int>(picture.width, static_cast<int>(top.size()));
    picture.rows.push_back(top);
    picture.rows.push_back(bottom);
  }
  return picture;
}

std::map<uint32_t, int> pane_colours(const PanePicture& picture) {
  std::map<uint32_t, int> counts;
  for (const auto& row : picture.rows)
    for (uint32_t rgb : row)
      ++counts[rgb];
  return counts;
}

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
    dir_ = temp_dir();
    socket_ = "solids-e2e-" + std::to_string(getpid());
  }
  void TearDown() override { capture({"tmux", "-L", socket_, "kill-server"}); }

  std::vector<std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return args;
  }

  // The program in a pane whose shell outlives it, so that the terminal's
  // state after the run can be asked and the status read from the pane.
  void start(const std::string& colorterm) {
    std::string command = "cd " + dir_ + " && env " + colorterm + " TERM=tmux-256color " +
                          SOLIDS_BINARY + " --terminal; echo EXIT=$?; sleep 60";
    Output started = capture(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "e2e", "-x", "120",
                                   "-y", "40", "sh", "-c", command}));
    ASSERT_EQ(started.status, 0);
    sleep_ms(800);
  }

  // The program's process: the child of the pane's shell.
  pid_t program() {
    std::string shell = query("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  std::string pane(bool colours) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
    if (colours) args.push_back("-e");
    return capture(tmux(args)).text;
  }

  std::string query(const std::string& format) {
    std::string text = capture(tmux({"display-message", "-p", "-t", "e2e", format})).text;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  void send(const std::string& key) {
    capture(tmux({"send-keys", "-t", "e2e", key}));
    sleep_ms(400);
  }

  // The program's exit status once the shell has printed it, or "".
  std::string end_status(int ms) {
    for (int t = 0; t < ms; t += 50) {
      std::string text = pane(false);
      size_t at = text.find("EXIT=");
      if (at != std::string::npos) return text.substr(at + 5, text.find('\n', at) - at - 5);
      sleep_ms(50);
    }
    return "";
  }

  std::string dir_;
  std::string socket_;
};

constexpr uint32_t light_green = 0x55FF55, yellow = 0xFFFF55, light_blue = 0x5555FF;
constexpr uint32_t notice_red = 0xAA0000, notice_grey = 0xAAAAAA;

}  // namespace

TEST_F(TerminalE2E, ThePictureChangesWithKeysAndTheTerminalComesBackAfterEsc) {
  start("COLORTERM=truecolor");
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "1 0");
  auto cube = pane_colours(parse_pane(pane(true)));
  int cube_cells = cube[light_green] + cube[yellow] + cube[light_blue];
  EXPECT_GT(cube_cells, 20) << "the cube's faces are not in the picture";
  send("o");
  auto next = pane_colours(parse_pane(pane(true)));
  EXPECT_NE(next, cube);
  send("r");
  auto net = pane_colours(parse_pane(pane(true)));
  EXPECT_LT(net[light_green] + net[yellow] + net[light_blue] + net[0xFF55FF] + net[0x55FFFF], 5);
  send("Escape");
  auto notice = pane_colours(parse_pane(pane(true)));
  EXPECT_GT(notice[notice_red], 10);
  EXPECT_GT(notice[notice_grey], 100);
  send("x");
  EXPECT_EQ(end_status(3000), "0");
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TerminalE2E, SigtermEndsTheRunWithTheTerminalRestored) {
  start("COLORTERM=truecolor");
  pid_t pid = program();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(end_status(3000), "143");
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TerminalE2E, WithoutTruecolorTheSixteenColoursAreUsed) {
  start("-u COLORTERM");
  std::string text = pane(true);
  EXPECT_EQ(text.find("38;2;"), std::string::npos);
  EXPECT_NE(text.find("\xe2\x96\x80"), std::string::npos);
  send("Escape");
  send("Enter");
  EXPECT_EQ(end_status(3000), "0");
}
