// Shared helpers of the test suite: putting all program-wide state back to its
// start, and running the program binary headless with its trace read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/reset.h"

// Starts graphics as the driver does (driver and font registered, VGA/VGAMED).
void start_graphics();

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs build/solids with the given arguments (no shell; each element one
// argument), standard input read from stdin_path.
RunResult run_solids(const std::vector<std::string>& args,
                     const std::string& stdin_path = "/dev/null");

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

// A rectangle of pixels, corners included.
struct Box {
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The unrotated cube as it projects from the start position (eye at (0, 0, -9),
// size factor 1.8): its front face (vertices 4 to 7) and its back face (0 to 3).
constexpr Box cube_front = {268, 152, 331, 199};
constexpr Box cube_back = {271, 155, 328, 196};

// What a running program has written so far to path: its output files go to a
// hidden temporary beside path (".NAME.XXXXXXXX.part") until the run ends, so
// this reads that temporary while there is one, else path itself ("" when
// neither is there).
std::string written_so_far(const std::string& path);
