// Shared helpers of the test suite.
#include "tests/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "pc/graphics.h"
#include "program/driver.h"

// Lets tests drive the program from outside and inside, and checks what it produces. For a run as
// a child process, run_solids makes a temporary folder, spawns through start_solids, waits, and
// loads both output files with read_file; the line and number readers then pick traces apart.
// Folders from temp_dir go on one process-wide list that is emptied from disk at exit.
// DummyWindowPlace instead prepares this process for window tests. The child gets this process's
// environment through environ, which POSIX leaves to the program to declare, so variables set here
// reach it too.
extern char** environ;

// Registration comes before initgraph so that the driver and font are already known when it looks
// for them. It takes driver and mode by pointer, hence the two variables.
void start_graphics() {
  registerbgidriver(&egavga_driver);
  registerbgifont(&small_font);
  int16_t driver = VGA, mode = VGAMED;
  initgraph(&driver, &mode, "");
}

void shut_down(bool notice) {
  shutdown_begin(notice);
  shutdown_finish(notice);
}

// The caller owns the returned pid and has to wait for it, as run_solids does.
pid_t start_solids(const std::vector<std::string>& args, const std::string& out_path,
                   const std::string& err_path, const std::string& stdin_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child, on descriptors 0, 1 and 2, so the test's own streams stay as
  // they are.
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> all{SOLIDS_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  // argv holds pointers into the strings of all, so it is filled only after the last insert: a
  // later reallocation would leave them dangling. The closing null marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, SOLIDS_BINARY, &actions, nullptr, argv.data(), environ);
  // Destroyed before the check, so the throw below doesn't leak it.
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " SOLIDS_BINARY);
  return pid;
}

RunResult run_solids(const std::vector<std::string>& args, const std::string& stdin_path) {
  std::string dir = temp_dir();
  std::string out_path = dir + "/out", err_path = dir + "/err";
  pid_t pid = start_solids(args, out_path, err_path, stdin_path);
  int wstatus = 0;
  // The files are read only after the child has ended, when its output is complete.
  waitpid(pid, &wstatus, 0);
  RunResult result;
  // A child killed by signal 9 gives 137, as in a shell.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// Appends by byte count, so zero bytes in binary files survive.
std::string read_file(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Every folder handed out goes when the test binary exits.
std::vector<std::string>& made_dirs() {
  // dirs is constructed before the handler is registered, and exit undoes the two in reverse
  // order, so the list still exists when the handler walks it. The static cleanup makes the
  // registration happen once.
  static std::vector<std::string> dirs;
  static bool cleanup = (std::atexit([] {
                           for (const std::string& dir : made_dirs()) {
                             // With an error code, remove_all reports a failed removal there
                             // instead of throwing, and the loop goes on to the next folder.
                             std::error_code ignored;
                             std::filesystem::remove_all(dir, ignored);
                           }
                         }),
                         true);
  (void)cleanup;
  return dirs;
}

}  // namespace

std::string temp_dir() {
  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/solids-test-XXXXXX";
  char* dir = mkdtemp(pattern);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  made_dirs().push_back(dir);
  return dir;
}

// The old working folder is saved in the initializer, before the body moves to a new one.
DummyWindowPlace::DummyWindowPlace() : saved_cwd_(std::filesystem::current_path()) {
  reset_all_state();
  std::filesystem::current_path(temp_dir());
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

DummyWindowPlace::~DummyWindowPlace() {
  unsetenv("SDL_VIDEODRIVER");
  std::filesystem::current_path(saved_cwd_);
  reset_all_state();
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

std::size_t field_start(const std::string& line, const std::string& field) {
  // The quotes and colon keep a field from matching a longer name that contains it. No space is
  // allowed before the colon.
  std::string key = "\"" + field + "\":";
  std::size_t at = line.find(key);
  if (at == std::string::npos) throw std::runtime_error("no field " + field + " in " + line);
  return at + key.size();
}

}  // namespace

double json_number(const std::string& line, const std::string& field) {
  std::size_t at = field_start(line, field);
  return std::strtod(line.c_str() + at, nullptr);
}

std::vector<double> json_numbers(const std::string& line, const std::string& field) {
  std::size_t at = field_start(line, field);
  std::vector<double> numbers;
  int depth = 0;
  for (std::size_t i = at; i < line.size(); ++i) {
    char c = line[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // Stops at the bracket that closes the outermost array, so later fields aren't read. For
      // [[1,2],[3,4]] the depth runs 1, 2, 1, 2, 1, 0.
      if (--depth == 0) break;
    } else if (c == '-' || (c >= '0' && c <= '9') || c == 'N' || c == 'I') {
      char* end = nullptr;
      numbers.push_back(std::strtod(line.c_str() + i, &end));
      // Steps back one because the loop's ++i then lands on the first character after the number.
      i = static_cast<std::size_t>(end - line.c_str()) - 1;
    }
  }
  return numbers;
}

std::string written_so_far(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path file(path);
  fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string + "." in Release.
  std::string prefix = ".";
  prefix += file.filename().string();
  prefix += '.';
  std::error_code ignored;
  // If the folder can't be opened, the error code makes this an empty range, and path itself is
  // tried below.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    std::string name = entry.path().filename().string();
    // For "out/trace" the prefix is ".trace."; the size test asks for at least one character
    // between it and ".part".
    if (name.size() > prefix.size() + 5 && name.rfind(prefix, 0) == 0 &&
        name.compare(name.size() - 5, 5, ".part") == 0) {
      return read_file(entry.path().string());
    }
  }
  return read_file(path);
}

std::vector<uint8_t> page_under(const std::vector<uint8_t>& image, int width, int height) {
  std::vector<uint8_t> page(static_cast<size_t>(screen_width) * screen_height, 0);
  const int n = width / screen_width;
  if (n < 1 || width != n * screen_width ||
      (height != n * screen_width * 3 / 4 && height != n * screen_height) ||
      image.size() != static_cast<size_t>(width) * height) {
    ADD_FAILURE() << width << "x" << height << " is not the page at the display's shape";
    return page;
  }
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    // Doubling keeps the half-pixel centre in whole numbers. At height 480, image rows 0, 1 and 2
    // give 350/960, 1050/960 and 1750/960, so page rows 0, 1 and 1. The height is at least
    // screen_height, so no page row is skipped.
    const int row = static_cast<int>((2 * int64_t{y} + 1) * screen_height / (2 * int64_t{height}));
    for (int x = 0; x < width; ++x) {
      const uint8_t pixel = image[static_cast<size_t>(y) * width + x];
      uint8_t& under = page[static_cast<size_t>(row) * screen_width + x / n];
      // True for the first image pixel over a page pixel: the left column of its block, in the
      // first image row showing that page row. It sets the value the others are compared with. Row
      // 0 needs its own test, since -350/960 truncates to 0 and would look like a repeat.
      const bool first =
          x % n == 0 && (y == 0 || static_cast<int>((2 * int64_t{y} - 1) * screen_height /
                                                    (2 * int64_t{height})) != row);
      if (first) {
        // wrong counts only differing pixels, and reports stop after five so that a bad image
        // doesn't flood the log.
        under = pixel;
      } else if (pixel != under && wrong++ < 5) {
        ADD_FAILURE() << "image pixel " << x << "," << y << " differs from page pixel " << x / n
                      << "," << row << " it shows";
      }
    }
  }
  return page;
}
