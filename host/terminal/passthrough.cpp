// Pictures through tmux; see passthrough.h.
#include "host/terminal/passthrough.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

// Wraps another picture's bytes in tmux's passthrough sequence and asks tmux whether it lets such
// sequences through. The question runs the tmux command as a child process, reads its answer from
// a pipe against a deadline and judges the text; a failed pipe, spawn, read or exit status counts
// as no. TmuxPassthrough owns the inner picture and wraps what that paints.
extern char** environ;

void append_tmux_passthrough(std::string& out, std::string_view bytes) {
  // The cut comes before the doubling: 70000 bytes go out as pieces of 32768, 32768 and 4464, and
  // a full piece of nothing but ESCs would grow to 65536.
  for (std::size_t at = 0; at < bytes.size(); at += tmux_piece) {
    out += "\x1bPtmux;";
    for (char c : bytes.substr(at, tmux_piece)) {
      if (c == '\x1b') out += '\x1b';
      out += c;
    }
    out += "\x1b\\";
  }
}

bool tmux_answer_allows(std::string_view answer) {
  while (!answer.empty() &&
         (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
    answer.remove_suffix(1);
  return answer == "1" || answer == "on" || answer == "all" || answer == "2";
}

bool tmux_allows_passthrough(const char* pane) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<const char*> args = {"tmux", "display-message", "-p"};
  if (pane && *pane) {
    args.push_back("-t");
    args.push_back(pane);
  }
  args.push_back("#{allow-passthrough}");
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "tmux", &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the reading starts: while it is open,
  // read() cannot report the end of the child's output.
  close(out[1]);
  std::string answer;
  if (spawned == 0) {
    // Its answer, to the end of its output, within a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool ended = false;
    while (answer.size() < 64) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd in{out[0], POLLIN, 0};
      const int n = poll(&in, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      char buffer[64];
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended = got == 0;
        break;
      }
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    // An answer that reaches 64 bytes before its end is seen lands here too. The kill keeps the
    // waitpid() below from blocking on a child that is still running.
    if (!ended) {  // no whole answer in time: not waited for longer
      kill(pid, SIGKILL);
      answer.clear();
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.clear();
  }
  close(out[0]);
  return tmux_answer_allows(answer);
}

TmuxPassthrough::TmuxPassthrough(std::unique_ptr<TerminalPicture> inner)
    : inner_(std::move(inner)) {
  // Wrapped once here, so that clear_sequence() only hands out a view of a finished string.
  append_tmux_passthrough(clear_, inner_->clear_sequence());
}

const std::string& TmuxPassthrough::paint(const uint8_t* page) {
  out_.clear();
  append_tmux_passthrough(out_, inner_->paint(page));
  return out_;
}
