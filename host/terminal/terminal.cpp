// The terminal back-end. Each character cell shows two picture cells, the
// upper half block in the foreground colour over the background colour; a
// picture cell is the average colour of the page's pixels under it. Only
// changed cells are sent, in one write, inside synchronized-output marks.
// The terminal's own key repeat stands in for the PC's typematic repeat
// (terminals report no key releases). A paused run holds between frames in
// poll(), with a status line at the foot of the terminal.
#include "host/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/capture.h"
#include "host/pacing.h"
#include "host/run_control.h"
#include "host/signals.h"
#include "host/terminal/half_blocks.h"
#include "host/terminal/input.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"

namespace {

// What the restore needs, in static storage so that a signal handler can use it.
struct termios saved_termios;
std::atomic<bool> terminal_taken{false};
std::atomic<bool> size_changed{false};
struct sigaction saved_winch;

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leave_sequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Async-signal-safe: write and tcsetattr only.
void restore_terminal() {
  if (!terminal_taken.exchange(false)) return;
  ssize_t ignored = write(STDOUT_FILENO, leave_sequence, sizeof leave_sequence - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void on_winch(int) {
  size_changed.store(true);
}

bool write_all(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        poll(&out, 1, 100);
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(const DisplayOptions& options)
      : pacer_(options.fps),
        capture_(options.fps, options.square),
        page_(screen_width * screen_height, 0),
        painter_(options.square, truecolor()),
        control_(options.fps) {}
  ~TerminalDisplay() override;
  bool open(std::string& error);

  void present(const uint8_t* pixels) override;
  void pump() override;
  void wait_key() override;
  void pace() override { pacer_.pace(); }
  void hold(int64_t frame) override;
  bool paused() const override { return control_.holding(); }

 private:
  void wait_for_input();
  void show_status(bool again = false);
  static bool truecolor() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm && (std::strstr(colorterm, "truecolor") || std::strstr(colorterm, "24bit"));
  }
  void read_input();
  void deliver();
  void check_size();
  void draw();
  void note(const std::string& text);

  FramePacer pacer_;
  ScreenCapture capture_;
  std::vector<uint8_t> page_;  // the page on show, kept for redraws
  bool have_page_ = false;
  TerminalPainter painter_;
  TerminalKeyDecoder decoder_;
  int64_t escape_since_ms_ = 0;
  int cols_ = 80, rows_ = 24;
  RunControl control_;
  int64_t frame_ = 0;   // the last frame shown
  bool held_ = false;   // the status line says PAUSED and frame_
  std::string status_;  // on the terminal's last row; empty: none
};

TerminalDisplay::~TerminalDisplay() {
  if (terminal_taken.load()) {
    sigaction(SIGWINCH, &saved_winch, nullptr);
    set_terminal_restore(nullptr);
    restore_terminal();
  }
}

bool TerminalDisplay::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "the terminal display needs standard input and output to be a terminal";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    return false;
  }
  // Raw: no echo, no line editing, no signals from keys (Ctrl+C is the key
  // with code 3, as on the PC), bytes as they come.
  struct termios raw = saved_termios;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    return false;
  }
  terminal_taken.store(true);
  set_terminal_restore(restore_terminal);
  std::atexit([] { restore_terminal(); });

  struct sigaction winch {};
  winch.sa_handler = on_winch;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = 0;  // a wait in poll() ends, and the picture is fitted again
  sigaction(SIGWINCH, &winch, &saved_winch);

  write_all(enter_sequence, sizeof enter_sequence - 1);
  size_changed.store(true);
  check_size();
  return true;
}

void TerminalDisplay::check_size() {
  if (!size_changed.exchange(false)) return;
  winsize ws{};
  int cols = 80, rows = 24;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  cols_ = cols;
  rows_ = rows;
  painter_.resize(cols, rows, ws.ws_xpixel, ws.ws_ypixel);
  write_all("\x1b[0m\x1b[2J", 8);
  if (have_page_) draw();
  show_status(true);
}

void TerminalDisplay::present(const uint8_t* pixels) {
  std::memcpy(page_.data(), pixels, page_.size());
  have_page_ = true;
  check_size();
  draw();
  show_status(true);
  capture_.frame(pixels);
}

void TerminalDisplay::draw() {
  const std::string& output = painter_.paint(page_.data());
  if (!output.empty()) write_all(output.data(), output.size());
}

void TerminalDisplay::read_input() {
  char buffer[256];
  while (true) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<size_t>(n)));
      escape_since_ms_ = now_ms();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN) break;
    request_quit(0);  // the terminal went away
    break;
  }
  if (decoder_.pending() && now_ms() - escape_since_ms_ >= TerminalKeyDecoder::escape_timeout_ms)
    decoder_.timeout();
  deliver();
}

void TerminalDisplay::deliver() {
  for (int i = 0; i < decoder_.count(); ++i) {
    const TerminalKey& key = decoder_.keys()[i];
    switch (key.kind) {
      case TerminalKey::Kind::key:
        key_push(key.key.code, key.key.scan);
        break;
      case TerminalKey::Kind::screenshot:
        note(capture_.screenshot(page_.data()));
        break;
      case TerminalKey::Kind::record:
        note(capture_.toggle_recording(have_page_ ? page_.data() : nullptr));
        break;
      case TerminalKey::Kind::overlay:
        note("the overlay is drawn in the window only");
        break;
      case TerminalKey::Kind::pause:  // the status line follows once the run holds or goes on
        control_.toggle_pause();
        break;
      case TerminalKey::Kind::step:
        control_.step();
        break;
      case TerminalKey::Kind::slower:
        pacer_.set_fps(control_.slower());
        note(fps_text(control_.fps()));
        show_status();  // while paused, the status line names the rate too
        break;
      case TerminalKey::Kind::faster:
        pacer_.set_fps(control_.faster());
        note(fps_text(control_.fps()));
        show_status();  // while paused, the status line names the rate too
        break;
    }
  }
  decoder_.clear();
}

// Platform-key messages go to the terminal's title.
void TerminalDisplay::note(const std::string& text) {
  std::string title = "\x1b]0;solids";
  if (capture_.recording()) title += " [REC " + capture_.recording_name() + "]";
  title += " - " + text + "\x07";
  write_all(title.data(), title.size());
}

void TerminalDisplay::pump() {
  read_input();
  check_size();
}

void TerminalDisplay::wait_key() {
  while (!quit_requested() && key_buffer_count() == 0)
    wait_for_input();
}

// The status line is there from the moment the run holds until it goes on;
// a step leaves it until the next hold names the next frame.
void TerminalDisplay::hold(int64_t frame) {
  frame_ = frame;
  if (control_.paused()) {
    held_ = true;
    show_status();
    while (!quit_requested() && control_.paused() && !control_.take_step())
      wait_for_input();
  }
  if (!control_.paused() && held_) {
    held_ = false;
    show_status();
  }
}

// The status line says PAUSED and the frame while the run is paused: the
// terminal's last row in reverse video. Once it goes, the picture is drawn
// whole again. again: write it even if it is what was written last (the
// picture may have been drawn over it).
void TerminalDisplay::show_status(bool again) {
  std::string text =
      held_ ? control_.status(frame_) + "  Ctrl+F10 one frame, Ctrl+F9 go on" : std::string();
  if (text == status_ && !again) return;
  bool gone = text.empty() && !status_.empty();
  status_ = text;
  if (gone) {
    size_changed.store(true);  // the picture fitted and drawn afresh over the whole screen
    check_size();
    return;
  }
  if (text.empty()) return;
  if (static_cast<int>(text.size()) > cols_) text.resize(static_cast<size_t>(cols_));
  std::string out = "\x1b[?2026h\x1b[" + std::to_string(rows_) + ";1H\x1b[0m\x1b[2K\x1b[7m" + text +
                    "\x1b[0m\x1b[?2026l";
  write_all(out.data(), out.size());
}

// Blocks until input comes (or a pending ESC times out, or a quit signal),
// and turns it into keys.
void TerminalDisplay::wait_for_input() {
  int signal_fd = quit_signal_fd();
  int timeout = -1;  // block: no CPU while nothing happens
  if (decoder_.pending())
    timeout = static_cast<int>(
        std::max<int64_t>(0, escape_since_ms_ + TerminalKeyDecoder::escape_timeout_ms - now_ms()));
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  int n = poll(fds, signal_fd >= 0 ? 2 : 1, timeout);
  if (n < 0 && errno != EINTR) {
    request_quit(0);
    return;
  }
  if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
    request_quit(0);  // the terminal went away
    return;
  }
  read_input();
  check_size();
}

}  // namespace

std::unique_ptr<Display> open_terminal_display(const DisplayOptions& options, std::string& error) {
  auto terminal = std::make_unique<TerminalDisplay>(options);
  if (!terminal->open(error)) return nullptr;
  return terminal;
}
