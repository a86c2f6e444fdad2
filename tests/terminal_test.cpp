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

// What a 16-colour terminal shows after `out`: the EGA colour of each
// picture cell (cols x 2 * rows; -1 where nothing was written), read from
// the cursor positions, the SGR colours and the upper half blocks and blanks.
std::vector<int> shown_in_sixteen_colours(const std::string& out, int cols, int rows) {
  static const int ega_of_ansi[8] = {BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, LIGHTGRAY};
  std::vector<int> cells(static_cast<size_t>(cols) * 2 * rows, -1);
  int row = 0, col = 0, fg = -1, bg = -1;
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 2, "\x1b[") == 0) {
      size_t end = out.find_first_not_of("0123456789;?", i + 2);
      if (end == std::string::npos) break;
      std::vector<int> params(1, 0);
      for (size_t j = i + 2; j < end; ++j)
        if (out[j] == ';')
          params.push_back(0);
        else if (out[j] != '?')
          params.back() = params.back() * 10 + (out[j] - '0');
      if (out[end] == 'H') {
        row = params[0] - 1;
        col = params.size() > 1 ? params[1] - 1 : 0;
      } else if (out[end] == 'm') {
        for (int code : params) {
          if (code == 0) fg = bg = -1;
          if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97))
            fg = ega_of_ansi[code % 10] + (code >= 90 ? 8 : 0);
          if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107))
            bg = ega_of_ansi[code % 10] + (code >= 100 ? 8 : 0);
        }
      }
      i = end + 1;
      continue;
    }
    const bool block = out.compare(i, 3, "\xe2\x96\x80") == 0;
    EXPECT_TRUE(block || out[i] == ' ') << "unexpected byte " << int(out[i]) << " at " << i;
    if (row >= 0 && row < rows && col >= 0 && col < cols) {
      cells[static_cast<size_t>(2 * row) * cols + col] = block ? fg : bg;
      cells[static_cast<size_t>(2 * row + 1) * cols + col] = bg;
    }
    ++col;
    i += block ? 3 : 1;
  }
  return cells;
}

}  // namespace

// A 16-colour terminal shows in each picture cell one of the colours of the
// page pixels under it, never a mix: light red beside black, which averages
// to brown or dark grey, is light red or black, whichever covers more of the
// cell (ties to the higher colour number).
TEST(TerminalPicture, SixteenColourCellsShowOnlyThePagesOwnColours) {
  constexpr int cols = 80, rows = 24;  // 64 x 48 picture cells of 10 x 7.29 pixels
  TerminalPainter painter(false, false);
  painter.resize(cols, rows);
  ASSERT_EQ(painter.columns(), 64);
  ASSERT_EQ(painter.half_rows(), 48);
  // The page pixels under picture cell (column, half row): the page split
  // evenly among the cells.
  auto x_from = [](int c) { return c * w / 64; };
  auto y_from = [](int hr) { return hr * h / 48; };

  // Light red beside black everywhere across the cells' boundaries: a box
  // whose edges cut cells, a band of one-pixel stripes, a checkerboard, and
  // light cyan meeting both.
  std::vector<uint8_t> page(w * h, BLACK);
  for (int y = 3; y < 171; ++y)
    for (int x = 4; x < 317; ++x)
      page[y * w + x] = LIGHTRED;
  for (int y = 180; y < 260; ++y)
    for (int x = 0; x < w; ++x)
      page[y * w + x] = x % 2 ? LIGHTRED : BLACK;
  for (int y = 260; y < 350; ++y)
    for (int x = 0; x < 320; ++x)
      page[y * w + x] = (x + y) % 2 ? LIGHTRED : BLACK;
  for (int y = 100; y < 300; ++y)
    for (int x = 300 + (y - 100) / 3; x < 500; ++x)
      page[y * w + x] = LIGHTCYAN;

  // Cells with a known winner, filled with strips of colour across their
  // 10 columns: the colour covering most, else of the tied the higher number.
  struct Strip {
    int colour, width;
  };
  struct Case {
    int column, half_row;
    std::vector<Strip> strips;
    int shown;
  };
  const Case cases[] = {
      {50, 2, {{LIGHTRED, 4}, {BLACK, 6}}, BLACK},
      {52, 2, {{LIGHTRED, 6}, {BLACK, 4}}, LIGHTRED},
      {54, 2, {{BLACK, 5}, {LIGHTRED, 5}}, LIGHTRED},  // tie: the higher number
      {56, 2, {{LIGHTRED, 5}, {BLUE, 5}}, LIGHTRED},
      {58, 2, {{WHITE, 3}, {RED, 4}, {BLUE, 3}}, RED},  // the most, not a majority
      {60, 2, {{BLUE, 2}, {GREEN, 2}, {RED, 2}, {BROWN, 2}, {CYAN, 2}}, BROWN},
  };
  for (const Case& c : cases) {
    int x = x_from(c.column);
    for (const Strip& s : c.strips)
      for (int end = x + s.width; x < end; ++x)
        for (int y = y_from(c.half_row); y < y_from(c.half_row + 1); ++y)
          page[y * w + x] = static_cast<uint8_t>(s.colour);
    ASSERT_EQ(x, x_from(c.column + 1));
  }

  const std::vector<int> shown = shown_in_sixteen_colours(painter.paint(page.data()), cols, rows);
  int mixed = 0;
  for (int hr = 0; hr < 48; ++hr)
    for (int c = 0; c < 64; ++c) {
      const int colour = shown[static_cast<size_t>(hr) * cols + painter.left() + c];
      EXPECT_EQ(colour, static_cast<int>(painter.cell(c, hr)));
      bool under = false, several = false;
      for (int y = y_from(hr); y < y_from(hr + 1); ++y)
        for (int x = x_from(c); x < x_from(c + 1); ++x) {
          under |= page[y * w + x] == colour;
          several |= page[y * w + x] != page[y_from(hr) * w + x_from(c)];
        }
      mixed += several;
      EXPECT_TRUE(under) << "cell " << c << "," << hr << " shows colour " << colour
                         << ", which the page does not have there";
    }
  EXPECT_GT(mixed, 64 * 12) << "the fixture has too few cells of mixed colours to show a fault";
  for (const Case& c : cases)
    EXPECT_EQ(painter.cell(c.column, c.half_row), static_cast<uint32_t>(c.shown))
        << "cell " << c.column << "," << c.half_row;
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

// The terminal's own keys for signals, flow control and line editing are the
// program's keys, as on the PC: Ctrl+C reaches it as code 3 (the trace's
// command, 3 with bit 5 set as the program keeps keys) and, as any key that
// is no command, stops the command in force, and
// the status line then says how to leave, for a while; the run goes on and
// ends through ESC and a key. (A SIGINT from outside still ends it: above.)
TEST(TerminalBackend, CtrlCAndTheOtherControlKeysReachTheProgram) {
  const std::string trace = temp_dir() + "/trace.jsonl";
  PtyRun run = pty_run({"--terminal", "--trace", trace});
  ASSERT_TRUE(run.read_until("\xe2\x96\x80")) << "no picture";
  // Whether a frame from the `from`th on had `command` in force (the
  // program's random axis switch may replace it at any frame).
  auto command_becomes = [&](int command, size_t from) {
    return wait_until([&] {
      run.read_some();
      std::vector<std::string> lines = trace_lines(trace);
      for (size_t i = from; i < lines.size(); ++i)
        if (json_number(lines[i], "command") == command) return true;
      return false;
    });
  };
  const std::string hint = "To leave: ESC, then any key";
  struct Case {
    const char* key;
    char byte;  // what the terminal sends
  };
  const Case cases[] = {
      {"Ctrl+C (interrupt)", '\x03'},    {"Ctrl+\\ (quit)", '\x1c'},
      {"Ctrl+Z (suspend)", '\x1a'},      {"Ctrl+S (stop output)", '\x13'},
      {"Ctrl+Q (start output)", '\x11'}, {"Ctrl+V (next literal)", '\x16'},
      {"Ctrl+O (discard)", '\x0f'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    run.type("x");  // turning about x: a command in force
    ASSERT_TRUE(command_becomes('x', trace_lines(trace).size()));
    const size_t before = run.output().size();
    const size_t frames = trace_lines(trace).size();
    run.type(std::string(1, c.byte));
    EXPECT_TRUE(command_becomes(c.byte | 0x20, frames))
        << "the key did not reach the program as its code";
    run.read_some();
    // Only Ctrl+C, which ends programs in a terminal, brings the way out.
    EXPECT_EQ(run.output().find(hint, before) != std::string::npos, c.byte == '\x03');
    if (c.byte == '\x03') {
      // The hint, in reverse video on the last row, goes after a while and
      // the picture is drawn whole again.
      EXPECT_NE(run.output().find("\x1b[30;1H\x1b[0m\x1b[2K\x1b[7mCtrl+C is key 3 here", before),
                std::string::npos);
      size_t shown = run.output().find(hint, before);
      EXPECT_TRUE(run.read_until("\x1b[2J", shown)) << "the hint stayed";
      const size_t cleared = run.output().find("\x1b[2J", shown);
      EXPECT_TRUE(run.read_until("\xe2\x96\x80", cleared)) << "no picture after the hint";
    }
  }
  EXPECT_LT(wait_exit(run.pid(), std::chrono::milliseconds(0)), 0) << "the run ended";
  run.type("\x1b");
  EXPECT_TRUE(run.read_until("2;170;0;0m")) << "no notice";
  run.type("\x03");  // at the notice Ctrl+C is any key
  EXPECT_EQ(run.wait_end(), 0);
}
