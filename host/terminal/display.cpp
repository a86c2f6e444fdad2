// The terminal back-end. The picture is one of three (picture.h): the kitty
// graphics protocol, sixel, or Unicode half blocks, chosen at start from what
// the terminal answers (detect.h) unless forced. Output is non-blocking
// through a queue of whole escape sequences: a frame is painted only once the
// terminal has taken all of the previous one, so a slow link drops frames
// instead of falling behind or stalling the frame loop, and the next frame
// painted covers everything that changed since the last one sent. The
// terminal's own key repeat stands in for the PC's typematic repeat
// (terminals report no key releases). What it does alike with the window (the
// intake of keys, the controls and captures, the wait for a key, the hold of
// a paused run) is the core's (host/core/interactive.h); here its bytes are
// decoded (keys.h) and a paused run holds in poll(), with a status line at
// the foot of the terminal. The platform keys' messages go to the terminal's
// title. The terminal draws no overlay and has no fullscreen.
#include "host/terminal/display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/capture.h"
#include "host/core/interactive.h"
#include "host/core/pacing.h"
#include "host/core/platform_keys.h"
#include "host/core/run_control.h"
#include "host/signals.h"
#include "host/terminal/detect.h"
#include "host/terminal/half_blocks.h"
#include "host/terminal/keys.h"
#include "host/terminal/kitty.h"
#include "host/terminal/passthrough.h"
#include "host/terminal/sixel.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"

namespace {

// What the restore needs, in static storage so that a signal handler can use it.
struct termios saved_termios;
int saved_stdout_flags = 0;
std::atomic<bool> terminal_taken{false};
std::atomic<bool> size_changed{false};
struct sigaction saved_winch;
// What of the output queue the terminal has not taken yet: finished first on
// the way out, so that the leave sequence is not swallowed by an image's.
// A signal handler may read it at any moment (restore_terminal), so it never
// names bytes the queue no longer holds: see publish_unsent().
std::atomic<const char*> unsent_data{nullptr};
std::atomic<size_t> unsent_size{0};
// The leave sequence, with what takes the images off for the picture in use;
// written once before the terminal is taken.
char leave_buffer[256];
size_t leave_size = 0;

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leave_sequence[] = "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
// Sixel: the colour registers shared by every image (xterm gives each image
// registers of its own unless told), so that they are set once; xterm's
// default given back on the way out.
constexpr char sixel_enter[] = "\x1b[?1070l";
constexpr char sixel_leave[] = "\x1b[?1070h";

// xterm's largest sixel image by default, in either direction.
constexpr int xterm_sixel_limit = 1000;

// How long the terminal has to answer at start.
constexpr int answer_deadline_ms = 500;
// Whatever is still queued on the way out gets this long to go.
constexpr int drain_deadline_ms = 1000;
// How long the status line says how to leave after a Ctrl+C.
constexpr int leave_hint_ms = 3000;

void write_blocking(const char* data, size_t size) {
  if (data == nullptr) return;
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: fcntl, write and tcsetattr only.
void restore_terminal() {
  if (!terminal_taken.exchange(false)) return;
  fcntl(STDOUT_FILENO, F_SETFL, saved_stdout_flags);
  write_blocking(unsent_data.load(), unsent_size.load());
  write_blocking(leave_buffer, leave_size);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

// The unsent bytes for the restore. The size goes to 0 first, so that a
// handler between the two stores writes nothing rather than old bytes
// counted from a new place.
void publish_unsent(const char* data, size_t size) {
  unsent_size.store(0);
  unsent_data.store(data);
  unsent_size.store(size);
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

// Half blocks as a terminal picture: cell sizes become the terminal's size in
// pixels, which is what the painter fits by.
class BlockPicture : public TerminalPicture {
 public:
  BlockPicture(bool square, bool truecolor) : painter_(square, truecolor) {}
  void resize(int cols, int rows, int cell_width, int cell_height) override {
    painter_.resize(cols, rows, cell_width * cols, cell_height * rows);
  }
  const std::string& paint(const uint8_t* page) override { return painter_.paint(page); }

 private:
  TerminalPainter painter_;
};

int64_t milliseconds_since(int64_t start) {
  return now_ms() - start;
}

class TerminalDisplay : public InteractiveDisplay {
 public:
  explicit TerminalDisplay(const DisplayOptions& options)
      : InteractiveDisplay(offers::terminal, options.fps,
                           std::make_unique<ScreenCapture>(
                               CaptureOptions{options.capture_upscale, options.square,
                                              options.capture_apng, options.capture_dir})),
        square_(options.square),
        forced_(options.terminal_graphics) {}
  ~TerminalDisplay() override;
  bool open(std::string& error);

  void present(const uint8_t* pixels) override;
  void pump() override;
  void hold(int64_t frame) override { hold_paused(frame); }

 private:
  // The host's controls report back here.
  void show_status() override { show_status_line(false); }

  void wait_for_input() override;
  void show_status_line(bool again);
  static bool truecolor() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm && (std::strstr(colorterm, "truecolor") || std::strstr(colorterm, "24bit"));
  }
  void read_input();
  void deliver();
  void check_size();
  void detect();
  void send();
  void flush();
  void queue(std::string_view bytes);
  void note(const std::string& text) override;
  void choose_passthrough();

  bool square_;
  TerminalGraphics forced_;
  TerminalGraphics graphics_ = TerminalGraphics::blocks;
  bool passthrough_ = false;  // the pictures go through tmux's passthrough
  std::unique_ptr<TerminalPicture> picture_;
  int cell_width_ = 0, cell_height_ = 0;  // as the terminal said at start (0: unknown)
  bool dirty_ = false;                    // the page on show differs from what was last painted
  bool clear_screen_ = false;             // the screen is cleared before the next paint
  std::string queue_;                     // whole sequences not yet taken by the terminal
  size_t queue_sent_ = 0;
  TerminalKeyDecoder decoder_;
  int64_t escape_since_ms_ = 0;
  int cols_ = 80, rows_ = 24;
  int64_t leave_hint_until_ms_ = 0;  // till then the status line says how to leave
  std::string status_;               // on the terminal's last row; empty: none
};

TerminalDisplay::~TerminalDisplay() {
  if (terminal_taken.load()) {
    // The last frame goes out whole, if the terminal takes it in time.
    int64_t start = now_ms();
    while (queue_sent_ < queue_.size() && milliseconds_since(start) < drain_deadline_ms) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, 50) < 0 && errno != EINTR) break;
      if (out.revents & (POLLERR | POLLHUP)) break;
      flush();
    }
    sigaction(SIGWINCH, &saved_winch, nullptr);
    set_terminal_restore(nullptr);
    restore_terminal();
  }
  publish_unsent(nullptr, 0);  // the queue goes with this display
  // The run is over: a recording running ends now, its failure said where
  // the terminal shows it again.
  controls_.end_recording();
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
  choose_passthrough();
  saved_stdout_flags = fcntl(STDOUT_FILENO, F_GETFL);
  leave_size = 0;
  auto leave = [](std::string_view part) {
    size_t n = std::min(part.size(), sizeof leave_buffer - leave_size);
    if (n > 0) std::memcpy(leave_buffer + leave_size, part.data(), n);
    leave_size += n;
  };
  leave(leave_sequence);
  terminal_taken.store(true);
  set_terminal_restore(restore_terminal);
  std::atexit([] { restore_terminal(); });

  struct sigaction winch {};
  winch.sa_handler = on_winch;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = 0;  // a wait in poll() ends, and the picture is fitted again
  sigaction(SIGWINCH, &winch, &saved_winch);

  write_all(enter_sequence, sizeof enter_sequence - 1);
  detect();
  // What takes the picture off goes first on the way out.
  leave_size = 0;
  std::string sixel_modes[2];  // on the way in and out, through tmux where the pictures go so
  if (graphics_ == TerminalGraphics::sixel) {
    if (passthrough_) {
      append_tmux_passthrough(sixel_modes[0], sixel_enter);
      append_tmux_passthrough(sixel_modes[1], sixel_leave);
    } else {
      sixel_modes[0] = sixel_enter;
      sixel_modes[1] = sixel_leave;
    }
  }
  leave(sixel_modes[1]);
  leave(picture_->clear_sequence());
  leave(leave_sequence);
  write_all(sixel_modes[0].data(), sixel_modes[0].size());
  // From here on output never blocks the frame loop.
  if (saved_stdout_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, saved_stdout_flags | O_NONBLOCK);
  queue_.reserve(1 << 16);
  size_changed.store(true);
  check_size();
  return true;
}

// A kitty or sixel picture forced inside a multiplexer: through tmux's
// passthrough when tmux says it is on, else half blocks, with a line on
// standard error (before the screen is taken, so that it stays in sight
// when the run ends) saying why.
void TerminalDisplay::choose_passthrough() {
  if (forced_ != TerminalGraphics::kitty && forced_ != TerminalGraphics::sixel) return;
  const Multiplexer multiplexer =
      which_multiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
  if (multiplexer == Multiplexer::none) return;
  if (multiplexer == Multiplexer::tmux && tmux_allows_passthrough(std::getenv("TMUX_PANE"))) {
    passthrough_ = true;
    return;
  }
  const char* why =
      multiplexer == Multiplexer::tmux
          ? "tmux passes no pictures on to the terminal outside while its allow-passthrough is "
            "off (tmux set -g allow-passthrough on)"
      : multiplexer == Multiplexer::tmux_elsewhere
          ? "TERM says tmux, and no tmux here can be asked whether it passes pictures on"
          : "GNU screen passes no pictures on to the terminal outside";
  std::fprintf(stderr, "solids: --terminal-graphics %s: %s; drawing in half blocks\n",
               forced_ == TerminalGraphics::kitty ? "kitty" : "sixel", why);
  forced_ = TerminalGraphics::blocks;
}

// Asks the terminal what it speaks and how big its cells are, and waits for
// the answers (the device attributes end each round of questions; a second
// round only for the sixel size) within a short deadline a round. Keys
// typed meanwhile are kept. Not asked inside tmux or screen unless a picture
// is forced: they pass neither protocol on by default.
void TerminalDisplay::detect() {
  const bool multiplexer =
      inside_multiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
  TerminalDetection detection(forced_);
  const TerminalReplies& replies = detection.replies();
  const bool ask = forced_ == TerminalGraphics::kitty || forced_ == TerminalGraphics::sixel ||
                   (forced_ == TerminalGraphics::automatic && !multiplexer);
  if (ask) {
    std::string_view queries = TerminalDetection::first_round();
    write_all(queries.data(), queries.size());
    int64_t start = now_ms();  // each round has the deadline to be answered
    while (!detection.complete()) {
      int left = answer_deadline_ms - static_cast<int>(milliseconds_since(start));
      if (left <= 0) break;
      pollfd in{STDIN_FILENO, POLLIN, 0};
      int n = poll(&in, 1, left);
      if (n < 0 && errno != EINTR) break;
      if (n <= 0) continue;
      if (in.revents & (POLLHUP | POLLERR)) break;
      char buffer[256];
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) continue;
      std::string_view more = detection.feed(std::string_view(buffer, static_cast<size_t>(got)));
      if (!more.empty()) {
        write_all(more.data(), more.size());
        start = now_ms();
      }
    }
    std::string typed = replies.keys();
    if (!typed.empty()) {
      decoder_.feed(typed);
      escape_since_ms_ = now_ms();
    }
  }
  winsize ws{};
  int cols = 80, rows = 24;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  cell_width_ = replies.cell_width(cols);
  cell_height_ = replies.cell_height(rows);
  if (cell_width_ <= 0 || cell_height_ <= 0) {  // the terminal's size in pixels, if it says
    cell_width_ = ws.ws_xpixel / cols;
    cell_height_ = ws.ws_ypixel / rows;
  }
  if (cell_width_ <= 0 || cell_height_ <= 0) cell_width_ = cell_height_ = 0;
  graphics_ = choose_terminal_graphics(forced_, multiplexer, replies, cell_width_ > 0);
  switch (graphics_) {
    case TerminalGraphics::kitty:
      picture_ = std::make_unique<KittyPicture>(square_);
      break;
    case TerminalGraphics::sixel:
      // A terminal that does not say how large a sixel image may be gets no
      // more than xterm takes by default (which does not say).
      picture_ = std::make_unique<SixelPicture>(
          square_, replies.sixel_max_width() > 0 ? replies.sixel_max_width() : xterm_sixel_limit,
          replies.sixel_max_height() > 0 ? replies.sixel_max_height() : xterm_sixel_limit);
      break;
    default:
      graphics_ = TerminalGraphics::blocks;
      picture_ = std::make_unique<BlockPicture>(square_, truecolor());
      break;
  }
  if (passthrough_ && graphics_ != TerminalGraphics::blocks)
    picture_ = std::make_unique<TmuxPassthrough>(std::move(picture_));
}

void TerminalDisplay::check_size() {
  if (!size_changed.exchange(false)) return;
  winsize ws{};
  int cols = 80, rows = 24;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  // The cell size again: the terminal's pixels when it tells them, else the
  // cells as they were at start.
  int cell_width = cell_width_, cell_height = cell_height_;
  if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    cell_width = ws.ws_xpixel / cols;
    cell_height = ws.ws_ypixel / rows;
  }
  if (graphics_ != TerminalGraphics::blocks && (cell_width <= 0 || cell_height <= 0)) {
    cell_width = 10;  // forced without the terminal saying: a common cell
    cell_height = 20;
  }
  cols_ = cols;
  rows_ = rows;
  picture_->resize(cols, rows, cell_width, cell_height);
  clear_screen_ = true;
  dirty_ = have_page_;
  send();
  show_status_line(true);
}

void TerminalDisplay::present(const uint8_t* pixels) {
  keep_page(pixels);
  dirty_ = true;
  check_size();
  send();
  show_status_line(true);
  controls_.frame_shown(pixels);
}

void TerminalDisplay::queue(std::string_view bytes) {
  // A queue that grows past its room moves, and frees the bytes the restore
  // was told of: it is told of none until the move is done.
  if (queue_.size() + bytes.size() > queue_.capacity()) publish_unsent(nullptr, 0);
  queue_.append(bytes);
  publish_unsent(queue_.data() + queue_sent_, queue_.size() - queue_sent_);
}

// Paints the page on show when the terminal has taken everything before.
void TerminalDisplay::send() {
  flush();
  if (!dirty_ || queue_sent_ < queue_.size()) return;
  if (clear_screen_) {
    queue("\x1b[0m\x1b[2J");
    clear_screen_ = false;
  }
  queue(picture_->paint(page_.data()));
  dirty_ = false;
  flush();
}

// As much of the queue as the terminal takes now, without waiting.
void TerminalDisplay::flush() {
  while (queue_sent_ < queue_.size()) {
    ssize_t n = write(STDOUT_FILENO, queue_.data() + queue_sent_, queue_.size() - queue_sent_);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      queue_sent_ = queue_.size();  // the terminal has gone: nothing will take it
      break;
    }
    queue_sent_ += static_cast<size_t>(n);
  }
  if (queue_sent_ == queue_.size()) {
    queue_.clear();
    queue_sent_ = 0;
  }
  publish_unsent(queue_.data() + queue_sent_, queue_.size() - queue_sent_);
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
    intake_.press(0, key, now_ms());
    if (key.kind == TerminalKey::Kind::deliver && key.key.code == 3)
      leave_hint_until_ms_ = now_ms() + leave_hint_ms;  // Ctrl+C
  }
  decoder_.clear();
}

// Platform-key messages go to the terminal's title.
void TerminalDisplay::note(const std::string& text) {
  std::string title = "\x1b]0;solids";
  if (const Capturer* capture = controls_.capture(); capture && capture->recording())
    title += " [REC " + capture->recording_name() + "]";
  title += " - " + text + "\x07";
  queue(title);
  flush();
}

void TerminalDisplay::pump() {
  read_input();
  check_size();
  send();
}

// The status line, the terminal's last row in reverse video, says PAUSED and
// the frame while the run is paused, and for a while after a Ctrl+C (a key
// of the program's, as on the PC, and no way out) how to leave. Once it
// goes, the picture is drawn whole again. again: write it even if it is what
// was written last (the picture may have been drawn over it).
void TerminalDisplay::show_status_line(bool again) {
  static constexpr std::string_view leave_hint =
      "Ctrl+C is key 3 here, as on the PC. To leave: ESC, then any key";
  std::string paused;  // made only while paused: no frame runs then
  std::string_view text;
  if (held()) {
    paused = controls_.run().status(frame_) + "  Ctrl+F10 one frame, Ctrl+F9 go on";
    text = paused;
  } else if (now_ms() < leave_hint_until_ms_) {
    text = leave_hint;  // drawn each frame for a while: nothing allocated
  }
  if (text == status_ && !again) return;
  bool gone = text.empty() && !status_.empty();
  status_.assign(text);
  if (gone) {
    size_changed.store(true);  // the picture fitted and drawn afresh over the whole screen
    check_size();
    return;
  }
  if (text.empty()) return;
  text = text.substr(0, static_cast<size_t>(std::max(cols_, 0)));
  char row[16];
  std::snprintf(row, sizeof row, "%d", rows_);
  queue("\x1b[?2026h\x1b[");
  queue(row);
  queue(";1H\x1b[0m\x1b[2K\x1b[7m");
  queue(text);
  queue("\x1b[0m\x1b[?2026l");
  flush();
}

// Blocks until input comes (or a pending ESC times out, or a quit signal, or
// the terminal takes more of the output waiting for it), turns it into keys
// and sends what is due.
void TerminalDisplay::wait_for_input() {
  int signal_fd = quit_signal_fd();
  int timeout = -1;  // block: no CPU while nothing happens
  if (decoder_.pending())
    timeout = static_cast<int>(
        std::max<int64_t>(0, escape_since_ms_ + TerminalKeyDecoder::escape_timeout_ms - now_ms()));
  const bool output_waits = queue_sent_ < queue_.size();
  pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                   {signal_fd, POLLIN, 0},
                   {STDOUT_FILENO, static_cast<short>(output_waits ? POLLOUT : 0), 0}};
  if (signal_fd < 0) fds[1].fd = -1;  // poll skips it
  int n = poll(fds, 3, timeout);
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
  send();
}

}  // namespace

std::unique_ptr<HostDisplay> open_terminal_display(const DisplayOptions& options,
                                                   std::string& error) {
  auto terminal = std::make_unique<TerminalDisplay>(options);
  if (!terminal->open(error)) return nullptr;
  return terminal;
}
