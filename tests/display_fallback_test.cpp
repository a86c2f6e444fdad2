// When a display is set but the window cannot open, the launcher says why in
// one line on standard error and draws in the terminal instead. The terminal
// is a pseudo-terminal made by script(1); the display is one nobody serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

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
  int tty = open((dir + "/tty").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(tty, 0);
  Child script(spawn({"/usr/bin/script", "-qec", command, "/dev/null"}, {}, "", tty));
  close(tty);
  const int status = script.wait(std::chrono::seconds(60));
  script.end(SIGKILL);
  ASSERT_GE(status, 0) << "the run did not end";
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
