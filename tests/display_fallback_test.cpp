// When a display is set but the window cannot open, the launcher says why in
// one line on standard error and draws in the terminal instead. The terminal
// is a pseudo-terminal made by script(1); the display is one nobody serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

extern char** environ;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DisplayFallbackTest, AWindowThatCannotOpenIsReportedBeforeTheTerminalTakesOver) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) (util-linux) is missing";
  std::string dir = temp_dir();
  // Standard input and output are the pseudo-terminal; standard error a file.
  // In the sanitized build the leak checker keeps its list of the libraries'
  // own leaks it let pass to itself.
  std::string command =
      "env -u WAYLAND_DISPLAY DISPLAY=:424242 "
      "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0 " +
      std::string(SOLIDS_BINARY) + " --frames 20 2>" + dir + "/err";
  std::vector<std::string> all{"/usr/bin/script", "-qec", command, "/dev/null"};
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/tty").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = -1;
  for (;;) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) {
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      FAIL() << "the run did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string err = read_file(dir + "/err");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("solids: cannot open a window", 0), 0) << err;
  EXPECT_NE(err.find(":424242"), std::string::npos) << err;
  EXPECT_NE(err.find("drawing in the terminal instead"), std::string::npos) << err;
  // The terminal drew the picture: upper half blocks.
  EXPECT_NE(read_file(dir + "/tty").find("\xe2\x96\x80"), std::string::npos);
}

}  // namespace
