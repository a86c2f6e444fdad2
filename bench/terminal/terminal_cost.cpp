// What the terminal back-end costs: the bytes written per frame and the
// program's CPU per frame, in each picture (kitty graphics, sixel, half
// blocks), for the cube turning at the default distance and near (L held to
// the nearest, 3 units). The program runs paced at 70 frames a second on a
// pseudo-terminal of 120x45 cells of 10x20 pixels that answers as a kitty or
// VT340 terminal would; a run to frame 70 is taken from a run to frame 420,
// so that start-up and the first whole picture do not count.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Cost {
  double bytes = 0;    // written to the terminal
  double seconds = 0;  // user + system CPU of the program
};

Cost run(const char* graphics, const char* answer, const char* keys, int frames) {
  winsize size{};
  size.ws_col = 120;
  size.ws_row = 45;
  size.ws_xpixel = 1200;
  size.ws_ypixel = 900;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    unsetenv("TMUX");
    unsetenv("STY");
    std::string frames_text = std::to_string(frames);
    execl(SOLIDS_BINARY, SOLIDS_BINARY, "--terminal", "--terminal-graphics", graphics, "--keys",
          keys, "--frames", frames_text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Cost cost;
  std::string seen;
  bool answered = false;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    cost.bytes += static_cast<double>(n);
    if (!answered) {
      seen.append(buffer, static_cast<size_t>(n));
      if (seen.find("\x1b[c") != std::string::npos) {
        answered = true;
        ssize_t ignored = write(master, answer, std::string(answer).size());
        (void)ignored;
      }
    }
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(master);
  cost.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return cost;
}

}  // namespace

int main() {
  struct Mode {
    const char* name;
    const char* graphics;
    const char* answer;
  };
  const Mode modes[] = {
      {"kitty graphics", "kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c"},
      {"sixel", "sixel", "\x1b[6;20;10t\x1b[?63;4c"},
      {"half blocks (24-bit)", "blocks", "\x1b[?62c"},
  };
  struct Scene {
    const char* name;
    const char* keys;
  };
  const Scene scenes[] = {{"cube, default distance", ""}, {"cube, near", "1:l"}};
  std::printf(
      "| picture | scene | bytes a frame | program CPU a frame | share of a core at 70/s |\n");
  std::printf("|---|---|--:|--:|--:|\n");
  for (const Mode& mode : modes) {
    for (const Scene& scene : scenes) {
      const char* keys = scene.keys;
      Cost start = run(mode.graphics, mode.answer, keys, 70);
      Cost whole = run(mode.graphics, mode.answer, keys, 420);
      const double frames = 350;
      const double bytes = (whole.bytes - start.bytes) / frames;
      const double cpu = (whole.seconds - start.seconds) / frames;
      std::printf("| %s | %s | %.0f | %.0f us | %.1f %% |\n", mode.name, scene.name, bytes,
                  cpu * 1e6, cpu * 70 * 100);
      std::fflush(stdout);
    }
  }
  return 0;
}
