// Faces in depth order: tori of 1,000, 10,000 and 100,000 triangles at the default distance,
// filled, the whole headless frame (the command's rotation, projection, sort, erase, drawing) and
// the drawing alone, beside the SDL2_gfx peer drawing the same polygons in the same order; the
// 10,000-face torus in the two outline looks too. Prints a table, the growth from one size to the
// next against n log n, and the goals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/scene.h"
#include "launcher/reset.h"
#include "launcher/solid_file.h"
#include "pc/graphics.h"
#include "program/driver.h"
#include "program/load.h"
#include "program/render/depth.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A torus of rings x segments quadrilaterals, each split in two triangles, wound outward, its
// largest coordinate 1 as --solid-fit box makes it, coloured 1..15 in turn.
LoadedModel torus(int rings, int segments) {
  LoadedModel m;
  const double major = 0.7, minor = 0.3;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const double u = 2 * pi * i / rings, v = 2 * pi * j / segments;
      m.vertices.push_back(Vec3{static_cast<float>((major + minor * std::cos(v)) * std::cos(u)),
                                static_cast<float>((major + minor * std::cos(v)) * std::sin(u)),
                                static_cast<float>(minor * std::sin(v))});
    }
  auto at = [&](int i, int j) { return (i % rings) * segments + (j % segments); };
  m.face_start.push_back(0);
  auto face = [&](int a, int b, int c) {
    m.corners.insert(m.corners.end(), {a, b, c});
    m.face_start.push_back(static_cast<int32_t>(m.corners.size()));
    m.face_colour.push_back(static_cast<int8_t>(1 + m.face_colour.size() % 15));
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  m.closed = true;
  m.convex = false;
  return m;
}

struct Size {
  int rings, segments;
  int faces() const { return 2 * rings * segments; }
};
const Size sizes[] = {{25, 20}, {100, 50}, {500, 100}};

std::map<int, LoadedModel> models;

// The program started with the torus added and on show, turned into the benchmarks' pose
// (0.52 radian about x, 0.65 about y), at the default distance, projected into all three
// generations, in the look given.
void begin_torus(const Size& size, Look look) {
  reset_all_state();
  LoadedModel& model = models[size.faces()];
  program_add_model(model.record());
  startup();
  object_index = builtin_objects;
  load_object(object_model(builtin_objects));
  pose_in_look(look);
}

// The polygons depth order draws, in its order, for the peer.
std::vector<Polygon> drawn_polygons() {
  draw_faces();
  std::vector<Polygon> out;
  for (int32_t k = 0; k < depth_drawn_count(); ++k) {
    const Face& face = face_list[depth_drawn_order()[k]];
    Polygon p{face.corner_count, {}, static_cast<uint8_t>(face.colour)};
    for (int c = 0; c < face.corner_count; ++c) {
      p.points[2 * c] = screen_now[face.corner[c]].x;
      p.points[2 * c + 1] = screen_now[face.corner[c]].y;
    }
    out.push_back(p);
  }
  return out;
}

void add(const std::string& name, void (*fn)(benchmark::State&, Size, Look), Size size, Look look) {
  benchmark::RegisterBenchmark(name.c_str(), fn, size, look)
      ->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
}

void frame(benchmark::State& state, Size size, Look look) {
  begin_torus(size, look);
  command = 'x';
  for (auto _ : state) {
    run_frame();
    benchmark::ClobberMemory();
  }
  end_scene();
}

void faces(benchmark::State& state, Size size, Look look) {
  begin_torus(size, look);
  for (auto _ : state) {
    draw_faces();
    benchmark::ClobberMemory();
  }
  end_scene();
}

Peer* the_peer = nullptr;

// Our drawing of the same polygons in the same order, as draw_face draws each.
void our_polygons(benchmark::State& state, Size size, Look) {
  begin_torus(size, Look::filled);
  const std::vector<Polygon> polygons = drawn_polygons();
  for (auto _ : state) {
    for (const Polygon& p : polygons) {
      setcolor(BLACK);
      setfillstyle(SOLID_FILL, p.colour);
      fillpoly(p.corners, p.points);
    }
    benchmark::ClobberMemory();
  }
  end_scene();
}

void peer_faces(benchmark::State& state, Size size, Look) {
  begin_torus(size, Look::filled);
  const std::vector<Polygon> polygons = drawn_polygons();
  end_scene();
  for (auto _ : state) {
    for (const Polygon& p : polygons)
      the_peer->fill(p);
    the_peer->flush();
  }
}

class Times : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> fastest;
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred) {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();  // in microseconds
        fastest.push_back(run);
      }
    ConsoleReporter::ReportRuns(fastest);
  }
  std::map<std::string, double> times;
};

std::string name(const char* stage, const Size& size, Look look, const char* who) {
  return std::string(stage) + "/torus " + std::to_string(size.faces()) + "/" + look_name(look) +
         "/" + who;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char min_time[] = "--benchmark_min_time=0.1";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
  if (!given) args.insert(args.begin() + 1, min_time);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Peer peer;
  the_peer = &peer;
  for (const Size& size : sizes) {
    models[size.faces()] = torus(size.rings, size.segments);
    add(name("frame", size, Look::filled, "ours"), frame, size, Look::filled);
    add(name("faces", size, Look::filled, "ours"), faces, size, Look::filled);
    add(name("faces", size, Look::filled, "peer"), peer_faces, size, Look::filled);
    add(name("polygons", size, Look::filled, "ours"), our_polygons, size, Look::filled);
  }
  for (Look look : {Look::net, Look::outlines})
    add(name("frame", sizes[1], look, "ours"), frame, sizes[1], look);
  Times times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto at = [&](const std::string& n) {
    auto it = times.times.find(n);
    return it == times.times.end() ? NAN : it->second;
  };
  std::printf(
      "\n| faces | frame filled (ms) | faces filled (ms) | their polygons alone (ms) | "
      "SDL2_gfx, same polygons (ms) | peer / our polygons |\n|--:|--:|--:|--:|--:|--:|\n");
  for (const Size& size : sizes) {
    const double f = at(name("frame", size, Look::filled, "ours"));
    const double d = at(name("faces", size, Look::filled, "ours"));
    const double p = at(name("faces", size, Look::filled, "peer"));
    const double o = at(name("polygons", size, Look::filled, "ours"));
    std::printf("| %d | %.3f | %.3f | %.3f | %.3f | %.1fx |\n", size.faces(), f / 1000, d / 1000,
                o / 1000, p / 1000, p / o);
  }
  std::printf("\n10,000 faces, frame: net %.3f ms, outlines %.3f ms\n",
              at(name("frame", sizes[1], Look::net, "ours")) / 1000,
              at(name("frame", sizes[1], Look::outlines, "ours")) / 1000);
  std::printf("\nGoals:\n");
  auto goal = [](const char* what, double value, double limit, bool at_most) {
    const bool met = at_most ? value <= limit : value >= limit;
    std::printf("  %-62s %8.3f (goal %s %g) %s\n", what, value, at_most ? "<=" : ">=", limit,
                std::isnan(value) ? "?"
                : met             ? "met"
                                  : "MISSED");
  };
  const double f1 = at(name("frame", sizes[0], Look::filled, "ours"));
  const double f10 = at(name("frame", sizes[1], Look::filled, "ours"));
  const double f100 = at(name("frame", sizes[2], Look::filled, "ours"));
  goal("frame, 10,000 faces, filled (ms)", f10 / 1000, 3, true);
  goal("frame, 100,000 faces, filled (ms)", f100 / 1000, 30, true);
  // n log n from one size to the next: 10 * log(10 n) / log(n).
  const double n0 = sizes[0].faces(), n1 = sizes[1].faces(), n2 = sizes[2].faces();
  const double allowed01 = n1 * std::log(n1) / (n0 * std::log(n0));
  const double allowed12 = n2 * std::log(n2) / (n1 * std::log(n1));
  goal("growth 1,000 -> 10,000 over n log n's", (f10 / f1) / allowed01, 1, true);
  goal("growth 10,000 -> 100,000 over n log n's", (f100 / f10) / allowed12, 1, true);
  goal("SDL2_gfx over ours, the same polygons in the same order, 10,000 faces",
       at(name("faces", sizes[1], Look::filled, "peer")) /
           at(name("polygons", sizes[1], Look::filled, "ours")),
       10, false);
  benchmark::Shutdown();
  return 0;
}
