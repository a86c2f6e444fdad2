// The keyboard commands: the command in force applied once per frame.
#pragma once

// Applies `command` once. Never called with the exit command ';', which the
// frame loop answers first.
void apply_command();
