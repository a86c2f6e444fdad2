// The window's wake-up on a quit signal. A signal handler cannot touch SDL;
// a thread waits on the handlers' pipe (host/signals.h) and pushes an event
// of its own, so that a wait on SDL's event queue ends. SDL2 and POSIX.
#pragma once

#include <SDL.h>

#include <thread>

class SignalWake {
 public:
  SignalWake() = default;
  SignalWake(const SignalWake&) = delete;
  SignalWake& operator=(const SignalWake&) = delete;
  ~SignalWake() { stop(); }
  // Starts the thread, which pushes one event of type `wake` (from
  // SDL_RegisterEvents) at the first quit signal. Without the pipe, or the
  // event, nothing starts: a signal then shows at the next event.
  void start(Uint32 wake);
  // Ends the thread, if it runs; before SDL's video goes.
  void stop();

 private:
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};
