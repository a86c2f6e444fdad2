// Signals on the host: quit requests (INT, TERM, HUP, QUIT end the run cleanly
// with 128 + the signal's number) and crashes (SEGV, ABRT, FPE, BUS, ILL
// restore the terminal, if a back-end asked for that, before the default
// action). POSIX.
#pragma once

// Installs the handlers of both kinds. A quit signal calls
// request_quit_from_signal() and wakes whoever waits on quit_signal_fd(); any
// quit signal after the first restores the terminal and ends the program at
// once, without waiting for the run to end. A crash signal restores the
// terminal and takes the signal's default action.
void install_quit_signals();

// The read end of a pipe that becomes readable when a quit signal arrives,
// for back-ends that block in poll() or in a waiting thread; -1 before
// install_quit_signals(). Never drained by the handlers.
int quit_signal_fd();

// An async-signal-safe function that puts the terminal back as it was (raw
// mode off, main screen, cursor shown); called on a crash or a forced exit.
// nullptr to clear.
using TerminalRestore = void (*)();
void set_terminal_restore(TerminalRestore restore);

// Forgets the quit signals seen, so that the next one asks again for a clean
// end (host_reset() calls it; install_quit_signals() does too). The handlers
// stay installed.
void signals_reset();
