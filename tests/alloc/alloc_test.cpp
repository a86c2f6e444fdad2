// Heap allocations counted: this binary replaces malloc and operator new with
// counting ones, and shows that frames allocate nothing: a run of 10,000
// frames makes exactly as many allocations as a run of 1,000, in every look
// and with object changes, and none at all between the first frame and the
// last; and the window back-end on both ways of presenting (SDL's dummy
// driver; on the surface with the overlay on) allocates nothing from frame
// to frame. A binary of its own (see
// tests/CMakeLists.txt), so that no other test runs on these allocators, and not under the
// sanitizers, which bring their own.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/core/host_display.h"
#include "host/headless/display.h"
#include "host/window/display.h"
#include "launcher/key_script.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/solid_file.h"
#include "pc/graphics.h"
#include "program/driver.h"
#include "program/load.h"
#include "program/render/depth.h"
#include "tests/support.h"

#ifndef SOLIDS_HEADLESS_ONLY
#include <SDL.h>
#endif

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<long long> allocations{0};

void* counted(void* block) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return block;
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) {
  return counted(__libc_calloc(count, size));
}
void* realloc(void* block, std::size_t size) {
  return counted(__libc_realloc(block, size));
}
void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = counted(block);
  return 0;
}
void free(void* block) {
  __libc_free(block);
}
}

void* operator new(std::size_t size) {
  void* block = __libc_malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return counted(block);
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted(__libc_malloc(size ? size : 1));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted(__libc_malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* block = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
  if (!block) throw std::bad_alloc();
  return counted(block);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* block) noexcept {
  __libc_free(block);
}
void operator delete[](void* block) noexcept {
  __libc_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  __libc_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  __libc_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  __libc_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  __libc_free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  __libc_free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  __libc_free(block);
}

namespace {

// The headless back-end, noting the allocation count at every shown frame.
class AllocationWatch : public HeadlessDisplay {
 public:
  explicit AllocationWatch(KeyScript* script)
      : HeadlessDisplay([script] { return script->take_next(); }) {}
  void pace() override {
    long long now = allocations.load();
    if (frames == 0) first = now;
    last = now;
    ++frames;
  }
  long long first = 0;  // allocations so far when the first frame was shown
  long long last = 0;   // ... when the last frame was shown
  long long frames = 0;
};

struct Count {
  long long whole_run;     // from session_begin to session_end
  long long among_frames;  // between the first frame shown and the last
  long long frames;
};

// The same keys for a run of any length: `script` gives each key as a share
// (in thousandths) of the run, so that a longer run stretches the same steps.
// With model, that model is added after the four built-in solids.
Count count_run(const std::vector<std::pair<int, char>>& script, int64_t frames, bool esc,
                LoadedModel* model = nullptr, HiddenMethod method = HiddenMethod::automatic) {
  reset_all_state();
  if (model != nullptr) program_add_model(model->record());
  hidden_method = method;
  SessionOptions options;
  for (const auto& [share, key] : script)
    options.keys.push_back(KeyEvent{1 + share * frames / 1000, static_cast<uint8_t>(key), 0});
  if (esc) options.keys.push_back(KeyEvent{frames, 27, 0});
  options.frames = frames;
  std::string error;
  long long before = allocations.load();
  EXPECT_TRUE(session_begin(options, error)) << error;
  AllocationWatch watch(session_key_script());
  display_install(&watch);
  EXPECT_EQ(solids_main(), 0);
  display_install(nullptr);
  EXPECT_TRUE(session_end(error)) << error;
  long long after = allocations.load();
  reset_all_state();
  return Count{after - before, watch.last - watch.first, watch.frames};
}

// A sphere of rings x segments quadrilaterals, each split in two triangles,
// wound outward (the poles' fans as triangles of their own).
LoadedModel sphere(int rings, int segments) {
  LoadedModel m;
  m.vertices.push_back(Vec3{0, -1, 0});
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double a = 3.14159265358979 * r / rings, b = 6.28318530717959 * s / segments;
      m.vertices.push_back(Vec3{static_cast<float>(std::sin(a) * std::cos(b)),
                                static_cast<float>(-std::cos(a)),
                                static_cast<float>(std::sin(a) * std::sin(b))});
    }
  m.vertices.push_back(Vec3{0, 1, 0});
  const int top = static_cast<int>(m.vertices.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  m.face_start.push_back(0);
  auto face = [&](std::initializer_list<int32_t> corners) {
    m.corners.insert(m.corners.end(), corners);
    m.face_start.push_back(static_cast<int32_t>(m.corners.size()));
    m.face_colour.push_back(static_cast<int8_t>(1 + m.face_colour.size() % 15));
  };
  for (int s = 0; s < segments; ++s) {
    face({0, at(1, s), at(1, s + 1)});
    for (int r = 1; r + 1 < rings; ++r) {
      face({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      face({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
    face({top, at(rings - 1, s + 1), at(rings - 1, s)});
  }
  return m;
}

TEST(AllocTest, TheCountersSeeMallocAndNew) {
  long long before = allocations.load();
  // Held in volatiles: clang may drop a malloc and free (or new and delete)
  // whose block is never used, and the counters would see nothing.
  void* volatile block = std::malloc(10);
  int* volatile number = new int(3);
  std::vector<int> numbers(100);
  EXPECT_EQ(allocations.load() - before, 3);
  delete number;
  std::free(block);
}

TEST(AllocTest, TenThousandFramesAllocateAsMuchAsOneThousandInEveryLookAndObject) {
  // Every look in turn on every object, with turns, moves, size and speed
  // steps and the A shift between them.
  std::vector<std::pair<int, char>> script;
  const char looks[] = {'r', 'r', 't'};  // outlines and net, outlines only, filled
  const char moves[] = {'k', 'v', 'a', 'z', 'm', 'q', 'h', 'b', 'l', 'n', 'w', 'j'};
  int share = 0, move = 0;
  for (int object = 0; object < 4; ++object) {
    for (char look : looks) {
      script.push_back({share, look});
      script.push_back({share + 10, moves[move++ % 12]});
      share += 20;
    }
    script.push_back({share, 'o'});
    share += 20;
  }
  for (bool esc : {false, true}) {
    Count short_run = count_run(script, 1'000, esc);
    Count long_run = count_run(script, 10'000, esc);
    EXPECT_EQ(short_run.frames, esc ? 999 : 1'000);
    EXPECT_EQ(long_run.frames, esc ? 9'999 : 10'000);
    EXPECT_EQ(long_run.whole_run, short_run.whole_run) << (esc ? "ending at ESC" : "frame limit");
    EXPECT_EQ(short_run.among_frames, 0) << (esc ? "ending at ESC" : "frame limit");
    EXPECT_EQ(long_run.among_frames, 0) << (esc ? "ending at ESC" : "frame limit");
    EXPECT_GT(short_run.whole_run, 0) << "the banner image at least";
  }
}

TEST(AllocTest, AModelOfTenThousandFacesIsDrawnWithoutAllocatingInEveryLook) {
  LoadedModel model = sphere(51, 100);
  ASSERT_GE(model.face_count(), 9'900);
  // Four O presses reach it; then every look, with turns and moves.
  const std::vector<std::pair<int, char>> script = {{0, 'o'},   {10, 'o'},  {20, 'o'},  {30, 'o'},
                                                    {100, 'r'}, {300, 'z'}, {400, 'r'}, {600, 'k'},
                                                    {700, 't'}, {800, 'a'}, {900, 'o'}};
  Count run = count_run(script, 400, false, &model);
  EXPECT_EQ(run.frames, 400);
  EXPECT_EQ(run.among_frames, 0);
  // In depth order: as a solid that is not convex (auto), as an open one, and with every object
  // so (--hidden depth), the built-in solids too.
  struct Case {
    bool closed, convex;
    HiddenMethod method;
  };
  for (const Case c :
       {Case{true, false, HiddenMethod::automatic}, Case{false, false, HiddenMethod::automatic},
        Case{true, true, HiddenMethod::depth}}) {
    model.closed = c.closed;
    model.convex = c.convex;
    Count sorted = count_run(script, 400, false, &model, c.method);
    EXPECT_EQ(sorted.frames, 400);
    EXPECT_EQ(sorted.among_frames, 0) << "closed " << c.closed << " convex " << c.convex;
  }
}

#ifndef SOLIDS_HEADLESS_ONLY
// An overlay of every kind of item, moving with the frame.
int overlay_frame = 0;
void moving_overlay(Overlay& overlay) {
  overlay.clear();
  const int16_t d = static_cast<int16_t>(overlay_frame % 40);
  overlay.boxes[overlay.box_count++] = OverlayBox{int16_t(100 + d), 50, 300, 200, OverlayInk::cyan};
  OverlayPolygon& polygon = overlay.add_polygon(
      {{int16_t(120 + d), 60}, {250, 70}, {240, 180}, {130, 170}}, OverlayInk::green);
  polygon.label[0] = '3';
  overlay.marks.push_back(OverlayMark{{int16_t(120 + d), 60}, OverlayInk::yellow, "0"});
  overlay.texts[overlay.text_count++] = OverlayText{{0, 0}, 0, 0, OverlayInk::white, "frame"};
}

TEST(AllocTest, TheWindowAllocatesNothingFromFrameToFrameOnEitherWayOfPresenting) {
  // The renderer's overlay is drawn by SDL's renderer, whose batches of
  // rectangles and lines allocate inside SDL: there without it.
  struct Way {
    const char* path;
    bool overlay;
  };
  for (const Way way : {Way{"surface", true}, Way{"renderer", false}}) {
    const char* path = way.path;
    DummyWindowPlace place;
    setenv("SOLIDS_WINDOW_PATH", path, 1);
    DisplayOptions options;
    options.backend = DisplayOptions::Backend::window;
    options.scale = 2;
    options.fps = 0;
    std::string error;
    std::unique_ptr<HostDisplay> window = open_window_display(options, error);
    ASSERT_NE(window, nullptr) << error;
    display_install(window.get());
    display_set_overlay_source(moving_overlay);
    // Ctrl+F8: the overlay on, where it is drawn by our own code.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_F8;
    key.key.keysym.sym = SDLK_F8;
    key.key.keysym.mod = KMOD_LCTRL;
    if (way.overlay) SDL_PushEvent(&key);
    std::vector<uint8_t> page(screen_width * screen_height, 1);
    auto frame = [&](int n) {
      overlay_frame = n;
      for (int y = 100 + n % 50; y < 160 + n % 50; ++y)  // a box that moves, as the object does
        for (int x = 200; x < 300; ++x)
          page[y * screen_width + x] = static_cast<uint8_t>(n % 16);
      window->present(page.data());
      window->pump();
    };
    for (int n = 0; n < 20; ++n)  // grown to their sizes
      frame(n);
    const long long before = allocations.load();
    for (int n = 20; n < 220; ++n)
      frame(n);
    EXPECT_EQ(allocations.load() - before, 0) << path;
    display_set_overlay_source(nullptr);
    display_install(nullptr);
    window.reset();
    unsetenv("SOLIDS_WINDOW_PATH");
  }
}
#endif

}  // namespace
