// The terminal picture: its fit to the terminal, the averaged colours of the
// picture cells, and output that sends only what changed; the quit and crash
// signals, in child processes; the terminal back-end run on a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "host/image/palette.h"
#include "host/signals.h"
#include "host/terminal/half_blocks.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

constexpr int w = screen_width;
constexpr int h = screen_height;

// Left half red, right half blue, the top 35 rows white, a yellow block at
// the lower left: a flip or a swap of halves shows.
std::vector<uint8_t> quarters() {
  std::vector<uint8_t> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = y < 35 ? WHITE : x < 320 ? RED : BLUE;
  for (int y = 280; y < 350; ++y)
    for (int x = 0; x < 160; ++x)
      p[y * w + x] = YELLOW;
  return p;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace

TEST(TerminalPicture, FitsTheTerminalWithTheAspect) {
  struct Case {
    int cols, rows, xpixel, ypixel;
    bool square;
    int left, top, columns, half_rows;
  };
  const Case cases[] = {
      {80, 24, 0, 0, false, 8, 0, 64, 48},      // cells twice as tall as wide
      {200, 24, 0, 0, false, 68, 0, 64, 48},    // wide: bars left and right
      {40, 50, 0, 0, false, 0, 17, 40, 30},     // tall: bars above and below
      {80, 24, 800, 480, false, 8, 0, 64, 48},  // 10x20 pixel cells say the same
      {80, 24, 640, 480, false, 0, 0, 80, 48},  // 8x20 cells: narrower, so more columns
      {120, 40, 0, 0, true, 0, 3, 120, 66},     // square pixels: wider picture
  };
  for (const Case& c : cases) {
    TerminalPainter painter(c.square, true);
    painter.resize(c.cols, c.rows, c.xpixel, c.ypixel);
    EXPECT_EQ(painter.left(), c.left) << c.cols << "x" << c.rows;
    EXPECT_EQ(painter.top(), c.top) << c.cols << "x" << c.rows;
    EXPECT_EQ(painter.columns(), c.columns) << c.cols << "x" << c.rows;
    EXPECT_EQ(painter.half_rows(), c.half_rows) << c.cols << "x" << c.rows;
  }
}

TEST(TerminalPicture, CellsAverageThePixelsUnderThem) {
  TerminalPainter painter(false, true);
  painter.resize(80, 24);  // 64 x 48 picture cells of 10 x 7.29 pixels
  std::vector<uint8_t> page = quarters();
  painter.paint(page.data());
  EXPECT_EQ(painter.cell(0, 0), ega_palette_rgb[WHITE]);
  EXPECT_EQ(painter.cell(10, 20), ega_palette_rgb[RED]);
  EXPECT_EQ(painter.cell(50, 20), ega_palette_rgb[BLUE]);
  EXPECT_EQ(painter.cell(2, 47), ega_palette_rgb[YELLOW]);
  EXPECT_EQ(painter.cell(50, 47), ega_palette_rgb[BLUE]);
  // Half rows 4 (rows 29..35) straddle white and red: 6 white rows, 1 red.
  uint32_t mixed = painter.cell(10, 4);
  EXPECT_EQ(mixed >> 16, (6 * 255 + 170 + 3) / 7u);
  EXPECT_EQ(mixed & 0xFF, (6 * 255 + 0 + 3) / 7u);
}

TEST(TerminalPicture, SendsOnlyWhatChangedInsideSynchronizedOutput) {
  TerminalPainter painter(false, true);
  painter.resize(80, 24);
  std::vector<uint8_t> page = quarters();
  std::string first = painter.paint(page.data());
  EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_NE(first.find("\x1b[?2026l"), std::string::npos);
  EXPECT_NE(first.find("\x1b[1;9H"), std::string::npos);  // starts at the picture's corner
  EXPECT_NE(first.find("48;2;255;255;255"), std::string::npos);
  EXPECT_NE(first.find("48;2;170;0;0"), std::string::npos);
  EXPECT_EQ(count(first, "\xe2\x96\x80") + count(first, " "), 64 * 24);

  EXPECT_EQ(painter.paint(page.data()), "");  // nothing changed: nothing sent

  for (int y = 204; y < 211; ++y)  // one picture cell: half row 28, column 0
    for (int x = 0; x < 10; ++x)
      page[y * w + x] = GREEN;
  std::string second = painter.paint(page.data());
  EXPECT_EQ(count(second, "\xe2\x96\x80") + count(second, " "), 1);
  EXPECT_NE(second.find("\x1b[15;9H"), std::string::npos);  // character row 15, column 9

  painter.resize(80, 24);  // after a resize everything goes again
  EXPECT_EQ(count(painter.paint(page.data()), "H"), count(first, "H"));
}

TEST(TerminalPicture, SixteenColourModeUsesTheEgaColours) {
  TerminalPainter painter(false, false);
  painter.resize(80, 24);
  std::vector<uint8_t> page = quarters();
  std::string out = painter.paint(page.data());
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_EQ(out.find("48;2;"), std::string::npos);
  EXPECT_EQ(painter.cell(10, 20), static_cast<uint32_t>(RED));
  EXPECT_EQ(painter.cell(50, 20), static_cast<uint32_t>(BLUE));
  EXPECT_NE(out.find("\x1b[41m"), std::string::npos);   // red background
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos);   // blue background
  EXPECT_NE(out.find("\x1b[97m"), std::string::npos);   // white foreground over red
  EXPECT_NE(out.find("\x1b[103m"), std::string::npos);  // yellow background
  EXPECT_EQ(nearest_ega(0x00A000), GREEN);
  EXPECT_EQ(nearest_ega(0x5050F0), LIGHTBLUE);
}

namespace {

// Runs body in a child process; returns its wait status.
template <typename Body>
int in_child(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int marker_fd = -1;
void write_marker() {
  ssize_t ignored = write(marker_fd, "R", 1);
  (void)ignored;
}

}  // namespace

TEST(HostSignals, QuitSignalsBecomeQuitRequestsWithTheShellStatus) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    int status = in_child([sig] {
      display_reset();
      install_quit_signals();
      raise(sig);
      if (!quit_requested() || quit_status() != 128 + sig) _exit(10);
      pollfd wake{quit_signal_fd(), POLLIN, 0};
      if (poll(&wake, 1, 0) != 1) _exit(11);  // a blocked wait would wake
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
  }
}

TEST(HostSignals, ASecondQuitSignalOrACrashRestoresTheTerminalAndEnds) {
  struct Case {
    int first, second;
  };
  for (Case c : {Case{SIGTERM, SIGTERM}, Case{0, SIGSEGV}, Case{0, SIGABRT}, Case{0, SIGFPE}}) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int status = in_child([&] {
      close(pipe_fds[0]);
      marker_fd = pipe_fds[1];
      install_quit_signals();
      set_terminal_restore(write_marker);
      if (c.first) raise(c.first);
      raise(c.second);
      _exit(20);  // not reached
    });
    close(pipe_fds[1]);
    char marker = 0;
    ssize_t n = read(pipe_fds[0], &marker, 1);
    close(pipe_fds[0]);
    EXPECT_EQ(n, 1) << "signal " << c.second << ": the terminal was not restored";
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << c.second;
    EXPECT_EQ(WTERMSIG(status), c.second);
  }
}

namespace {

// The program on a pseudo-terminal of 100 x 30, for the terminal back-end.
PtyRun pty_run(std::vector<std::string> args) {
  return PtyRun(std::move(args), 100, 30, {"COLORTERM=truecolor"});
}

constexpr const char* enter_alternate = "\x1b[?1049h";
constexpr const char* leave_alternate = "\x1b[?1049l";
constexpr const char* show_cursor = "\x1b[?25h";

}  // namespace

TEST(TerminalBackend, DrawsTakesKeysAndGivesTheTerminalBackAfterEsc) {
  PtyRun run = pty_run({"--terminal"});
  ASSERT_GT(run.pid(), 0);
  // The cube's faces are light green, yellow and light blue, averaged with
  // their edges; some cells are exactly the colour.
  EXPECT_TRUE(run.read_until("2;85;255;85m")) << "no light green cells";
  std::string& out = run.output();
  ASSERT_NE(out.find(enter_alternate), std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(out.find("\xe2\x96\x80"), std::string::npos);
  size_t before = out.size();
  run.type("\x1b");  // ESC: the closing notice, with its red title bar
  EXPECT_TRUE(run.read_until("2;170;0;0m", before)) << "no notice";
  EXPECT_EQ(out.find(leave_alternate), std::string::npos);
  run.type("x");
  EXPECT_EQ(run.wait_end(), 0);
  size_t leave = out.rfind(leave_alternate);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(out.rfind(show_cursor), std::string::npos);
  EXPECT_GT(leave, out.rfind("\xe2\x96\x80"));  // nothing drawn after leaving
}

TEST(TerminalBackend, ASignalEndsTheRunWithTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtyRun run = pty_run({"--terminal"});
    // The first picture: the signals are caught and the terminal is taken.
    ASSERT_TRUE(run.read_until("\xe2\x96\x80")) << "signal " << sig << ": no picture";
    kill(run.pid(), sig);
    EXPECT_EQ(run.wait_end(), 128 + sig) << "signal " << sig;
    if (sig != SIGHUP) {  // after a hang-up nothing may reach the terminal
      EXPECT_NE(run.output().rfind(leave_alternate), std::string::npos) << "signal " << sig;
      EXPECT_NE(run.output().rfind(show_cursor), std::string::npos) << "signal " << sig;
    }
  }
}
