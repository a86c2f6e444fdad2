// The host's signal handlers; see signals.h. Handlers only touch
// lock-free atomics and call async-signal-safe functions (write, raise).
#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "pc/display.h"

namespace {

std::atomic<TerminalRestore> restore_fn{nullptr};
std::atomic<int> quit_signals_seen{0};
int wake_pipe[2] = {-1, -1};

constexpr int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

void restore_terminal() {
  TerminalRestore restore = restore_fn.load();
  if (restore) restore();
}

// Ends the program with the default action of sig, the terminal restored.
void die_by(int sig) {
  restore_terminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);  // in case the default action was ignored
}

void on_quit_signal(int sig) {
  int saved_errno = errno;
  if (quit_signals_seen.fetch_add(1) > 0) die_by(sig);  // asked twice: do not wait for the run
  request_quit_from_signal(sig);
  if (wake_pipe[1] >= 0) {
    char byte = static_cast<char>(sig);
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void on_crash_signal(int sig) {
  die_by(sig);
}

}  // namespace

void install_quit_signals() {
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  signals_reset();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_quit_signal;
  action.sa_flags = 0;  // no SA_RESTART: a blocking poll() or read() returns EINTR
  for (int sig : quit_signals)
    sigaction(sig, &action, nullptr);
  action.sa_handler = on_crash_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : crash_signals)
    sigaction(sig, &action, nullptr);
}

int quit_signal_fd() {
  return wake_pipe[0];
}

void set_terminal_restore(TerminalRestore restore) {
  restore_fn.store(restore);
}

void signals_reset() {
  quit_signals_seen.store(0);
}
