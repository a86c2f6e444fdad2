// Shared helpers of the end-to-end tests on the real display paths: child
// processes and their CPU time, the program's trace read while it runs, the
// program on a pseudo-terminal of the test's own, in a window under Xvfb
// (driven with xdotool, looked at through xwd) and in a terminal under tmux
// (driven with send-keys, looked at through capture-pane). The fixtures skip,
// saying why, where those tools are missing.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// How long an end-to-end test waits for anything it needs to see.
constexpr std::chrono::milliseconds e2e_deadline = std::chrono::seconds(30);

bool have_tool(const std::string& name);

// A child process: argv[0] looked up in PATH, extra environment, a folder;
// standard output to stdout_fd (and standard error too with stderr_too),
// otherwise to /dev/null (standard error stays when SOLIDS_E2E_VERBOSE is set).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& dir = "", int stdout_fd = -1, bool stderr_too = false);

// Waits up to `limit` for pid to end: its exit status, 128 + signal, or -1 if
// it is still running.
int wait_exit(pid_t pid, std::chrono::milliseconds limit);

// A child process of the test, waited for once: its status is kept.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }
  // Waits up to `limit` for it to end: its exit status, 128 + signal, or -1
  // while it still runs.
  int wait(std::chrono::milliseconds limit);
  // Unless it has ended: sends `sig`, and SIGKILL if that does not end it soon.
  void end(int sig);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

struct Output {
  int status = -1;
  std::string text;
};

// Runs a command to its end (within e2e_deadline) and collects its standard
// output. Ends with the process, not with the pipe: a server it starts (tmux)
// may keep the pipe open.
Output capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               bool with_stderr = false);

// The program (build/solids) with args on a pseudo-terminal of cols x rows
// cells of cell_width x cell_height pixels (0: not said), the variables in
// `unset` removed from its environment and then `env` ("NAME=value") set;
// killed at the end unless it has ended. The terminal answers as one does:
// once a round of the program's queries has come (ESC [ c, asked last), it
// types that round's part of `answer`: up to and including the first device
// attributes' answer (ESC [ ? ... c) for the first round, up to the next for
// the second, and so on ("": a terminal that says nothing).
class PtyRun {
 public:
  PtyRun(std::vector<std::string> args, int cols, int rows,
         const std::vector<std::string>& env = {}, const std::vector<std::string>& unset = {},
         int cell_width = 0, int cell_height = 0, std::string answer = "");
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Waits up to 20 ms for output and takes what there is: the bytes read, 0
  // for none, -1 once the program has closed its end.
  ssize_t read_some();
  // Reads what the program writes until `done` holds, or until the deadline;
  // whether it held.
  bool read_until(const std::function<bool()>& done);
  // The same until `what` appears after `from`.
  bool read_until(const std::string& what, size_t from = 0);
  void type(const std::string& keys);
  // As a terminal window resized: the new size, and SIGWINCH to the program.
  void resize(int cols, int rows, int cell_width, int cell_height);
  // Waits for the program to end and reads what it wrote to the last; its
  // exit status or 128 + signal (-1: still running at the deadline).
  int wait_end();
  pid_t pid() const { return pid_; }
  std::string& output() { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::vector<std::string> rounds_;  // the answer, round by round
  size_t answered_ = 0;              // rounds answered
  size_t asked_until_ = 0;           // the output looked through for questions
  std::string output_;
};

// The CPU time (user + system) a process has used so far, in seconds; -1 when
// it cannot be read.
double process_cpu_seconds(pid_t pid);

// The complete lines of a trace file a running program is writing (a line it
// has only half written is left out).
std::vector<std::string> trace_lines(const std::string& path);

// ---- The window under Xvfb ----

// A picture as colour numbers (-1 for a colour not in the palette), and as
// 0xRRGGBB values.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> pixels;
  std::vector<uint32_t> rgb;
  int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t rgb_at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A page of colour numbers, screen_width x screen_height.
using ShownPage = std::vector<int>;

// Whether a page shows the closing notice: its red title bar and its grey
// window.
bool shows_notice(const ShownPage& page);

// An xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour) as colour numbers.
bool parse_xwd_picture(const std::string& data, Picture& picture);

// Starts an Xvfb server of its own (1920x1080) and waits until it takes
// connections; false when it did not start.
bool start_xvfb(Child& xvfb, std::string& display);

// An Xvfb server of its own (1920x1080) and the program in a window there,
// started in a fresh folder with its trace in that folder.
class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> env() const { return {"DISPLAY=" + display_}; }

  // Starts the program (with --trace) and waits for its window, showing frames.
  void start(std::vector<std::string> args);
  // Sends keys to the window: `keys` in xdotool key syntax, several parted by
  // spaces ("ctrl+Up t"), with `command` "key", "keydown" or "keyup".
  void key(const std::string& keys, const std::string& command = "key");
  // Sends the key that ends the program, which may have closed the window
  // before xdotool is done with it: whether xdotool managed is not asked.
  void last_key(const std::string& keys);
  // Whether close_window can be used: the test binary has the X11 helper.
  static bool can_close_window();
  // Closes the window as a window manager would (WM_DELETE_WINDOW).
  void close_window();
  std::string title();
  // Ctrl+F5, and the title saying the screenshot was saved: the page it saved,
  // the run's first (solids-001.png in the folder, at the display's shape),
  // as the page's colour numbers.
  void save_first_screenshot(std::vector<uint8_t>& page);
  Picture window_picture();
  // The page as the window shows it: each page pixel sampled at its centre
  // inside the picture rectangle.
  ShownPage shown_page(const Picture& window, bool square);

  // The frames traced so far.
  std::vector<std::string> trace() const { return trace_lines(trace_path_); }
  // Waits until the last traced frame satisfies `done`; whether it did.
  bool wait_for_frame(const std::function<bool(const std::string&)>& done);
  // Waits until at least `frames` frames have been traced; whether they were.
  bool wait_for_frames(size_t frames);
  // Waits until the title satisfies `done`; whether it did.
  bool wait_for_title(const std::function<bool(const std::string&)>& done);
  // Waits until the page on show satisfies `done`; the last page looked at.
  ShownPage wait_for_page(bool square, const std::function<bool(const ShownPage&)>& done);

  std::string dir_;
  std::string display_;
  std::string window_;
  std::string trace_path_;
  Child xvfb_;
  Child program_;
};

// ---- The terminal under tmux ----

// capture-pane -e output (24-bit and 16-colour SGR, upper half blocks) as a
// picture of RGB values (the 16 colours as the EGA shows them), two rows per
// line.
struct PanePicture {
  int width = 0;
  std::vector<std::vector<uint32_t>> rows;
};
PanePicture parse_pane(const std::string& text);
std::map<uint32_t, int> pane_colours(const PanePicture& picture);

// A tmux server of its own, and the program in a 120x40 pane whose shell
// outlives it, so that the terminal's state after the run can be asked and the
// status read from the pane. The program's trace goes to a file beside it.
class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> tmux(std::vector<std::string> args) const;
  // Starts the program with `environment` (env arguments, e.g.
  // "COLORTERM=truecolor" or "-u COLORTERM") and `args` besides --terminal
  // and --trace (put in a shell command as they are: no spaces or quotes),
  // and waits for its first picture.
  void start(const std::string& environment, const std::vector<std::string>& args = {});
  // The program's process: the child of the pane's shell.
  pid_t program();
  std::string pane(bool colours);
  std::string query(const std::string& format);
  void send(const std::string& key);
  // The program's exit status once the shell has printed it, or "".
  std::string end_status();

  std::vector<std::string> trace() const { return trace_lines(trace_path_); }
  // Waits until the last traced frame satisfies `done`; whether it did.
  bool wait_for_frame(const std::function<bool(const std::string&)>& done);
  // Waits until at least `frames` frames have been traced; whether they were.
  bool wait_for_frames(size_t frames);
  // Waits until the pane's colours satisfy `done`; the last colours seen.
  std::map<uint32_t, int> wait_for_colours(
      const std::function<bool(const std::map<uint32_t, int>&)>& done);

  std::string dir_;
  std::string socket_;
  std::string trace_path_;
};
