// Ctrl+F12 and Ctrl+F11 in the window under Xvfb change how many frames a
// second the trace gets. A rate is a count over wall-clock time, which a
// loaded machine stretches: this binary's tests run alone (RUN_SERIAL), and
// rates are taken between the moments the trace's buffer reaches the file,
// which are frame times, so that the poll's own timing hardly counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The trace's lines as they reach the temporary file the running program
// writes: read as they grow, not read whole at every look.
class TraceCounter {
 public:
  explicit TraceCounter(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path file(path);
    // Appended, not "." + name + ".": GCC 12 warns falsely (-Wrestrict) in Release.
    std::string prefix = ".";
    prefix += file.filename().string();
    prefix += '.';
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && name.size() > 5 &&
          name.compare(name.size() - 5, 5, ".part") == 0)
        file_ = std::fopen(entry.path().c_str(), "rb");
    }
  }
  ~TraceCounter() {
    if (file_) std::fclose(file_);
  }
  bool open() const { return file_ != nullptr; }
  size_t lines() {
    char buffer[65536];
    size_t n;
    while (file_ && (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
      for (size_t i = 0; i < n; ++i)
        lines_ += buffer[i] == '\n';
    if (file_) std::clearerr(file_);
    return lines_;
  }

 private:
  std::FILE* file_ = nullptr;
  size_t lines_ = 0;
};

// Lines a second over about `span`: from the first time the count changes
// to the last, both moments at which a frame wrote.
double lines_per_second(TraceCounter& counter, std::chrono::milliseconds span) {
  size_t start_count = counter.lines();
  // Up to the first change, so that the measure starts at a write.
  wait_until([&] { return counter.lines() != start_count; }, 5s, 1ms);
  Clock::time_point first = Clock::now(), last = first;
  size_t first_count = counter.lines(), last_count = first_count;
  while (Clock::now() - first < span) {
    size_t n = counter.lines();
    if (n != last_count) {
      last_count = n;
      last = Clock::now();
    }
    std::this_thread::sleep_for(1ms);
  }
  double seconds = std::chrono::duration<double>(last - first).count();
  return seconds > 0 ? double(last_count - first_count) / seconds : 0;
}

using WindowFrameRate = WindowE2E;

TEST_F(WindowFrameRate, CtrlF12FromSeventyDoublesTheFramesASecondAndCtrlF11StepsBack) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "1"}));
  TraceCounter counter(trace_path_);
  ASSERT_TRUE(counter.open());
  ASSERT_TRUE(wait_for_frames(20));
  const double at_70 = lines_per_second(counter, 2s);

  key("ctrl+F12");
  ASSERT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("140 fps") != std::string::npos;
  })) << title();
  const double at_140 = lines_per_second(counter, 2s);

  std::printf("lines a second: %.1f at 70, %.1f at 140\n", at_70, at_140);
  EXPECT_NEAR(at_70, 70, 7);
  EXPECT_NEAR(at_140 / at_70, 2.0, 0.2);

  // Ctrl+F11 steps back down the same ladder (the unit tests walk all of it).
  key("ctrl+F11 ctrl+F11");
  ASSERT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("35 fps") != std::string::npos;
  })) << title();
}

}  // namespace
