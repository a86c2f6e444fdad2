// What loading a large model costs: binary STL files of a sphere and a
// torus (triangles with corners of their own, as STL holds them), and the
// torus as an OBJ file, written first, then read_solid_file over each, the whole load (read,
// digest, detect, read the triangles, weld, mend, fit, colour) timed by Google Benchmark on one
// core; and the peak memory of the program loading the largest, from a child run (`solids
// --headless --frames 1 --solid FILE`, its getrusage maximum resident set).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/solid_file.h"

extern char** environ;

namespace {

constexpr double pi = 3.14159265358979323846;

std::string folder;

struct P {
  float x, y, z;
};

void add_triangle(std::string& out, P a, P b, P c) {
  const float normal[3] = {0, 0, 0};
  out.append(reinterpret_cast<const char*>(normal), sizeof normal);
  for (const P& p : {a, b, c}) {
    const float xyz[3] = {p.x, p.y, p.z};
    out.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
  }
  out.append(2, '\0');
}

std::string stl_header(uint32_t triangles) {
  std::string out = "solid made by the benchmarks";
  out.resize(80, ' ');
  out.append(reinterpret_cast<const char*>(&triangles), 4);
  return out;
}

// A sphere of around x (across - 1) quadrilaterals, each two triangles, and a
// triangle fan at each pole: 2 x around x (across - 1) triangles.
std::string sphere_stl(int around, int across) {
  auto at = [&](int i, int j) {
    if (j == 0) return P{0, 0, 1};
    if (j == across) return P{0, 0, -1};
    const double a = 2 * pi * (i % around) / around, b = pi * j / across;
    return P{static_cast<float>(std::sin(b) * std::cos(a)),
             static_cast<float>(std::sin(b) * std::sin(a)), static_cast<float>(std::cos(b))};
  };
  std::string out = stl_header(static_cast<uint32_t>(2 * around * (across - 1)));
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const P a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
      if (j + 1 < across) add_triangle(out, a, b, c);
      if (j > 0) add_triangle(out, a, c, d);
    }
  return out;
}

// A torus of around x across quadrilaterals, each two triangles.
std::string torus_stl(int around, int across) {
  auto at = [&](int i, int j) {
    const double u = 2 * pi * (i % around) / around, v = 2 * pi * (j % across) / across;
    const double r = 2 + 0.7 * std::cos(v);
    return P{static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
             static_cast<float>(0.7 * std::sin(v))};
  };
  std::string out = stl_header(static_cast<uint32_t>(2 * around * across));
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const P a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      add_triangle(out, a, b, c);
      add_triangle(out, a, c, d);
    }
  return out;
}

// The same torus as an OBJ file: each vertex once, faces by number, as
// modelling programs write them.
std::string torus_obj(int around, int across) {
  std::string out;
  char line[96];
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const double u = 2 * pi * i / around, v = 2 * pi * j / across;
      const double r = 2 + 0.7 * std::cos(v);
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", r * std::cos(u), r * std::sin(u),
                    0.7 * std::sin(v));
      out += line;
    }
  auto at = [&](int i, int j) { return (i % around) * across + (j % across) + 1; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(i, j), at(i + 1, j),
                    at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1));
      out += line;
    }
  return out;
}

struct File {
  const char* name;
  std::string (*make)(int, int);
  int around, across;
};

const File files[] = {
    {"sphere-100k.stl", sphere_stl, 250, 201}, {"torus-100k.stl", torus_stl, 250, 200},
    {"sphere-1m.stl", sphere_stl, 1000, 501},  {"torus-1m.stl", torus_stl, 1000, 500},
    {"torus-1m.obj", torus_obj, 1000, 500},
};

void load(benchmark::State& state, const std::string& path) {
  std::size_t faces = 0, vertices = 0;
  for (auto _ : state) {
    SolidFile solid;
    std::string error;
    if (!read_solid_file(path, SolidLoad(), solid, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    faces = static_cast<std::size_t>(solid.model.face_count());
    vertices = solid.model.vertices.size();
    benchmark::DoNotOptimize(solid.model.vertices.data());
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// The largest resident set of the program loading path, in MB, or -1.
double peak_mb(const std::string& solids, const std::string& path) {
  std::vector<std::string> args = {solids, "--headless", "--frames", "1", "--solid", path};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, solids.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  folder =
      std::filesystem::temp_directory_path() / ("solids-model-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const File& f : files) {
    const std::string path = folder + "/" + f.name;
    std::ofstream(path, std::ios::binary) << f.make(f.around, f.across);
    benchmark::RegisterBenchmark((std::string("load/") + f.name).c_str(), load, path)
        ->Unit(benchmark::kMillisecond);
  }
  // The peak memory of a run loading each of the largest, one child run each,
  // as a counter (MB) of its own benchmark.
  for (const char* name : {"sphere-1m.stl", "torus-1m.stl", "torus-1m.obj"}) {
    const std::string path = folder + "/" + name;
    benchmark::RegisterBenchmark((std::string("peak memory/") + name).c_str(),
                                 [path](benchmark::State& state) {
                                   double mb = -1;
                                   for (auto _ : state)
                                     mb = peak_mb(SOLIDS_BINARY, path);
                                   if (mb < 0) state.SkipWithError("the run failed");
                                   state.counters["MB"] = mb;
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
