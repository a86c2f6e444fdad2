// Shared helpers of the test suite: putting all program-wide state back to its
// start, and running the program binary headless with its trace read back.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/reset.h"
#include "program/scene/projection.h"

// Starts graphics as the driver does (driver and font registered, VGA/VGAMED).
void start_graphics();
// The driver's whole shut-down, its two halves one after the other as the run
// loop calls them (launcher/run.cpp); with the notice, its key is read.
void shut_down(bool notice);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Starts build/solids with the given arguments (no shell; each element one
// argument), standard input read from stdin_path, standard output and error
// written to the files out_path and err_path (files, so that no pipe can fill
// up and stall it); its pid. Throws when it cannot be started.
pid_t start_solids(const std::vector<std::string>& args, const std::string& out_path,
                   const std::string& err_path, const std::string& stdin_path = "/dev/null");

// Runs build/solids to its end, as start_solids starts it, with its output
// collected.
RunResult run_solids(const std::vector<std::string>& args,
                     const std::string& stdin_path = "/dev/null");

// The whole of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// A fresh empty folder for a test's files.
std::string temp_dir();

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir);

// The page pixels of a PNG written by the program (colour numbers): the
// exact page (--upscale raw) as it is, a picture at the display's shape (the
// default) through page_under; in support_png.cpp, with libpng.
std::vector<uint8_t> read_shot(const std::string& path);

// The page (640x350 colour numbers) under a picture saved at the display's
// shape (the platform keys' captures: --upscale 2 unless given): N x 640 by
// N x 480 (square: N x 350), image row y of H showing page row
// floor((y + 1/2) * 350 / H). A failure of the test for a size that is no such
// shape or any pixel that is not the page pixel under it.
std::vector<uint8_t> page_under(const std::vector<uint8_t>& image, int width, int height);

// Reading recordings back (in support_gif.cpp, with giflib). A frame of a GIF
// the program wrote drawn over picture (width colour numbers a row) at its
// place: the recorder stores each frame as the rectangle that changed.
struct SavedImage;
void paint_gif_frame(const SavedImage& image, std::vector<uint8_t>& picture, int width);
// Every page of a recording, in order, each frame drawn over the picture
// before, and a recording at the display's shape read back through
// page_under (none when it cannot be read).
std::vector<std::vector<uint8_t>> recorded_pages(const std::string& path);

// An animated PNG the program wrote, read back by a decoder of the tests' own
// over zlib (in support_png.cpp; none of the writer's code): every chunk and
// its CRC checked, a failure of the test for any fault.
struct Apng {
  int width = 0, height = 0;
  uint32_t frame_count = 0;  // as acTL says
  std::vector<uint32_t> palette;
  std::vector<std::vector<uint8_t>> pictures;  // each frame composed over the ones before
  std::vector<std::pair<uint32_t, uint32_t>> delays;
  std::vector<std::array<uint32_t, 4>> rects;  // x, y, width, height
};
Apng decode_apng(const std::string& path);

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
// size factor 1.8): its eight screen points, back face (vertices 0 to 3) first,
// and the boxes of its front face (vertices 4 to 7) and of its back face.
constexpr ScreenPoint cube_points[8] = {{271, 155}, {328, 155}, {328, 196}, {271, 196},
                                        {268, 152}, {331, 152}, {331, 199}, {268, 199}};
constexpr Box cube_front = {268, 152, 331, 199};
constexpr Box cube_back = {271, 155, 328, 196};

// What a running program has written so far to path: its output files go to a
// hidden temporary beside path (".NAME.XXXXXXXX.part") until the run ends, so
// this reads that temporary while there is one, else path itself ("" when
// neither is there).
std::string written_so_far(const std::string& path);

// Asks `done` every `step` until it holds or `limit` has passed; whether it
// held. Tests wait for what they need to see with this, never for a fixed
// time: the limits are generous, since `ctest -j` loads the machine.
template <typename Done>
bool wait_until(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const bool last = std::chrono::steady_clock::now() >= end;
    if (done()) return true;
    if (last) return false;
    std::this_thread::sleep_for(step);
  }
}

// For the window back-end run in this process: all program-wide state reset,
// a fresh working folder (where its screenshots and recordings go) and SDL's
// dummy video driver; the folder and the driver undone when it ends.
class DummyWindowPlace {
 public:
  DummyWindowPlace();
  ~DummyWindowPlace();
  DummyWindowPlace(const DummyWindowPlace&) = delete;
  DummyWindowPlace& operator=(const DummyWindowPlace&) = delete;

 private:
  std::filesystem::path saved_cwd_;
};
