// The benchmarks: one frame and each of its stages (command, projection,
// erase, faces in the three looks, the banner copy) for each solid at the
// default distance and near, the page-to-window conversion, and beside them
// the floor (the same pixels by memset over spans worked out beforehand) and
// the SDL2_gfx peer. Checks first that floor and peer cover the pixels that we
// do, then runs Google Benchmark and prints a table of times and ratios.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/peer.h"
#include "bench/scene.h"
#include "host/core/pixel_convert.h"
#include "pc/graphics.h"
#include "pc/raster/raster.h"
#include "program/commands.h"
#include "program/driver.h"
#include "program/render/erase.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"

namespace {

constexpr int page_pixels = screen_width * screen_height;

// Where the floor writes: a page of its own, the same size as ours.
uint8_t floor_page[page_pixels];

const Scene scenes[] = {{0, false}, {0, true}, {1, false}, {1, true},
                        {2, false}, {2, true}, {3, false}, {3, true}};
const Look looks[] = {Look::filled, Look::net, Look::outlines};

uint8_t* active_page() {
  return const_cast<uint8_t*>(graphics_page_pixels(graphics_active_page()));
}

void blank_active_page() {
  std::memset(active_page(), 0, page_pixels);
}

// The erase box of screen_old, as erase_points works it out.
struct Box {
  int left, top, right, bottom;
};
Box erase_box() {
  Box b{640, 350, 0, 0};
  for (int i = 0; i < vertex_count; ++i) {
    b.left = std::min<int>(b.left, screen_old[i].x);
    b.right = std::max<int>(b.right, screen_old[i].x);
    b.top = std::min<int>(b.top, screen_old[i].y);
    b.bottom = std::max<int>(b.bottom, screen_old[i].y);
  }
  return b;
}

// The hidden faces' outlines as the net pass draws them, dashed or solid.
void draw_hidden_outlines(const std::vector<Polygon>& hidden, bool dashed) {
  setcolor(LIGHTGRAY);
  setlinestyle(dashed ? USERBIT_LINE : SOLID_LINE, dashed ? 0xF0F0 : 0, 0);
  for (const Polygon& p : hidden) {
    int16_t closed[10];
    std::memcpy(closed, p.points, sizeof(int16_t) * 2 * p.corners);
    closed[2 * p.corners] = p.points[0];
    closed[2 * p.corners + 1] = p.points[1];
    drawpoly(p.corners + 1, closed);
  }
}

// What one scene needs beside our own drawing: the floor's spans for each
// stage and the faces for the peer.
struct Prepared {
  std::vector<Span> erase;
  std::map<Look, std::vector<Span>> faces;  // faces drawn on a blank page
  std::vector<Span> dashed, solid;          // the hidden faces' outlines
  std::vector<Polygon> visible, hidden;
  Box box;
};

std::vector<Span> spans_of(const std::function<void()>& draw) {
  blank_active_page();
  draw();
  return lit_runs(active_page());
}

Prepared prepare(const Scene& scene) {
  Prepared p;
  for (Look look : looks) {
    begin_scene(scene, look);
    if (look == Look::filled) {
      p.box = erase_box();
      p.erase = rect_spans(p.box.left, p.box.top, p.box.right, p.box.bottom, BLACK);
      p.visible = scene_faces(true);
      p.hidden = scene_faces(false);
      p.dashed = spans_of([&] { draw_hidden_outlines(p.hidden, true); });
      p.solid = spans_of([&] { draw_hidden_outlines(p.hidden, false); });
    }
    p.faces[look] = spans_of([] { draw_faces(); });
    end_scene();
  }
  return p;
}

std::map<std::string, Prepared> prepared;

// ---- coverage: floor and peer against ours, before anything is timed ----

struct Coverage {
  long long ours = 0;    // our lit pixels
  long long other = 0;   // the other picture's lit pixels
  long long differ = 0;  // pixels lit in one picture and not the other, or in another colour
  double percent() const { return ours ? 100.0 * double(differ) / double(ours) : 0.0; }
};

Coverage compare(const uint8_t* ours, const uint8_t* other) {
  Coverage c;
  for (int i = 0; i < page_pixels; ++i) {
    c.ours += ours[i] != 0;
    c.other += other[i] != 0;
    c.differ += ours[i] != other[i];
  }
  return c;
}

// Filled faces must match pixel for pixel but for their edges. One-pixel
// outlines step differently wherever two line algorithms round differently,
// and SDL's lines are not the same drawn either way round, so an edge that two
// faces share comes out twice as thick there: for outlines the number of
// pixels of each face drawn alone must agree.
constexpr double filled_limit_percent = 5.0;
constexpr double outline_count_limit_percent = 5.0;

bool check_coverage(Peer& peer) {
  bool ok = true;
  std::printf("Coverage: pixels lit by ours, by the floor and by the peer, and the share of\n");
  std::printf("our lit pixels that each draws otherwise (spans: pixels written, ours / floor)\n");
  std::printf("  %-19s %-9s %7s %7s %7s %7s %7s  %s\n", "scene", "look", "ours", "floor", "differ",
              "peer", "differ", "spans");
  for (const Scene& scene : scenes) {
    const Prepared& p = prepared[scene_name(scene)];
    for (Look look : looks) {
      begin_scene(scene, look);
      blank_active_page();
      gfx::raster_stats = {};
      erase_points(screen_old);
      draw_faces();
      gfx::RasterStats ours_stats = gfx::raster_stats;
      std::vector<uint8_t> ours(active_page(), active_page() + page_pixels);
      end_scene();

      std::memset(floor_page, 0, page_pixels);
      write_spans(floor_page, p.erase.data(), p.erase.size());
      const std::vector<Span>& faces = p.faces.at(look);
      write_spans(floor_page, faces.data(), faces.size());
      Coverage floor = compare(ours.data(), floor_page);
      if (floor.differ != 0) ok = false;

      char peer_lit[32] = "-", peer_differ[32] = "-";
      if (look != Look::net) {
        peer.clear();
        peer.erase(p.box.left, p.box.top, p.box.right, p.box.bottom);
        for (const Polygon& face : p.visible) {
          if (look == Look::filled) {
            peer.fill(face);
          } else {
            peer.outline(face, WHITE);
          }
        }
        peer.flush();
        Coverage c = compare(ours.data(), peer.pixels().data());
        std::snprintf(peer_lit, sizeof peer_lit, "%lld", c.other);
        std::snprintf(peer_differ, sizeof peer_differ, "%.1f%%", c.percent());
        double count_off = 0;
        if (look == Look::outlines) {
          long long ours_alone = 0, peer_alone = 0;
          for (const Polygon& face : p.visible) {
            begin_scene(scene, look);
            blank_active_page();
            int16_t closed[10];
            std::memcpy(closed, face.points, sizeof(int16_t) * 2 * face.corners);
            closed[2 * face.corners] = face.points[0];
            closed[2 * face.corners + 1] = face.points[1];
            drawpoly(face.corners + 1, closed);
            std::vector<uint8_t> none(page_pixels, 0);
            ours_alone += compare(active_page(), none.data()).ours;
            end_scene();
            peer.clear();
            peer.outline(face, WHITE);
            peer.flush();
            peer_alone += compare(peer.pixels().data(), none.data()).ours;
          }
          count_off = 100.0 * std::fabs(double(peer_alone - ours_alone)) / double(ours_alone);
        }
        if (look == Look::filled ? c.percent() > filled_limit_percent
                                 : count_off > outline_count_limit_percent) {
          ok = false;
          std::snprintf(peer_differ + std::strlen(peer_differ), 16, " !!");
        }
      }
      std::printf("  %-19s %-9s %7lld %7lld %6.1f%% %7s %7s  %lld / %lld\n",
                  scene_name(scene).c_str(), look_name(look), floor.ours, floor.other,
                  floor.percent(), peer_lit, peer_differ,
                  ours_stats.span_pixels + ours_stats.line_steps,
                  span_pixels(p.erase) + span_pixels(faces));
    }
  }
  return ok;
}

// ---- the benchmarks ----

template <typename Body>
void timed(benchmark::State& state, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
}

// Each benchmark runs five times and reports the fastest: the machine's
// other work only ever adds time.
void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn)
      ->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

void add_scene_benchmarks(Peer& peer) {
  for (const Scene& scene : scenes) {
    const std::string where = scene_name(scene);
    const Prepared* p = &prepared[where];

    for (Look look : looks) {
      add("frame/" + where + "/" + look_name(look) + "/ours", [=](benchmark::State& state) {
        begin_scene(scene, look);
        timed(state, [] { run_frame(); });
        end_scene();
      });
    }
    add("command/" + where + "/ours", [=](benchmark::State& state) {
      begin_scene(scene, Look::filled);
      command = 'x';
      timed(state, [] { apply_command(); });
      end_scene();
    });
    add("projection/" + where + "/ours", [=](benchmark::State& state) {
      begin_scene(scene, Look::filled);
      timed(state, [] { project_vertices(size_factor); });
      end_scene();
    });

    add("erase/" + where + "/ours", [=](benchmark::State& state) {
      begin_scene(scene, Look::filled);
      timed(state, [] { erase_points(screen_old); });
      end_scene();
    });
    add("erase/" + where + "/floor", [=](benchmark::State& state) {
      timed(state, [p] { write_spans(floor_page, p->erase.data(), p->erase.size()); });
    });
    add("erase/" + where + "/peer", [=, &peer](benchmark::State& state) {
      timed(state,
            [p, &peer] { peer.erase(p->box.left, p->box.top, p->box.right, p->box.bottom); });
    });

    for (Look look : looks) {
      const std::string stage = std::string("faces ") + look_name(look);
      add(stage + "/" + where + "/ours", [=](benchmark::State& state) {
        begin_scene(scene, look);
        timed(state, [] { draw_faces(); });
        end_scene();
      });
      add(stage + "/" + where + "/floor", [=](benchmark::State& state) {
        const std::vector<Span>& spans = p->faces.at(look);
        timed(state, [&] { write_spans(floor_page, spans.data(), spans.size()); });
      });
      if (look != Look::net) {
        add(stage + "/" + where + "/peer", [=, &peer](benchmark::State& state) {
          timed(state, [&] {
            for (const Polygon& face : p->visible) {
              if (look == Look::filled) {
                peer.fill(face);
              } else {
                peer.outline(face, WHITE);
              }
            }
            peer.flush();
          });
        });
      }
    }

    add("erase+filled/" + where + "/ours", [=](benchmark::State& state) {
      begin_scene(scene, Look::filled);
      timed(state, [] {
        erase_points(screen_old);
        draw_faces();
      });
      end_scene();
    });
    add("erase+filled/" + where + "/floor", [=](benchmark::State& state) {
      const std::vector<Span>& faces = p->faces.at(Look::filled);
      timed(state, [&] {
        write_spans(floor_page, p->erase.data(), p->erase.size());
        write_spans(floor_page, faces.data(), faces.size());
      });
    });
    add("erase+filled/" + where + "/peer", [=, &peer](benchmark::State& state) {
      timed(state, [&] {
        peer.erase(p->box.left, p->box.top, p->box.right, p->box.bottom);
        for (const Polygon& face : p->visible)
          peer.fill(face);
        peer.flush();
      });
    });

    // Dashed against solid: the hidden faces' outlines in either line style.
    for (bool dashed : {true, false}) {
      const std::string stage = dashed ? "hidden dashed" : "hidden solid";
      add(stage + "/" + where + "/ours", [=](benchmark::State& state) {
        begin_scene(scene, Look::net);
        timed(state, [&] { draw_hidden_outlines(p->hidden, dashed); });
        end_scene();
      });
      add(stage + "/" + where + "/floor", [=](benchmark::State& state) {
        const std::vector<Span>& spans = dashed ? p->dashed : p->solid;
        timed(state, [&] { write_spans(floor_page, spans.data(), spans.size()); });
      });
    }
  }
}

// The banner copy, and its floor: the same rows copied with memcpy.
void add_banner_benchmarks() {
  add("banner copy/-/ours", [](benchmark::State& state) {
    begin_scene(Scene{0, false}, Look::filled);
    timed(state, [] { putimage(banner_x, 300, banner_image, COPY_PUT); });
    end_scene();
  });
  add("banner copy/-/floor", [](benchmark::State& state) {
    begin_scene(Scene{0, false}, Look::filled);
    const int w = textwidth(banner_text) + 1, h = textheight(banner_text) + 1;
    std::vector<uint8_t> rows(static_cast<std::size_t>(w) * h, 15);
    end_scene();
    timed(state, [&] {
      for (int y = 0; y < h; ++y)
        std::memcpy(floor_page + (300 + y) * screen_width + 259, rows.data() + y * w, w);
    });
  });
}

// The page turned into the window's 32-bit pixels: ours (the window
// back-end's PageConverter), the floor (writing the 640x350 ARGB page), a plain
// loop over a 16-entry table and SDL's own blit from an 8-bit surface.
void add_conversion_benchmarks() {
  static uint32_t colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = 0xFF000000u | ega_palette_rgb[i];
  static std::vector<uint32_t> argb(page_pixels);
  static std::vector<uint8_t> page(page_pixels);
  begin_scene(Scene{3, true}, Look::filled);
  run_frame();
  std::memcpy(page.data(), graphics_page_pixels(graphics_visual_page()), page_pixels);
  end_scene();

  add("convert page/-/ours", [](benchmark::State& state) {
    static PageConverter converter(colours);
    timed(state,
          [] { converter.convert(page.data(), screen_width, screen_height, argb.data(), 2560); });
  });
  add("convert page/-/floor", [](benchmark::State& state) {
    timed(state, [] { std::memset(argb.data(), 0x5A, argb.size() * 4); });
  });
  add("convert page/-/table loop", [](benchmark::State& state) {
    timed(state, [] {
      const uint8_t* in = page.data();
      uint32_t* out = argb.data();
      for (int i = 0; i < page_pixels; ++i)
        out[i] = colours[in[i] & 15];
    });
  });
  add("convert page/-/peer", [](benchmark::State& state) {
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(page.data(), screen_width, screen_height,
                                                           8, screen_width, SDL_PIXELFORMAT_INDEX8);
    SDL_Color palette[16];
    for (int i = 0; i < 16; ++i) {
      palette[i] =
          SDL_Color{static_cast<Uint8>(colours[i] >> 16), static_cast<Uint8>(colours[i] >> 8),
                    static_cast<Uint8>(colours[i]), 255};
    }
    SDL_SetPaletteColors(from->format->palette, palette, 0, 16);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(
        argb.data(), screen_width, screen_height, 32, screen_width * 4, SDL_PIXELFORMAT_ARGB8888);
    timed(state, [&] { SDL_BlitSurface(from, nullptr, to, nullptr); });
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
  });
}

// ---- the table ----

// Keeps each benchmark's fastest time per iteration (ns) by name, and prints
// only that line of it.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> fastest;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred) {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
        fastest.push_back(run);
      }
    }
    ConsoleReporter::ReportRuns(fastest);
  }
  std::map<std::string, double> times;
};

double lookup(const std::map<std::string, double>& times, const std::string& name) {
  auto it = times.find(name);
  return it == times.end() ? NAN : it->second;
}

std::string ns_text(double ns) {
  char text[32];
  if (std::isnan(ns)) return "-";
  std::snprintf(text, sizeof text, ns < 10000 ? "%.0f" : "%.0f", ns);
  return text;
}

std::string ratio_text(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

void print_table(const std::map<std::string, double>& times) {
  std::printf("\nTimes in ns per call; ratios to the floor (the same pixels by memset).\n\n");
  std::printf("| stage | scene | ours | floor | ours/floor | peer | peer/floor |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|\n");
  // Each row: its label, and the benchmark name around the scene's.
  struct Row {
    const char* label;
    const char* stage;
    const char* look;  // frames are named per look after the scene
  };
  const Row rows[] = {
      {"frame filled", "frame", "/filled"},     {"frame net", "frame", "/net"},
      {"frame outlines", "frame", "/outlines"}, {"command", "command", ""},
      {"projection", "projection", ""},         {"erase", "erase", ""},
      {"faces filled", "faces filled", ""},     {"faces net", "faces net", ""},
      {"faces outlines", "faces outlines", ""}, {"erase+filled", "erase+filled", ""},
      {"hidden dashed", "hidden dashed", ""},   {"hidden solid", "hidden solid", ""}};
  for (const Scene& scene : scenes) {
    const std::string where = scene_name(scene);
    for (const Row& row : rows) {
      std::string base = std::string(row.stage) + "/" + where + row.look + "/";
      double ours = lookup(times, base + "ours");
      double floor = lookup(times, base + "floor");
      double peer = lookup(times, base + "peer");
      std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.label, where.c_str(),
                  ns_text(ours).c_str(), ns_text(floor).c_str(), ratio_text(ours, floor).c_str(),
                  ns_text(peer).c_str(), ratio_text(peer, floor).c_str());
    }
  }
  for (const char* stage : {"banner copy", "convert page"}) {
    std::string base = std::string(stage) + "/-/";
    double ours = lookup(times, base + "ours");
    double floor = lookup(times, base + "floor");
    double peer = lookup(times, base + "peer");
    std::printf("| %s | - | %s | %s | %s | %s | %s |\n", stage, ns_text(ours).c_str(),
                ns_text(floor).c_str(), ratio_text(ours, floor).c_str(), ns_text(peer).c_str(),
                ratio_text(peer, floor).c_str());
  }
  double loop = lookup(times, "convert page/-/table loop");
  std::printf("\nconvert page with a plain 16-entry table loop: %s ns, %s the floor\n",
              ns_text(loop).c_str(),
              ratio_text(loop, lookup(times, "convert page/-/floor")).c_str());
}

// The goals, as ratios within this one run.
void print_goals(const std::map<std::string, double>& times) {
  std::printf("\nGoals:\n");
  auto goal = [&](const std::string& what, double value, double limit) {
    std::printf("  %-58s %6.2fx (goal <= %.1fx) %s\n", what.c_str(), value, limit,
                std::isnan(value) ? "?"
                : value <= limit  ? "met"
                                  : "MISSED");
  };
  for (const char* where : {"cube/default", "cube/near"}) {
    std::string w = where;
    goal("erase + filled faces, " + w + ", to its floor",
         lookup(times, "erase+filled/" + w + "/ours") /
             lookup(times, "erase+filled/" + w + "/floor"),
         2.0);
    goal("outlines, " + w + ", to their floor",
         lookup(times, "faces outlines/" + w + "/ours") /
             lookup(times, "faces outlines/" + w + "/floor"),
         2.0);
    goal("dashed hidden outlines to the same drawn solid, " + w,
         lookup(times, "hidden dashed/" + w + "/ours") /
             lookup(times, "hidden solid/" + w + "/ours"),
         1.3);
  }
  goal("page to window pixels, to writing the ARGB page",
       lookup(times, "convert page/-/ours") / lookup(times, "convert page/-/floor"), 1.5);
}

}  // namespace

int main(int argc, char** argv) {
  // A short default time per benchmark keeps the whole run near a minute;
  // the repetitions are interleaved in random order across all benchmarks, so
  // that a stretch of other work on the machine slows one repetition of many
  // rather than all of one.
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    }
    return false;
  };
  static char min_time[] = "--benchmark_min_time=0.05";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_min_time")) args.insert(args.begin() + 1, min_time);
  if (!given("--benchmark_enable_random_interleaving")) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  Peer peer;
  for (const Scene& scene : scenes)
    prepared[scene_name(scene)] = prepare(scene);
  if (!check_coverage(peer)) {
    std::fprintf(stderr, "solids_bench: floor or peer do not cover our pixels; no timings\n");
    return 1;
  }
  add_scene_benchmarks(peer);
  add_banner_benchmarks();
  add_conversion_benchmarks();

  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_table(reporter.times);
  print_goals(reporter.times);
  benchmark::Shutdown();
  return 0;
}
