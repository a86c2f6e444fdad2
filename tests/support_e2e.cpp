// Shared helpers of the end-to-end tests on the real display paths.
#include "tests/support_e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/image/png.h"
#include "host/window/display.h"
#include "pc/graphics.h"
#include "tests/support.h"

using namespace std::chrono_literals;

// Runs the program and its helper tools as child processes and watches them from outside, through
// their output, a trace file and dumps of the display. Children start in spawn or forkpty, and
// capture runs one tool to its end; the fixtures build on it, asking xdotool, xwd or tmux
// repeatedly inside wait_until until a condition holds or e2e_deadline passes. Exit statuses share
// one form: the exit code, or 128 plus the signal. In both fixtures SetUp makes the folder and
// trace path that start needs, and start waits for a first traced frame before a test sends keys
// or looks at pictures.
bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Returns to the parent straight after the fork. What goes wrong in the child shows only as its
// exit status: 126 when the folder cannot be entered, 127 when the program cannot be executed.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, int stdout_fd, bool stderr_too) {
  pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps the pointer it is given, so each string is duplicated and left to live until
    // exec. A PATH set here also steers execvp's lookup of argv[0].
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test process;
    // exit would run and flush them a second time.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : null_fd, 1);
    // stderr_too needs a real stdout_fd, as the same descriptor is duplicated. SOLIDS_E2E_VERBOSE
    // is looked up after env has been applied, so passing it there counts too.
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

// Polls with WNOHANG rather than blocking, so that the limit can be kept. Success reaps the
// process, and its status cannot be collected again; Child therefore stores it.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  int result = -1;
  wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        // An exit code of 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return result;
}

// Once a status is stored the pid is left alone, as the system may have given it to another
// process. The check on pid_ matters for a default Child: waitpid(-1) would reap any child of the
// test.
int Child::wait(std::chrono::milliseconds limit) {
  if (pid_ > 0 && status_ < 0) status_ = wait_exit(pid_, limit);
  return status_;
}

// Signals only a child not yet reaped, whose pid cannot have been reused. `sig` gets 5 seconds to
// work before SIGKILL, and the last wait is there to reap the child.
void Child::end(int sig) {
  if (pid_ <= 0 || wait(0ms) >= 0) return;
  kill(pid_, sig);
  if (wait(5s) >= 0) return;
  kill(pid_, SIGKILL);
  wait(e2e_deadline);
}

// Alternates short polls of the pipe with a look at the process, so a child that writes more than
// the pipe holds is not blocked for good. The status stays -1 when the pipe cannot be made or the
// command does not end in time; text read until then is kept.
Output capture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool with_stderr) {
  int fds[2];
  Output out;
  if (pipe(fds) != 0) return out;
  pid_t pid = spawn(argv, env, "", fds[1], with_stderr);
  // While the parent held a write end of its own, read would never report end of file.
  close(fds[1]);
  // drain reads until nothing is left; on a silent but open pipe a blocking read would hang there
  // and the deadline would never be checked.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  auto drain = [&] {
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      out.text.append(buffer, n);
    return n == 0;  // end of file
  };
  auto end = std::chrono::steady_clock::now() + e2e_deadline;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    poll(&p, 1, 20);
    bool eof = drain();
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // What the process wrote before it ended is already in the pipe, so one more drain collects
      // what came after the last read.
      drain();
      out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // A process may close its output before it ends. From then on poll would return at once with
    // nothing to read, so the rest of the deadline goes to waiting for the exit.
    if (eof) {
      out.status = wait_exit(pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now()));
      break;
    }
  }
  close(fds[0]);
  // No end was collected by the deadline: the child is killed, and the blocking waitpid keeps it
  // from staying a zombie.
  if (out.status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return out;
}

namespace {

// The pixel fields describe the whole window: 80 columns of 8 pixels give 640. A cell size of 0
// leaves them 0, meaning not known.
winsize pty_size(int cols, int rows, int cell_width, int cell_height) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_xpixel = static_cast<unsigned short>(cols * cell_width);
  size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
  return size;
}

}  // namespace

// Splits the answer into rounds before the fork, then hands the size to forkpty, so that the
// program's first size query already sees it.
PtyRun::PtyRun(std::vector<std::string> args, int cols, int rows,
               const std::vector<std::string>& env, const std::vector<std::string>& unset,
               int cell_width, int cell_height, std::string answer) {
  // A round ends at the c that closes a reply of ESC [ ?, digits and semicolons; replies with
  // another final byte stay inside the round. ESC[?5uESC[?62cESC[?1c gives two rounds,
  // ESC[?5uESC[?62c and ESC[?1c. Text after the last such c becomes a round of its own, and an
  // empty answer gives no rounds.
  for (size_t from = 0; from < answer.size();) {
    size_t end = answer.size();
    for (size_t at = answer.find("\x1b[?", from); at != std::string::npos;
         at = answer.find("\x1b[?", at + 1)) {
      size_t final_byte = answer.find_first_not_of("0123456789;", at + 3);
      if (final_byte != std::string::npos && answer[final_byte] == 'c') {
        end = final_byte + 1;
        break;
      }
    }
    rounds_.push_back(answer.substr(from, end - from));
    from = end;
  }
  winsize size = pty_size(cols, rows, cell_width, cell_height);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // Removal comes first, so a name in both lists ends with its value from env.
    for (const std::string& name : unset)
      unsetenv(name.c_str());
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    static std::string binary = SOLIDS_BINARY;
    argv.push_back(binary.data());
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
}

PtyRun::~PtyRun() {
  // A stored status means the pid has been reaped and may by now belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Takes at most one read per call, then plays the terminal's part by answering the questions found
// in the output. On Linux a read of the master fails once the other side is closed, so an error
// counts as the hang-up just as end of file does.
ssize_t PtyRun::read_some() {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, 20) <= 0) return 0;
  char buffer[65536];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return -1;
  output_.append(buffer, static_cast<size_t>(n));
  for (size_t at = output_.find("\x1b[c", asked_until_); at != std::string::npos;
       at = output_.find("\x1b[c", asked_until_)) {
    // Moving past the 3 bytes of the question makes sure it is answered once. Questions beyond the
    // last round are passed over without a reply.
    asked_until_ = at + 3;
    if (answered_ < rounds_.size()) type(rounds_[answered_++]);
  }
  // A question may be split between two reads, so the last 2 bytes are searched again: with 100
  // bytes of output the next search starts at 98 and finds ESC [ there once the c arrives at 100.
  // The condition keeps asked_until_ from moving back into a question already answered.
  if (output_.size() > asked_until_ + 2) asked_until_ = output_.size() - 2;
  return n;
}

bool PtyRun::read_until(const std::function<bool()>& done) {
  return wait_until(
      [&] {
        // read_some paces the loop with its own 20 ms poll, but after the hang-up it returns at
        // once; the sleep then keeps the loop from spinning. `done` is still asked.
        if (read_some() < 0) std::this_thread::sleep_for(5ms);
        return done();
      },
      e2e_deadline, 0ms);
}

bool PtyRun::read_until(const std::string& what, size_t from) {
  // Searches the collected output again from `from` on each try, so text that came in pieces or
  // before the call is found too.
  return read_until([&] { return output_.find(what, from) != std::string::npos; });
}

void PtyRun::type(const std::string& keys) {
  if (keys.empty()) return;
  ssize_t ignored = write(master_, keys.data(), keys.size());
  (void)ignored;
}

void PtyRun::resize(int cols, int rows, int cell_width, int cell_height) {
  winsize size = pty_size(cols, rows, cell_width, cell_height);
  // On Linux the kernel sends SIGWINCH to the terminal's foreground process group, and only when
  // the size differs from the one before.
  ioctl(master_, TIOCSWINSZ, &size);
}

int PtyRun::wait_end() {
  wait_until(
      [&] {
        // Reading has to go on during the wait: a program blocked on a full pseudo-terminal, or
        // waiting for an answer to its question, would not end.
        if (read_some() < 0) std::this_thread::sleep_for(5ms);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      e2e_deadline, 0ms);
  // What it wrote last may reach this end only after it has gone: read on
  // to the hang-up.
  if (status_ >= 0) wait_until([&] { return read_some() < 0; }, e2e_deadline, 0ms);
  return status_;
}

double process_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields 14 and 15, counted after the name in parentheses (which may hold spaces).
  size_t paren = text.rfind(')');
  // The name may hold parentheses itself, hence the search for the last one. paren + 2 skips it
  // and the space after it, so the first word read is field 3. A process that is gone leaves the
  // text empty and gives -1.
  if (paren == std::string::npos || paren + 2 > text.size()) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  long long utime = -1, stime = -1;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  if (utime < 0 || stime < 0) return -1;
  // The fields count clock ticks: at 100 ticks a second, 250 + 50 ticks are 3 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> trace_lines(const std::string& path) {
  std::string text = written_so_far(path);
  // Cuts after the last newline: "a\nb\nc" keeps "a\nb\n", and text without a newline is emptied.
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return split_lines(text);
}

namespace {

// Whether the last frame traced so far satisfies `done`.
bool last_frame_is(const std::string& trace_path,
                   const std::function<bool(const std::string&)>& done) {
  std::vector<std::string> lines = trace_lines(trace_path);
  // With no complete line yet the answer is false, so `done` is not called without a frame.
  return !lines.empty() && done(lines.back());
}

// ---- The window under Xvfb ----

// The colour number of an RGB value, or -1 when it is none of the 16. A
// channel may be 3 off: terminals round the colours they are given (sixel
// says them in percent).
int ega_number(uint32_t rgb) {
  for (int i = 0; i < 16; ++i) {
    bool near = true;
    for (int shift : {16, 8, 0}) {
      // Against a palette channel of 0xAA, 0xA8 gives -2 and passes, while 0xA6 gives -4 and
      // fails. All three channels must pass, and the first colour that does is taken.
      int d = static_cast<int>((rgb >> shift) & 0xFF) -
              static_cast<int>((ega_palette_rgb[i] >> shift) & 0xFF);
      near = near && d >= -3 && d <= 3;
    }
    if (near) return i;
  }
  return -1;
}

// Reads big-endian whatever the machine's own order; the caller must make sure that at + 4 bytes
// exist. The step through uint8_t matters where char is signed: 0xFF would otherwise widen to
// 0xFFFFFFFF and swamp the other bytes.
uint32_t be32(const std::string& data, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// An xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour) as colour numbers.
bool parse_xwd(const std::string& data, Picture& picture) {
  // The last header field read below ends at byte 80, so this covers them all. Each refusal comes
  // before the picture is touched, which leaves it as it was.
  if (data.size() < 100) return false;
  uint32_t header_size = be32(data, 0), format = be32(data, 8), width = be32(data, 16),
           height = be32(data, 20), byte_order = be32(data, 28), bpp = be32(data, 44),
           bytes_per_line = be32(data, 48), red_mask = be32(data, 56), green_mask = be32(data, 60),
           blue_mask = be32(data, 64), ncolors = be32(data, 76);
  if (format != 2 || (bpp != 32 && bpp != 24) || width == 0 || width > 10000) return false;
  // The pixels come after the header, whose stated size includes the window's name, and after
  // colour entries of 12 bytes each: a 107-byte header and 256 colours put them at 107 + 3072 =
  // 3179.
  size_t offset = header_size + static_cast<size_t>(ncolors) * 12;
  if (data.size() < offset + static_cast<size_t>(bytes_per_line) * height) return false;
  // Scales a channel to 0 to 255 by its mask: with 0xFF0000 the shift is 16, and 0xAA gives 170 *
  // 255 / 255 = 170. A zero mask must be caught first, as __builtin_ctz(0) is undefined.
  auto channel = [](uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0u;
    int shift = __builtin_ctz(mask);
    return ((pixel & mask) >> shift) * 255 / (mask >> shift);
  };
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(static_cast<size_t>(width) * height, -1);
  picture.rgb.assign(static_cast<size_t>(width) * height, 0);
  int bytes = static_cast<int>(bpp / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytes_per_line, not by width, because they may end in padding.
      size_t at = offset + static_cast<size_t>(y) * bytes_per_line + x * bytes;
      uint32_t pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        uint32_t byte = static_cast<uint8_t>(data[at + i]);
        // Order 0 puts the least significant byte first: bytes 11 22 33 make 0x332211, and in the
        // other order 0x112233.
        pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
      }
      uint32_t rgb = channel(pixel, red_mask) << 16 | channel(pixel, green_mask) << 8 |
                     channel(pixel, blue_mask);
      picture.pixels[y * width + x] = ega_number(rgb);
      picture.rgb[y * width + x] = rgb;
    }
  }
  return true;
}

}  // namespace

bool parse_xwd_picture(const std::string& data, Picture& picture) {
  return parse_xwd(data, picture);
}

bool start_xvfb(Child& xvfb, std::string& display) {
  // Xvfb picks a free display and says which once it takes connections.
  int fds[2];
  if (pipe(fds) != 0) return false;
  xvfb = Child(spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                      "-nolisten", "tcp"},
                     {}, "", -1));
  // With this copy closed, an Xvfb that dies early gives end of file, and the loop below stops at
  // once instead of at the deadline.
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  const int limit_ms = static_cast<int>(e2e_deadline.count());
  // The limit holds for each byte, not for the whole number. "99" and a newline give the display
  // ":99"; no digits at all mean that the server did not start.
  while (poll(&p, 1, limit_ms) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display = ":" + number;
  return true;
}

bool shows_notice(const ShownPage& page) {
  auto pixels = [&](int colour) { return std::count(page.begin(), page.end(), colour); };
  // Only amounts are compared, not places: the two reds count together, and both limits must be
  // exceeded.
  return pixels(RED) + pixels(LIGHTRED) > 1000 && pixels(LIGHTGRAY) > 5000;
}

void WindowE2E::SetUp() {
  // A skip returns from SetUp before the folder or server exists. TearDown still runs, and copes
  // because the Child objects are unset and dir_ is empty.
  for (const char* tool : {"Xvfb", "xdotool", "xwd"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (make test installs it)";
  dir_ = temp_dir();
  trace_path_ = dir_ + "/trace.jsonl";
  ASSERT_TRUE(start_xvfb(xvfb_, display_)) << "Xvfb did not start";
}

void WindowE2E::TearDown() {
  // The program goes before the server it draws on, and before its output file is read.
  program_.end(SIGKILL);
  xvfb_.end(SIGTERM);
  // What the program said, to tell a failure's cause (an exit status alone does not).
  if (HasFailure() && !dir_.empty()) {
    std::ifstream said(dir_ + "/output.txt");
    std::stringstream text;
    text << said.rdbuf();
    if (!text.str().empty()) std::fprintf(stderr, "the program said:\n%s", text.str().c_str());
  }
}

void WindowE2E::start(std::vector<std::string> args) {
  args.insert(args.begin(), {SOLIDS_BINARY, "--trace", trace_path_});
  // Forgets the window of an earlier start, so that a start that fails leaves no old id behind.
  window_.clear();
  program_.end(SIGKILL);  // one left by an earlier start of the same test
  // Its trace, and the temporary that a killed run leaves, which would be
  // read as this run's (written_so_far).
  std::remove(trace_path_.c_str());
  const std::filesystem::path trace(trace_path_);
  std::string temporary = ".";  // appended: GCC 12 warns falsely (-Wrestrict) on "." + s + "."
  temporary += trace.filename().string();
  temporary += '.';
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(trace.parent_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    // Matches names such as .trace.jsonl.123.part: the trace's own name between dots in front,
    // .part at the end.
    if (name.rfind(temporary, 0) == 0 && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".part") == 0)
      std::filesystem::remove(entry.path(), ignored);
  }
  const std::string output = dir_ + "/output.txt";
  // Opened for appending, so a second start in the same test keeps what the first run said. If it
  // cannot be opened, spawn gets -1 and the output goes to /dev/null.
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  program_ = Child(spawn(args, env(), dir_, out, out >= 0));
  if (out >= 0) close(out);
  // Frames are shown only once the window's renderer is settled (a first one
  // may be made and dropped while choosing): from then on the window found is
  // the one that stays.
  ASSERT_TRUE(wait_for_frames(1)) << "no frame was shown";
  bool found = wait_until(
      [&] {
        Output search = capture({"xdotool", "search", "--onlyvisible", "--name", "^solids"}, env());
        std::istringstream ids(search.text);
        std::string id, last;
        int count = 0;
        for (; ids >> id; ++count)
          last = id;
        // Taken only when exactly one window matches; with none or several, the search is run
        // again.
        if (count == 1) window_ = last;
        return count == 1;
      },
      e2e_deadline, 50ms);
  ASSERT_TRUE(found) << "no single window appeared";
}

namespace {

// Each key has to be an argument of its own: "ctrl+Up t" adds "ctrl+Up" and "t".
std::vector<std::string> xdotool_keys(const std::string& command, const std::string& window,
                                      const std::string& keys) {
  std::vector<std::string> argv = {"xdotool", command, "--window", window};
  std::istringstream each(keys);
  for (std::string key; each >> key;)
    argv.push_back(key);
  return argv;
}

}  // namespace

void WindowE2E::key(const std::string& keys, const std::string& command) {
  Output out = capture(xdotool_keys(command, window_, keys), env());
  // A failed ASSERT only returns from this method; a caller that must stop as well wraps the call
  // in ASSERT_NO_FATAL_FAILURE, as save_first_screenshot does.
  ASSERT_EQ(out.status, 0) << "xdotool " << command << " " << keys;
}

void WindowE2E::last_key(const std::string& keys) {
  capture(xdotool_keys("key", window_, keys), env());
}

bool WindowE2E::can_close_window() {
#ifdef SOLIDS_X11_CLOSE
  return true;
#else
  return false;
#endif
}

void WindowE2E::close_window() {
#ifdef SOLIDS_X11_CLOSE
  Output closed = capture({SOLIDS_X11_CLOSE, window_}, env());
  ASSERT_EQ(closed.status, 0) << "x11_close";
#else
  FAIL() << "built without X11: no helper to close the window";
#endif
}

std::string WindowE2E::title() {
  // The text is as xdotool prints it, closing newline included, so look for a part of it rather
  // than comparing the whole.
  return capture({"xdotool", "getwindowname", window_}, env()).text;
}

void WindowE2E::save_first_screenshot(std::vector<uint8_t>& page) {
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F5"));
  // The file is opened only after the title has reported it saved; the key press alone does not
  // mean that it exists.
  ASSERT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("saved solids-001.png") != std::string::npos;
  })) << title();
  int w = 0, h = 0;
  std::string error;
  std::vector<uint8_t> image;
  ASSERT_TRUE(read_png_indexed(dir_ + "/solids-001.png", image, w, h, error)) << error;
  page = page_under(image, w, h);  // saved at the display's shape
}

Picture WindowE2E::window_picture() {
  Output dump = capture({"xwd", "-id", window_, "-silent"}, env());
  Picture picture;
  // EXPECT, because ASSERT cannot be used in a method that returns a value. A failed dump gives a
  // picture of width 0, which shown_page turns into a page of -1. The failure stays recorded even
  // if a later try in wait_for_page succeeds.
  EXPECT_EQ(dump.status, 0);
  EXPECT_TRUE(parse_xwd(dump.text, picture)) << "xwd output not understood";
  return picture;
}

ShownPage WindowE2E::shown_page(const Picture& window, bool square) {
  ShownPage page(screen_width * screen_height, -1);
  if (window.width == 0) return page;
  PictureRect r = picture_rect(window.width, window.height, square);
  for (int py = 0; py < screen_height; ++py)
    for (int px = 0; px < screen_width; ++px) {
      // The 0.5 aims at the middle of the page pixel: at twice the page's width, page pixel 3
      // covers columns 6 and 7, and 3.5 * 2 gives 7.
      int x = r.x + static_cast<int>((px + 0.5) * r.w / screen_width);
      int y = r.y + static_cast<int>((py + 0.5) * r.h / screen_height);
      page[py * screen_width + px] = window.at(x, y);
    }
  return page;
}

bool WindowE2E::wait_for_frame(const std::function<bool(const std::string&)>& done) {
  return wait_until([&] { return last_frame_is(trace_path_, done); }, e2e_deadline, 20ms);
}

bool WindowE2E::wait_for_frames(size_t frames) {
  // Counts from the beginning of the trace, which the fixture's start in the window case deletes
  // first, so frames of an earlier run do not count.
  return wait_until([&] { return trace().size() >= frames; }, e2e_deadline, 20ms);
}

bool WindowE2E::wait_for_title(const std::function<bool(const std::string&)>& done) {
  return wait_until([&] { return done(title()); }, e2e_deadline, 20ms);
}

ShownPage WindowE2E::wait_for_page(bool square, const std::function<bool(const ShownPage&)>& done) {
  ShownPage page;
  wait_until(
      [&] {
        page = shown_page(window_picture(), square);
        return done(page);
      },
      e2e_deadline, 50ms);
  // At the deadline this is simply the last page seen, so the caller has to check it again.
  return page;
}

// ---- The terminal under tmux ----

PanePicture parse_pane(const std::string& text) {
  // The ANSI numbers of the 16 colours (30 + n, 90 + n) as EGA colour numbers.
  static const int ega_of_ansi[8] = {BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, LIGHTGRAY};
  PanePicture picture;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    uint32_t fg = 0, bg = 0;
    std::vector<uint32_t> top, bottom;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // Finds the letter that ends the sequence. Only m, which sets colours, has an effect;
        // others are skipped. A sequence without an end stops the line, and the cells read so far
        // are kept.
        size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::vector<int> params;
          std::istringstream p(line.substr(i + 2, end - i - 2));
          std::string n;
          // An empty parameter counts as 0, so "1;;31" gives 1, 0 and 31, and a bare ESC [ m is a
          // reset.
          while (std::getline(p, n, ';'))
            params.push_back(n.empty() ? 0 : std::stoi(n));
          if (params.empty()) params.push_back(0);
          for (size_t j = 0; j < params.size(); ++j) {
            const int code = params[j];
            if ((code == 38 || code == 48) && j + 4 < params.size() && params[j + 1] == 2) {
              uint32_t rgb =
                  static_cast<uint32_t>(params[j + 2]) << 16 | params[j + 3] << 8 | params[j + 4];
              (code == 38 ? fg : bg) = rgb;
              // Steps over the 2 and the three channels, which would otherwise be read as codes:
              // in 38;2;0;31;90 the 0 would reset and the 31 would select red.
              j += 4;
            } else if (code == 0) {
              fg = bg = 0;
            } else if (code == 39 || code == 49) {
              (code == 39 ? fg : bg) = 0;
            } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
              // The last digit is the colour in both ranges, and the bright range adds 8: 31 gives
              // RED, 91 gives RED + 8.
              fg = ega_palette_rgb[ega_of_ansi[code % 10] + (code >= 90 ? 8 : 0)];
            } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
              bg = ega_palette_rgb[ega_of_ansi[code % 10] + (code >= 100 ? 8 : 0)];
            }
          }
        }
        i = end + 1;
        continue;
      }
      // The upper half block shows the foreground in its top half and the background below, so one
      // cell yields two pixels, one above the other.
      if (line.compare(i, 3, "\xe2\x96\x80") == 0) {
        top.push_back(fg);
        bottom.push_back(bg);
        i += 3;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(line[i]);
      // Any other character counts as one cell of plain background. Its first byte tells its UTF-8
      // length, 3 for 0xE2, so that the bytes after it are not taken for further cells.
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      top.push_back(bg);
      bottom.push_back(bg);
      i += length;
    }
    // Rows are not padded to this width, so a row must be indexed by its own size.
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

void TerminalE2E::SetUp() {
  if (!have_tool("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  dir_ = temp_dir();
  trace_path_ = dir_ + "/trace.jsonl";
  // A server of this test's own: one that an earlier test ended may still be
  // going away under a shared name.
  socket_ = dir_ + "/tmux";
}

void TerminalE2E::TearDown() {
  // An empty socket_ means that SetUp skipped before naming a server.
  if (!socket_.empty()) capture(tmux({"kill-server"}));
}

std::vector<std::string> TerminalE2E::tmux(std::vector<std::string> args) const {
  // The socket option goes in front, before tmux's command word; start can therefore begin its
  // args with another option, -f.
  args.insert(args.begin(), {"tmux", "-S", socket_});
  return args;
}

void TerminalE2E::start(const std::string& environment, const std::vector<std::string>& args) {
  // `environment` comes right after env because options such as -u must precede assignments. TERM
  // comes after it, so this value wins.
  std::string command = "cd " + dir_ + " && env " + environment + " TERM=tmux-256color " +
                        SOLIDS_BINARY + " --terminal --trace " + trace_path_;
  for (const std::string& arg : args)
    command += " " + arg;
  // The echoed line is what end_status looks for; the sleep keeps the pane open to be asked.
  command += "; echo EXIT=$?; sleep 600";
  Output started = capture(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "e2e", "-x", "120",
                                 "-y", "40", "sh", "-c", command}));
  ASSERT_EQ(started.status, 0);
  // A frame traced has been written to the terminal; the pane shows it once
  // tmux has read it.
  ASSERT_TRUE(wait_for_frames(1)) << "no frame was shown";
  ASSERT_TRUE(wait_until([&] { return pane(true).find("\xe2\x96\x80") != std::string::npos; },
                         e2e_deadline, 20ms))
      << "no picture in the pane";
}

// env replaces itself with the program, so the shell's child is the program itself. Ask while it
// runs: later the child may be the sleep. 0 means that no child could be read.
pid_t TerminalE2E::program() {
  std::string shell = query("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

std::string TerminalE2E::pane(bool colours) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
  if (colours) args.push_back("-e");
  return capture(tmux(args)).text;
}

std::string TerminalE2E::query(const std::string& format) {
  std::string text = capture(tmux({"display-message", "-p", "-t", "e2e", format})).text;
  // Without its closing newlines the answer can be used as it is, for example in the /proc path
  // that program builds.
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

void TerminalE2E::send(const std::string& key) {
  Output sent = capture(tmux({"send-keys", "-t", "e2e", key}));
  ASSERT_EQ(sent.status, 0) << "tmux send-keys " << key;
}

std::string TerminalE2E::end_status() {
  std::string status;
  wait_until(
      [&] {
        std::string text = pane(false);
        size_t at = text.find("EXIT=");
        if (at == std::string::npos) return false;
        // The status is what stands between "EXIT=", 5 characters, and the end of that line:
        // "EXIT=0" gives "0".
        status = text.substr(at + 5, text.find('\n', at) - at - 5);
        return true;
      },
      e2e_deadline, 20ms);
  return status;
}

bool TerminalE2E::wait_for_frame(const std::function<bool(const std::string&)>& done) {
  return wait_until([&] { return last_frame_is(trace_path_, done); }, e2e_deadline, 20ms);
}

bool TerminalE2E::wait_for_frames(size_t frames) {
  return wait_until([&] { return trace().size() >= frames; }, e2e_deadline, 20ms);
}

std::map<uint32_t, int> TerminalE2E::wait_for_colours(
    const std::function<bool(const std::map<uint32_t, int>&)>& done) {
  std::map<uint32_t, int> colours;
  wait_until(
      [&] {
        colours = pane_colours(parse_pane(pane(true)));
        return done(colours);
      },
      e2e_deadline, 20ms);
  return colours;
}
