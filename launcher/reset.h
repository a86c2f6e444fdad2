// Putting every program-wide state back as it is at program start: the
// program's, the PC's and the session's. For tests, benchmarks and the fuzzer,
// which run the program many times in one process.
#pragma once

void reset_all_state();
