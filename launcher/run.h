// The run loop: the program's start-up, its frames and its shut-down, with the
// session's hooks between them.
#pragma once

// Start-up, frames until the exit command or until the session or a quit
// request stops the run, shut-down. Returns the exit status.
int solids_main();
