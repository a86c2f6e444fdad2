// Shared helpers of the test suite: putting all program-wide state back to its
// start, and running the program binary headless with its trace read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every program-wide state of the system and its platform back to program start.
void reset_all_state();

// Starts graphics as the driver does (driver and font registered, VGA/VGAMED).
void start_graphics();

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs build/solids with the given arguments (no shell; each element one argument).
RunResult run_solids(const std::vector<std::string>& args);

// A fresh empty folder for a test's files.
std::string temp_dir();

// The page pixels of a PNG written by the program (colour numbers).
std::vector<uint8_t> read_shot(const std::string& path);

// Reading trace lines (one JSON object each, numbers and arrays of numbers).
std::vector<std::string> split_lines(const std::string& text);
// The number of a top-level field; throws when the field is missing.
double json_number(const std::string& line, const std::string& field);
// All numbers of an array field, flattened in order ([[1,2],[3,4]] gives 1 2 3 4).
std::vector<double> json_numbers(const std::string& line, const std::string& field);
