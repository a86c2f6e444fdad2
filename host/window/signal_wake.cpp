// The window's wake-up on a quit signal; see signal_wake.h.
#include "host/window/signal_wake.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/signals.h"

void SignalWake::start(Uint32 wake) {
  int signal_fd = quit_signal_fd();
  // The pipe comes last, so the earlier refusals leave no descriptors open.
  if (signal_fd < 0 || wake == static_cast<Uint32>(-1) || pipe(stop_pipe_) != 0) return;
  int stop_fd = stop_pipe_[0];
  thread_ = std::thread([signal_fd, stop_fd, wake] {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (true) {
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // Stop is looked at before the signal: with both ready, no event is pushed.
      if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) return;
      if (fds[0].revents & POLLIN) {
        SDL_Event event{};
        event.type = wake;
        SDL_PushEvent(&event);
        // One event, then the thread ends; the signal's descriptor is not read here, so polling
        // again would return at once.
        return;
      }
    }
  });
}

void SignalWake::stop() {
  if (thread_.joinable()) {
    char byte = 0;
    ssize_t ignored = write(stop_pipe_[1], &byte, 1);
    (void)ignored;
    // Joined before the pipe closes, as the thread still polls its read end.
    thread_.join();
  }
  for (int& fd : stop_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
