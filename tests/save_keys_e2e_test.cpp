// --save-keys end to end: a session in a window under Xvfb driven by xdotool,
// and one in a terminal under tmux driven by send-keys, each traced; then the
// headless replay of the saved keys, traced too: the two traces must be the
// same. Every wait is for a condition (the trace reaching a frame, the notice
// on screen, the program's end) with a deadline. Skipped, saying why, where
// the tools are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/key_script.h"
#include "tests/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Polls `done` until it holds or the deadline passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A child process, argv[0] looked up in PATH, with extra environment, in a
// folder, its standard output to stdout_fd (or nowhere).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir = "", int stdout_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : null_fd, 1);
    if (std::getenv("SOLIDS_E2E_VERBOSE") == nullptr) dup2(null_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status of pid (128 + signal) once it ends within the deadline; -1 if it does not.
int wait_exit(pid_t pid, std::chrono::milliseconds deadline) {
  int result = -1;
  wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      deadline);
  return result;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  if (wait_exit(pid, 0ms) < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

struct Output {
  int status = -1;
  std::string text;
};

// Runs a tool to its end (at most 10 s), collecting its standard output.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  Output out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  pid_t pid = spawn(argv, env, "", fds[1]);
  close(fds[1]);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  bool ended = wait_until(
      [&] {
        pollfd p{fds[0], POLLIN, 0};
        poll(&p, 1, 20);
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
          out.text.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
          out.text.append(buffer, static_cast<size_t>(n));
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      10s);
  close(fds[0]);
  if (!ended) stop(pid);
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The frame of the last whole line of a trace file, 0 before the first. The
// trace is buffered, so it lags the program by a few frames.
int64_t traced_frame(const std::string& path) {
  std::string text = written_so_far(path);
  size_t end = text.rfind('\n');
  if (end == std::string::npos) return 0;
  size_t start = text.rfind('\n', end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return static_cast<int64_t>(json_number(text.substr(start, end - start), "frame"));
}

// Where two traces first part, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  std::vector<std::string> la = split_lines(a), lb = split_lines(b);
  for (size_t i = 0; i < std::min(la.size(), lb.size()); ++i)
    if (la[i] != lb[i]) return "line " + std::to_string(i + 1) + " differs";
  return std::to_string(la.size()) + " lines against " + std::to_string(lb.size());
}

// What a session and its saved keys share: a folder, the trace and key
// paths, the program's process, and the replay.
class SavedSession : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_dir(); }

  std::string trace() const { return dir_ + "/live.json"; }
  std::string keys() const { return dir_ + "/keys"; }

  // Waits until the session has traced `frames` frames more than it had.
  void after_frames(int frames) {
    int64_t from = traced_frame(trace());
    ASSERT_TRUE(wait_until([&] { return traced_frame(trace()) >= from + frames; }, 20s))
        << "the session stalled after frame " << from;
  }

  struct Saved {
    std::vector<KeyEvent> events;
    int64_t stop = 0;
    std::string text;
    int count(const std::string& key) const {
      int n = 0;
      for (const KeyEvent& e : events)
        n += key_event_text(KeyEvent{1, e.code, e.scan}) == "1:" + key;
      return n;
    }
  };

  // The saved keys, and the check that their headless replay traces exactly
  // what the session traced.
  Saved replay_matches() {
    Saved saved;
    saved.text = slurp(keys());
    if (std::getenv("SOLIDS_E2E_VERBOSE"))
      std::fprintf(stderr, "saved keys:\n%s", saved.text.c_str());
    std::string error;
    EXPECT_TRUE(parse_key_script(saved.text, saved.events, saved.stop, error)) << error << "\n"
                                                                               << saved.text;
    EXPECT_GT(saved.stop, 0) << saved.text;
    std::string live = slurp(trace());
    EXPECT_FALSE(live.empty());
    RunResult replay =
        run_solids({"--headless", "--keys", "@" + keys(), "--trace", dir_ + "/replay.json"});
    EXPECT_EQ(replay.status, 0) << replay.err;
    std::string again = slurp(dir_ + "/replay.json");
    EXPECT_TRUE(again == live) << first_difference(live, again) << "; saved keys:\n" << saved.text;
    return saved;
  }

  std::string dir_;
  pid_t program_ = -1;
};

// ---- The window under Xvfb ----

uint32_t be32(const std::string& data, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// How many pixels of an xwd dump (ZPixmap, 24 or 32 bits, true colour) are rgb.
int xwd_count(const std::string& data, uint32_t rgb) {
  if (data.size() < 100) return 0;
  uint32_t header = be32(data, 0), format = be32(data, 8), width = be32(data, 16),
           height = be32(data, 20), order = be32(data, 28), bpp = be32(data, 44),
           line = be32(data, 48), masks[3] = {be32(data, 56), be32(data, 60), be32(data, 64)},
           colours = be32(data, 76);
  size_t offset = header + static_cast<size_t>(colours) * 12;
  if (format != 2 || (bpp != 32 && bpp != 24) || data.size() < offset + size_t{line} * height)
    return 0;
  int bytes = static_cast<int>(bpp / 8), count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = offset + static_cast<size_t>(y) * line + x * bytes;
      uint32_t pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        uint32_t byte = static_cast<uint8_t>(data[at + i]);
        pixel |= order == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
      }
      uint32_t value = 0;
      for (uint32_t mask : masks) {
        int shift = mask ? __builtin_ctz(mask) : 0;
        value = value << 8 | (mask ? ((pixel & mask) >> shift) * 255 / (mask >> shift) : 0);
      }
      count += value == rgb;
    }
  }
  return count;
}

class WindowSaveKeys : public SavedSession {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (make test installs it)";
    SavedSession::SetUp();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp"},
                  {});
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    env_ = {"DISPLAY=:" + number};
  }
  void TearDown() override {
    stop(program_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (wait_exit(xvfb_, 3s) < 0) stop(xvfb_);
    }
  }

  // Starts a session saving its keys, and waits until its frames run: by
  // then the window is the one that stays.
  void start() {
    program_ = spawn(
        {SOLIDS_BINARY, "--window", "--scale", "1", "--save-keys", keys(), "--trace", trace()},
        env_, dir_);
    ASSERT_TRUE(wait_until([&] { return traced_frame(trace()) >= 5; }, 20s))
        << "the session drew no frames";
    Output found = run({"xdotool", "search", "--onlyvisible", "--name", "^solids"}, env_);
    std::istringstream ids(found.text);
    for (std::string id; ids >> id;)
      window_ = id;
    ASSERT_FALSE(window_.empty()) << "no window";
  }

  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool", args[0], "--window", window_};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    ASSERT_EQ(run(argv, env_).status, 0) << "xdotool " << args[0] << " " << args.back();
  }

  int notice_red() {
    return xwd_count(run({"xwd", "-id", window_, "-silent"}, env_).text, 0xAA0000);
  }

  std::vector<std::string> env_;
  std::string window_;
  pid_t xvfb_ = -1;
};

TEST_F(WindowSaveKeys, ASessionClosedWithTheWindowReplaysHeadlessFrameForFrame) {
#ifndef SOLIDS_X11_CLOSE
  GTEST_SKIP() << "built without X11: no helper to close the window";
#else
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "o", "r"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Up"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+Up", "t"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  // Held past the typematic delay, so that it repeats.
  ASSERT_NO_FATAL_FAILURE(xdotool({"keydown", "m"}));
  auto held = Clock::now();
  ASSERT_NO_FATAL_FAILURE(after_frames(50));
  ASSERT_TRUE(wait_until([&] { return Clock::now() - held > 1300ms; }, 5s));
  ASSERT_NO_FATAL_FAILURE(xdotool({"keyup", "m"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_EQ(run({SOLIDS_X11_CLOSE, window_}, env_).status, 0);
  EXPECT_EQ(wait_exit(program_, 5s), 0);
  program_ = -1;

  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("o"), 1) << saved.text;
  EXPECT_EQ(saved.count("UP"), 1) << saved.text;
  EXPECT_EQ(saved.count("#0/141"), 1) << "Ctrl+Up\n" << saved.text;
  EXPECT_GE(saved.count("m"), 6) << "the held key did not repeat\n" << saved.text;
  // Closed during the frames: the trace has every frame up to the stop.
  EXPECT_EQ(static_cast<int64_t>(split_lines(slurp(trace())).size()), saved.stop);
#endif
}

TEST_F(WindowSaveKeys, ASessionEndedWithEscAndAKeyAtTheNoticeReplaysHeadless) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "o"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Up", "z"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(wait_until([&] { return notice_red() > 500; }, 10s)) << "no notice";
  // The window may be gone before xdotool is done with it.
  run({"xdotool", "key", "--window", window_, "x"}, env_);
  EXPECT_EQ(wait_exit(program_, 5s), 0);
  program_ = -1;

  Saved saved = replay_matches();
  ASSERT_EQ(saved.count("ESC"), 1) << saved.text;
  ASSERT_EQ(saved.count("x"), 1) << saved.text;
  // The frame that read ESC is the last, and traces nothing; the key typed
  // at the notice comes after it.
  EXPECT_EQ(static_cast<int64_t>(split_lines(slurp(trace())).size()), saved.stop - 1);
  auto x = std::find_if(saved.events.begin(), saved.events.end(),
                        [](const KeyEvent& e) { return e.code == 'x'; });
  EXPECT_EQ(x->frame, saved.stop + 1) << saved.text;
}

TEST_F(WindowSaveKeys, ASessionEndedBySigintStillSavesItsKeys) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(xdotool({"key", "y", "Left", "k"}));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  kill(program_, SIGINT);
  EXPECT_EQ(wait_exit(program_, 5s), 130);
  program_ = -1;
  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("LEFT"), 1) << saved.text;
}

// ---- The terminal under tmux ----

class TerminalSaveKeys : public SavedSession {
 protected:
  void SetUp() override {
    if (!have_tool("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
    SavedSession::SetUp();
    socket_ = "solids-savekeys-" + std::to_string(getpid());
  }
  void TearDown() override { run(tmux({"kill-server"})); }

  std::vector<std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return args;
  }

  // The session in a pane whose shell writes its status to a file.
  void start() {
    std::string command = "cd " + dir_ + " && env COLORTERM=truecolor TERM=tmux-256color " +
                          SOLIDS_BINARY + " --terminal --save-keys " + keys() + " --trace " +
                          trace() + "; echo $? > status; sleep 60";
    ASSERT_EQ(run(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "e2e", "-x", "120", "-y",
                        "40", "sh", "-c", command}))
                  .status,
              0);
    ASSERT_TRUE(wait_until([&] { return traced_frame(trace()) >= 5; }, 20s))
        << "the session drew no frames";
  }

  void send(const std::string& key) {
    ASSERT_EQ(run(tmux({"send-keys", "-t", "e2e", key})).status, 0) << key;
  }

  // The program: the child of the pane's shell.
  pid_t program() {
    std::string shell = run(tmux({"display-message", "-p", "-t", "e2e", "#{pane_pid}"})).text;
    while (!shell.empty() && shell.back() == '\n')
      shell.pop_back();
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  std::string socket_;
};

TEST_F(TerminalSaveKeys, ASessionEndedBySigtermReplaysHeadlessFrameForFrame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(send("o"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(send("Up"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  ASSERT_NO_FATAL_FAILURE(send("C-Up"));
  ASSERT_NO_FATAL_FAILURE(send("r"));
  ASSERT_NO_FATAL_FAILURE(after_frames(10));
  pid_t pid = program();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  std::string status;
  EXPECT_TRUE(wait_until(
      [&] {
        status = slurp(dir_ + "/status");
        return !status.empty();
      },
      5s));
  EXPECT_EQ(status, "143\n");

  Saved saved = replay_matches();
  EXPECT_EQ(saved.count("o"), 1) << saved.text;
  EXPECT_EQ(saved.count("UP"), 1) << saved.text;
  EXPECT_EQ(saved.count("#0/141"), 1) << "Ctrl+Up\n" << saved.text;
}

}  // namespace
