// What the window back-end costs: the processor time of the whole program
// per shown frame, paced at 70 frames a second in a window under an Xvfb
// server of its own, at 640x480, 933x700 and 1400x1050, on each way of
// presenting: the window surface (our own scaling), the renderer through
// Mesa's OpenGL drawn on the processor (llvmpipe, standing in for a GPU) and
// SDL's software renderer. A run to frame 70 is taken from a run to frame
// 420, so that start-up and the first whole picture do not count. Beside
// them, in this process over the same frames of the same run (the program
// run headless here): the floor, writing once the window pixels that show
// the changed rectangles, and what the surface path itself does for them
// (finding the rectangles, keeping them, scaling them into a surface's rows).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/page_changes.h"
#include "host/headless/display.h"
#include "host/window/display.h"
#include "host/window/scaled_page.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int first_frame = 70, last_frame = 420;

// One window size: the surface path's work and the floor's, frame by frame.
struct InProcess {
  InProcess(int scale, const uint32_t (&colours)[16]) : scaled(colours) {
    window_size_for(scale, false, w, h);
    scaled.place(picture_rect(w, h, false));
    surface.assign(static_cast<size_t>(w) * h, 0);
    floor_target.assign(static_cast<size_t>(w) * h, 0);
    kept.assign(screen_width * screen_height, 0);
  }
  int w = 0, h = 0;
  ScaledPage scaled;
  std::vector<uint32_t> surface, floor_target;
  std::vector<uint8_t> kept;
  PageChanges changes;
  double ours = 0, finding = 0, floor = 0, pixels = 0;
  int frames = 0;

  void frame(const uint8_t* page, bool counted) {
    double t0 = thread_seconds();
    find_page_changes(kept.data(), page, screen_width, screen_height, changes);
    double found = thread_seconds();
    for (int i = 0; i < changes.count; ++i) {
      const PageRect& r = changes.rects[i];
      for (int y = r.y; y < r.y + r.h; ++y)
        std::copy(page + y * screen_width + r.x, page + y * screen_width + r.x + r.w,
                  kept.data() + y * screen_width + r.x);
    }
    for (int i = 0; i < changes.count; ++i)
      scaled.draw(kept.data(), changes.rects[i], reinterpret_cast<uint8_t*>(surface.data()), w * 4);
    double t1 = thread_seconds();
    // The floor: the same window pixels, each written once with one value.
    double area = 0;
    for (int i = 0; i < changes.count; ++i) {
      const PictureRect c = scaled.covering(changes.rects[i]);
      for (int y = c.y; y < c.y + c.h; ++y)
        std::fill_n(floor_target.data() + static_cast<size_t>(y) * w + c.x, c.w,
                    0xFF000000u | static_cast<uint32_t>(frames));
      area += static_cast<double>(c.w) * c.h;
    }
    double t2 = thread_seconds();
    if (!counted) return;
    ours += t1 - t0;
    finding += found - t0;
    floor += t2 - t1;
    pixels += area;
    ++frames;
  }
};

// The program's default run headless, every page it shows to each size.
class PageFeed : public HeadlessDisplay {
 public:
  explicit PageFeed(std::vector<InProcess>& sizes) : HeadlessDisplay(nullptr), sizes_(sizes) {}
  void present(const uint8_t* pixels) override {
    ++shown_;
    for (InProcess& size : sizes_)
      size.frame(pixels, shown_ > first_frame);
  }

 private:
  std::vector<InProcess>& sizes_;
  int shown_ = 0;
};

void measure_in_process(std::vector<InProcess>& sizes) {
  SessionOptions options;
  options.frames = last_frame;
  std::string error;
  if (!session_begin(options, error)) {
    std::fprintf(stderr, "solids_window_cost: %s\n", error.c_str());
    return;
  }
  PageFeed feed(sizes);
  display_install(&feed);
  solids_main();
  display_install(nullptr);
  session_end(error);
}

pid_t xvfb = -1;

// Starts Xvfb on a free display; its name, or "" when it did not start.
std::string start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  xvfb = fork();
  if (xvfb == 0) {
    close(fds[0]);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// The user + system time of one run of the program to `frames`, in seconds;
// -1 when it did not end with status 0.
// A solid of one's own (--solid FILE): every run starts on it.
const char* solid = nullptr;

double run(const char* binary, const std::string& display, const std::vector<std::string>& env,
           int scale, int frames) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SOLIDS_WINDOW_PATH");
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string scale_text = std::to_string(scale), frames_text = std::to_string(frames);
    if (solid != nullptr)
      execl(binary, binary, "--window", "--scale", scale_text.c_str(), "--frames",
            frames_text.c_str(), "--solid", solid, "--object", "5", static_cast<char*>(nullptr));
    else
      execl(binary, binary, "--window", "--scale", scale_text.c_str(), "--frames",
            frames_text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// solids_window_cost [--repeat N] [--in-process] [--solid FILE] [BINARY]: N
// runs of each (the fastest kept); --in-process for the in-process table
// alone; --solid to measure the program on a solid of one's own (a large one
// drawn in depth order, say) instead of the cube; BINARY to measure another
// build's program in the window.
int main(int argc, char** argv) {
  const char* binary = SOLIDS_BINARY;
  int repeat = 1;
  bool in_process_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--in-process") == 0)
      in_process_only = true;
    else if (std::strcmp(argv[i], "--solid") == 0 && i + 1 < argc)
      solid = argv[++i];
    else
      binary = argv[i];
  }
  const std::string display = start_xvfb();
  if (display.empty()) {
    std::fprintf(stderr, "solids_window_cost: Xvfb did not start\n");
    return 1;
  }
  // What OpenGL is there: the renderer path's stand-in for a GPU.
  const std::string glxinfo = "DISPLAY=" + display + " glxinfo -B 2>/dev/null";
  if (FILE* info = popen(glxinfo.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, info))
      if (std::strstr(line, "OpenGL renderer string")) std::printf("Xvfb's %s", line);
    pclose(info);
  }
  struct Path {
    const char* name;
    std::vector<std::string> env;
  };
  const Path paths[] = {
      {"surface", {"SOLIDS_WINDOW_PATH=surface"}},
      {"renderer, OpenGL on llvmpipe", {"SOLIDS_WINDOW_PATH=renderer", "SDL_RENDER_DRIVER=opengl"}},
      {"renderer, SDL software", {"SOLIDS_WINDOW_PATH=renderer", "SDL_RENDER_DRIVER=software"}},
  };
  struct Size {
    const char* name;
    int scale;
  };
  const Size sizes[] = {{"640x480", 1}, {"933x700", 2}, {"1400x1050", 3}};
  // The floor and the surface path's own work, in this process.
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = 0xFF000000u | ega_palette_rgb[i];
  std::vector<InProcess> in_process;
  for (const Size& size : sizes)
    in_process.emplace_back(size.scale, colours);
  for (int r = 0; r < 5; ++r) {  // the fastest of five
    std::vector<InProcess> again;
    for (const Size& size : sizes)
      again.emplace_back(size.scale, colours);
    measure_in_process(again);
    for (size_t i = 0; i < again.size(); ++i) {
      if (r == 0 || again[i].ours < in_process[i].ours) {
        in_process[i].ours = again[i].ours;
        in_process[i].finding = again[i].finding;
      }
      if (r == 0 || again[i].floor < in_process[i].floor) in_process[i].floor = again[i].floor;
      in_process[i].pixels = again[i].pixels;
      in_process[i].frames = again[i].frames;
    }
  }
  std::printf(
      "In this process, the default run's frames %d to %d (the fastest of five):\n\n"
      "| window | changed window pixels a frame | floor: writing them once | the surface "
      "path's own work | of it, finding the changes | ours / floor | the rest / floor "
      "|\n|---|--:|--:|--:|--:|--:|--:|\n",
      first_frame + 1, last_frame);
  for (size_t i = 0; i < in_process.size(); ++i) {
    const InProcess& p = in_process[i];
    const double n = std::max(1, p.frames);
    const double floor = std::max(p.floor, 1e-12);
    std::printf("| %s | %.0f | %.1f us | %.1f us | %.1f us | %.2fx | %.2fx |\n", sizes[i].name,
                p.pixels / n, p.floor / n * 1e6, p.ours / n * 1e6, p.finding / n * 1e6,
                p.ours / floor, (p.ours - p.finding) / floor);
  }
  if (in_process_only) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
  }
  std::printf(
      "\nThe whole program in a window under Xvfb, paced at 70 frames a second, "
      "frames %d to %d:\n\n",
      first_frame + 1, last_frame);
  int status = 0;
  std::printf("| window | path | CPU a frame | share of a core at 70/s |\n|---|---|--:|--:|\n");
  for (const Size& size : sizes) {
    for (const Path& path : paths) {
      double best = -1;
      for (int r = 0; r < repeat; ++r) {
        double start = run(binary, display, path.env, size.scale, first_frame);
        double whole = run(binary, display, path.env, size.scale, last_frame);
        if (start < 0 || whole < 0) {
          status = 1;
          continue;
        }
        double each = (whole - start) / (last_frame - first_frame);
        if (best < 0 || each < best) best = each;
      }
      if (best < 0)
        std::printf("| %s | %s | failed | |\n", size.name, path.name);
      else
        std::printf("| %s | %s | %.0f us | %.2f %% |\n", size.name, path.name, best * 1e6,
                    best * 70 * 100);
      std::fflush(stdout);
    }
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return status;
}
