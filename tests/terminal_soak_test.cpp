// Terminal soak: the program binary run in the terminal back-end on a
// pseudo-terminal, typed at with random bytes and with escape sequences
// whole, cut short and malformed. Whatever comes in, the run ends with
// status 0, and leaves the terminal as it found it: the same modes, the
// normal screen back and the cursor shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

// Sequences a terminal sends, or might: keys, modified keys, mouse and focus
// reports, a paste, string reports, overlong ones, UTF-8 and control codes.
// None of them is an exit key (F1 is: its scan code reads as ';'), and no ';'
// inside a sequence may come out as a key.
const char* const sequences[] = {
    "\x1b[A",
    "\x1b[B",
    "\x1bOQ",
    "\x1b[15~",
    "\x1b[1;5C",
    "\x1b[24~",
    "\x1b[<0;10;10M",
    "\x1b[M !!",
    "\x1b[I",
    "\x1b[O",
    "\x1b[200~k l v\x1b[201~",
    "\x1b[9999999999999999999999A",
    "\x1b]0;title;with;semicolons\x07",
    "\x1b]11;rgb:0000/0000/0000\x1b\\",
    "\x1bP1$r0;1m\x1b\\",
    "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24m",
    "\xc3\xa9",
    "\xe2\x96\x80",
    "\xff\xfe",
    "\x7f",
    "",  // NUL
    "\x03",
    "\x1a",
    "\x1c",
    "kkkkkkkkkkkkkkkkkkkk",
    "rrtooooa",
};

struct TerminalRun {
  int status = -1;
  bool timed_out = false;
  std::string tail;       // the last bytes the program wrote
  std::size_t typed = 0;  // entries of the input typed before the program let go
  termios before{}, after{};
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VINTR] == b.c_cc[VINTR];
}

// Bytes typed at once, after a pause, and not before `after` has come out
// since the entry before was typed.
struct Typed {
  Typed(std::string bytes_, int pause_ms_ = 0, std::string after_ = {})
      : bytes(std::move(bytes_)), pause_ms(pause_ms_), after(std::move(after_)) {}
  std::string bytes;
  int pause_ms;
  std::string after;
};

// The closing notice on its way to the terminal: a run of cells wholly light
// grey, its window (a cell of a frame may average to light grey, but no solid
// has a light grey face to make such a run). A key typed after it is the
// notice's, however slowly a loaded machine runs the program.
const std::string notice_shown = "48;2;170;170;170m" + std::string(16, ' ');

// Runs the binary on a new pseudo-terminal, typing `input` as it runs.
TerminalRun run_on_terminal(const std::vector<Typed>& input, int frames, int fps = 0) {
  TerminalRun run;
  // The kernel's defaults for a new terminal: cooked, echoing, signals on.
  int probe_master = -1, probe_slave = -1;
  if (openpty(&probe_master, &probe_slave, nullptr, nullptr, nullptr) != 0) return run;
  tcgetattr(probe_slave, &run.before);
  close(probe_master);
  close(probe_slave);

  std::string dir = temp_dir();  // screenshots from stray platform keys land here
  winsize size{40, 120, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &run.before, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);  // the colours as notice_shown spells them
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string limit = std::to_string(frames), rate = std::to_string(fps);
    execl(SOLIDS_BINARY, SOLIDS_BINARY, "--terminal", "--fps", rate.c_str(), "--frames",
          limit.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  auto start = std::chrono::steady_clock::now();
  std::size_t next = 0;
  auto typed_at = start;
  std::string since_typed;  // the output since the last entry was typed (its end)
  bool taken = false, given_back = false, seen = input.empty() || input[0].after.empty();
  int wstatus = 0;
  bool exited = false;
  char buffer[65536];
  while (!exited) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      run.timed_out = true;
    }
    pollfd fd{master, POLLIN, 0};
    poll(&fd, 1, 1);
    // A few reads at a time: a program drawing unpaced writes for as long as
    // it is read, and typing must go on meanwhile.
    ssize_t n;
    for (int reads = 0; reads < 8 && (n = read(master, buffer, sizeof buffer)) > 0; ++reads) {
      run.tail.append(buffer, static_cast<std::size_t>(n));
      since_typed.append(buffer, static_cast<std::size_t>(n));
      if (!seen && next < input.size() && since_typed.find(input[next].after) != std::string::npos)
        seen = true;
      if (since_typed.size() > 64) since_typed.erase(0, since_typed.size() - 64);
      // Typing starts once the program has taken the terminal: before that
      // the terminal is still cooked, and Ctrl+C there is the kernel's.
      if (!taken && run.tail.find("\x1b[?1049h") != std::string::npos) {
        taken = true;
        typed_at = std::chrono::steady_clock::now();
      }
      if (run.tail.size() > 4096) run.tail.erase(0, run.tail.size() - 4096);
    }
    auto now = std::chrono::steady_clock::now();
    // Typing stops once the program has given the terminal back: from then
    // on keys are the shell's again (Ctrl+C there would be a signal).
    if (!given_back && run.tail.find("\x1b[?1049l") != std::string::npos) given_back = true;
    if (taken && !given_back && next < input.size() && seen &&
        now - typed_at >= std::chrono::milliseconds(input[next].pause_ms)) {
      const std::string& bytes = input[next].bytes;
      if (write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        ++next;
        typed_at = now;
        since_typed.clear();
        seen = next >= input.size() || input[next].after.empty();
      }
    }
    // The terminal's modes are read before the program has gone, while the
    // pseudo-terminal still has its other end.
    if (waitpid(pid, &wstatus, WNOHANG) == pid) exited = true;
    if (!exited) tcgetattr(master, &run.after);
  }
  tcgetattr(master, &run.after);
  // What the program wrote last may reach this end only after it has gone:
  // read on until the other end's hang-up (EIO), a second at most.
  for (int waited = 0; waited < 100;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.tail.append(buffer, static_cast<std::size_t>(n));
      if (run.tail.size() > 4096) run.tail.erase(0, run.tail.size() - 4096);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{master, POLLIN, 0};
      poll(&fd, 1, 10);
      ++waited;
    } else {
      break;
    }
  }
  close(master);
  run.typed = next;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

void expect_restored(const TerminalRun& run, const std::string& what) {
  EXPECT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_TRUE(same_modes(run.before, run.after)) << what << ": terminal modes not restored";
  // The last thing written: back to the normal screen with the cursor shown.
  std::size_t cursor = run.tail.rfind("\x1b[?25h");
  std::size_t normal = run.tail.rfind("\x1b[?1049l");
  EXPECT_NE(cursor, std::string::npos) << what << ": cursor left hidden";
  EXPECT_NE(normal, std::string::npos) << what << ": alternate screen left on";
  if (normal != std::string::npos) {
    EXPECT_EQ(run.tail.find("\x1b[?1049h", normal), std::string::npos)
        << what << ": the alternate screen came back";
  }
}

TEST(TerminalSoakTest, RandomBytesAndSequencesLeaveTheTerminalAsItWas) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Typed> input;
    for (int i = 0; i < 300; ++i) {
      std::string chunk;
      if (rng() % 3 == 0) {
        chunk = sequences[rng() % (sizeof sequences / sizeof sequences[0])];
        if (chunk.empty()) chunk.push_back('\0');  // the NUL byte's own entry
      } else {
        int length = 1 + static_cast<int>(rng() % 6);
        for (int b = 0; b < length; ++b) {
          auto byte = static_cast<char>(rng() % 256);
          // The exit keys (ESC, ';') only where they are meant.
          chunk.push_back(byte == 27 || byte == ';' ? 'x' : byte);
        }
      }
      input.push_back({chunk});
    }
    // Half the runs end at their frame limit, half at an ESC typed at the
    // end and a key for the notice; everything is typed while they run.
    if (seed % 2 == 0) {
      input.push_back({"\x1b", 100});
      input.push_back({"x", 0, notice_shown});
    }
    TerminalRun run = run_on_terminal(input, seed % 2 == 0 ? 1'000'000 : 1500, 1000);
    expect_restored(run, "seed " + std::to_string(seed));
    EXPECT_EQ(run.typed, input.size()) << "seed " << seed;
  }
}

TEST(TerminalSoakTest, EscapeSequencesCutShortReadAsEscThenTheNoticeTakesAKey) {
  // Half a sequence, left alone past the decoder's wait, is ESC (and, for
  // ESC [, Alt+[ after it): the run ends through the notice.
  expect_restored(run_on_terminal({{"k"}, {"\x1b["}, {"x", 0, notice_shown}}, 100000), "ESC [");
  expect_restored(run_on_terminal({{"\x1b[1;"}, {"x", 0, notice_shown}}, 100000), "ESC [ 1 ;");
  expect_restored(run_on_terminal({{"\x1bO"}, {"x", 0, notice_shown}}, 100000), "ESC O");
}

TEST(TerminalSoakTest, EscEndsTheRunThroughTheNotice) {
  // ESC alone, after a pause that tells it apart from an escape sequence,
  // then a key for the notice once it is shown.
  TerminalRun run = run_on_terminal({{"r"}, {"\x1b", 200}, {"x", 0, notice_shown}}, 100000);
  expect_restored(run, "ESC then a key");
  EXPECT_EQ(run.typed, 3u) << "the notice did not show";
}

}  // namespace
