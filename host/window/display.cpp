// The window back-end on SDL2: the window, its events, its title and its
// fullscreen. Each frame only the rectangles where the page differs from the
// one on show (host/core/page_changes.h) go to one of two ways of presenting,
// chosen at start (presenter.h): a renderer drawing on a GPU
// (renderer_path.cpp), or the window's own surface where the renderer would
// draw on the processor, or none can be had (surface_path.cpp);
// SOLIDS_WINDOW_PATH=surface|renderer forces either. What it does alike with
// the terminal (the intake of keys, the controls and captures, the wait for a
// key, the hold of a paused run) is the core's (host/core/interactive.h):
// here key-down and text-input events become HostKeys (keys.h), with our own
// typematic repeat. Between two frames the window waits on its event queue up
// to the next frame's absolute deadline, so platform keys act at once at any
// rate; a quit signal wakes the queue (signal_wake.h). The window carries out
// its fullscreen (fullscreen.h) and shows the status in its title.
#include "host/window/display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "host/core/aspect.h"
#include "host/core/capture.h"
#include "host/core/interactive.h"
#include "host/core/pacing.h"
#include "host/core/page_changes.h"
#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"
#include "host/core/run_control.h"
#include "host/window/fullscreen.h"
#include "host/window/icon.h"
#include "host/window/keys.h"
#include "host/window/presenter.h"
#include "host/window/signal_wake.h"
#include "host/window/x11_errors.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"

namespace {

constexpr int page_w = screen_width;
constexpr int page_h = screen_height;
// The 4:3 picture at its smallest whole size: every page column, on 480 rows.
constexpr int tall_h = page_w * 3 / 4;
constexpr int64_t title_note_ms = 2500;

int width_for_height(int h, bool square) {
  if (square) return h / page_h * page_w + (h % page_h) * page_w / page_h;
  return static_cast<int>(std::lround(h * picture_aspect(false)));
}

// Why SDL's video did not start, in words that are true: SDL names only the
// last driver it tried ("x11 not available" also for a display that does not
// answer). `forced`: the driver SDL_VIDEODRIVER chose, or null.
std::string no_video_message(const char* forced) {
  if (forced)
    return std::string("cannot open a window with SDL_VIDEODRIVER=") + forced + ": " +
           SDL_GetError();
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool have_x11 = x11 && *x11, have_wayland = wayland && *wayland;
  if (have_x11 && x11_display_opens(x11))  // the display answers: SDL's reason is the reason
    return std::string("cannot open a window on display ") + x11 + ": " + SDL_GetError();
  if (have_x11 && have_wayland)
    return std::string("cannot open a window: neither Wayland display ") + wayland +
           " nor display " + x11 + " can be opened";
  if (have_x11) return std::string("cannot open a window: display ") + x11 + " cannot be opened";
  if (have_wayland)
    return std::string("cannot open a window: Wayland display ") + wayland + " cannot be opened";
  return "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

class WindowDisplay : public InteractiveDisplay {
 public:
  explicit WindowDisplay(const DisplayOptions& options)
      : InteractiveDisplay(offers::window, options.fps,
                           std::make_unique<ScreenCapture>(
                               CaptureOptions{options.capture_upscale, options.square,
                                              options.capture_apng, options.capture_dir})),
        options_(options) {}
  ~WindowDisplay() override;
  bool open(std::string& error);

  void present(const uint8_t* pixels) override;
  void pump() override;
  void hold(int64_t frame) override;
  bool take_dropped(std::vector<std::string>& paths) override;
  void say(const std::string& text) override;

 private:
  // The host's controls report back here.
  void show_status() override { update_title(); }
  void redraw() override;
  void carry_out(PlatformKey key) override;
  void wait_for_input() override { wait_for_events(); }

  WindowPicture picture() const { return {page_.data(), have_page_, controls_.overlay_on()}; }
  void wait_for_events(std::optional<FramePacer::Clock::time_point> until = std::nullopt);
  void handle(const SDL_Event& event);
  void take_queued_events();
  void toggle_fullscreen();
  void update_title();
  void note(const std::string& text) override;
  void after_events();

  DisplayOptions options_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPresenter> presenter_;  // how the page reaches the window
  PageChanges changes_;  // where the frame being presented differs from page_

  std::string title_note_;
  int64_t title_note_until_ = 0;
  std::string title_;
  std::string object_title_;  // the title source's, as last asked: "solids — cube"

  // Files dropped: those of the drop under way, and those of drops complete
  // that the launcher has not taken yet.
  std::vector<std::string> dropping_;
  std::vector<std::string> dropped_;

  Fullscreen fullscreen_;

  SignalWake signal_wake_;
};

WindowDisplay::~WindowDisplay() {
  controls_.end_recording();  // the run is over: its last frame lasts no longer
  signal_wake_.stop();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  presenter_.reset();  // its textures and renderer before the window
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

bool WindowDisplay::open(std::string& error) {
  const char* path = SDL_getenv("SOLIDS_WINDOW_PATH");
  const bool path_set = path && *path;
  if (path_set && SDL_strcmp(path, "surface") != 0 && SDL_strcmp(path, "renderer") != 0 &&
      SDL_strcmp(path, "auto") != 0) {
    error = std::string("SOLIDS_WINDOW_PATH is '") + path +
            "': it is surface, renderer or auto (the default)";
    return false;
  }
  // Our own handlers turn signals into quit requests with their status.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  name_window_class();
  // Only a display the user can see: SDL would otherwise fall back to its
  // invisible "offscreen" driver when the display does not answer. SDL_VIDEODRIVER,
  // when set, decides (the tests use the dummy driver).
  const char* chosen_driver = SDL_getenv("SDL_VIDEODRIVER");
  bool driver_forced = chosen_driver && *chosen_driver;
  if (!driver_forced) {
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
  }
  // Before SDL's X11 driver starts: it puts back the handler it found before
  // it closes its connections, which is when the error would be read.
  tolerate_events_to_a_closed_window();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = no_video_message(driver_forced ? chosen_driver : nullptr);
    return false;
  }

  // The size: --scale, or the largest that fits; never larger than the
  // screen, and placed on it. SDL's drivers that show nothing (the tests')
  // have no screen to fit.
  int scale = options_.scale;
  SDL_DisplayMode desktop;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool shows =
      !driver || (SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0);
  const bool know_desktop = shows && SDL_GetDesktopDisplayMode(0, &desktop) == 0;
  if (know_desktop) {
    int fits = default_scale(desktop.w, desktop.h, options_.square);
    if (scale > fits)
      std::fprintf(stderr, "solids: --scale %d is larger than the screen: using %d\n", scale, fits);
    if (scale <= 0 || scale > fits) scale = fits;
  } else if (scale <= 0) {
    scale = 2;
  }
  int w = 0, h = 0;
  window_size_for(scale, options_.square, w, h);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  SDL_Rect screen;
  if (SDL_GetDisplayUsableBounds(0, &screen) == 0 || SDL_GetDisplayBounds(0, &screen) == 0) {
    x = screen.x + std::max(0, (screen.w - w) / 2);
    y = screen.y + std::max(0, (screen.h - h) / 2);
  }
  window_ = create_window(x, y, w, h);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }

  // How to present: SOLIDS_WINDOW_PATH when set; else a renderer when SDL
  // has one on a GPU (or SDL_RENDER_DRIVER names one), and the window's
  // surface where the renderer would draw on the processor: OpenGL
  // rasterized by the CPU (llvmpipe, as under Xvfb) or SDL's software renderer.
  const char* render_driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool driver_named = render_driver && *render_driver;
  const char* why = "";
  if (path_set && SDL_strcmp(path, "surface") == 0) {
    why = "SOLIDS_WINDOW_PATH";
  } else {
    const bool forced = (path_set && SDL_strcmp(path, "renderer") == 0) || driver_named;
    error.clear();  // set only where the window cannot present
    presenter_ = open_renderer_path(window_, forced, options_.square, error);
    if (!presenter_ && !error.empty()) return false;
    why = presenter_ ? (path_set && SDL_strcmp(path, "renderer") == 0 ? "SOLIDS_WINDOW_PATH"
                        : driver_named                                ? "SDL_RENDER_DRIVER"
                                                                      : "a renderer on a GPU")
                     : "no renderer here draws on a GPU";
  }
  if (!presenter_) presenter_ = open_surface_path(window_, options_.square, error);
  if (!presenter_) return false;
  // Which way, said when it was asked for or of: for the user to see which
  // one the machine gives.
  if (path_set)
    std::fprintf(stderr, "solids: window path: %s (%s)\n", presenter_->name().c_str(), why);

  const Uint32 wake_event = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  signal_wake_.start(wake_event);
  update_title();
  SDL_ShowWindow(window_);
  redraw();
  return true;
}

void WindowDisplay::present(const uint8_t* pixels) {
  // The title names the object on show, which the frame may have changed.
  if (TitleSource source = display_title_source()) {
    const char* name = source();
    if (name && object_title_ != name) {
      object_title_ = name;
      update_title();
    }
  }
  if (!have_page_) {
    keep_page(pixels);
    presenter_->present(picture(), nullptr);
    controls_.frame_shown(pixels);
    return;
  }
  // Only the rectangles that changed are kept, converted and sent: the
  // banner's and the object's box, a fraction of the page.
  find_page_changes(page_.data(), pixels, page_w, page_h, changes_);
  for (int i = 0; i < changes_.count; ++i) {
    const PageRect& r = changes_.rects[i];
    for (int y = r.y; y < r.y + r.h; ++y)
      std::memcpy(page_.data() + y * page_w + r.x, pixels + y * page_w + r.x,
                  static_cast<size_t>(r.w));
  }
  presenter_->present(picture(), &changes_);
  controls_.frame_shown(pixels);
}

void WindowDisplay::redraw() {
  presenter_->redraw(picture());
}

// One look at the display's connection for the events there are, then those
// events taken from SDL's queue: each SDL_PollEvent would look again (under
// X11 a flush and reads of the socket each time).
void WindowDisplay::pump() {
  SDL_PumpEvents();
  take_queued_events();
  after_events();
}

void WindowDisplay::take_queued_events() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    handle(event);
}

// The title says PAUSED from the moment the run holds until it goes on; a
// step leaves it so until the next hold names the next frame.
//
// The time up to the next frame's deadline is spent here too, between
// frames, handling events as they come: a platform key acts at once at any
// rate, and a pause names the frame on show when it was asked for. pace()
// then finds the deadline passed and only counts the frame.
void WindowDisplay::hold(int64_t frame) {
  frame_ = frame;
  const bool paused_before = controls_.run().paused();
  while (!quit_requested() && !controls_.run().holding()) {
    auto deadline = pacer_.next_deadline();
    if (!deadline || FramePacer::Clock::now() >= *deadline) break;
    wait_for_events(*deadline);
  }
  if (!controls_.run().paused()) return;
  // The launcher flushes the trace before a hold it can see coming; one
  // asked for during the wait flushes every stream, so that whoever reads
  // the trace sees the frame on show.
  if (!paused_before && !quit_requested()) std::fflush(nullptr);
  hold_paused(frame);
  pacer_.set_fps(pacer_.fps());  // the deadlines afresh from the next frame
}

// Blocks until an event, a repeat or the end of a title note is due, or
// `until` has come, and handles what came. A wait that ends within a
// millisecond of `until` ends with a sleep to it, as precise as the pacing's.
void WindowDisplay::wait_for_events(std::optional<FramePacer::Clock::time_point> until) {
  int64_t wake = intake_.next_due_ms();
  if (title_note_until_ > 0 && (wake < 0 || title_note_until_ < wake)) wake = title_note_until_;
  int64_t timeout = wake < 0 ? -1 : std::clamp<int64_t>(wake - now_ms(), 0, 60000);
  if (until) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*until - FramePacer::Clock::now())
            .count();
    if (left < 1) {
      pump();  // what came meanwhile, then the rest of the millisecond asleep
      std::this_thread::sleep_until(*until);
      return;
    }
    if (timeout < 0 || left < timeout) timeout = std::max<int64_t>(0, left);
  }
  SDL_Event event;
  int got =
      timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, static_cast<int>(timeout));
  if (got) {
    handle(event);
    take_queued_events();  // the wait has just looked at the display
  }
  after_events();
}

void WindowDisplay::after_events() {
  intake_.deliver_due(now_ms());
  if (title_note_until_ > 0 && now_ms() >= title_note_until_) {
    title_note_until_ = 0;
    title_note_.clear();
    update_title();
  }
}

void WindowDisplay::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      request_quit(0);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          request_quit(0);
          break;
        // Every change of size or mode once it has landed: the picture is
        // placed from the output's size as it now is.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redraw();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          intake_.release_all();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      presenter_->restore(picture());
      break;
    // SDL's own repeats are not used: the PC's typematic repeat is ours.
    case SDL_KEYDOWN:
      if (!event.key.repeat) {
        const SDL_Keysym& sym = event.key.keysym;
        intake_.press(sym.scancode, decide_window_key(sym.scancode, sym.sym, sym.mod), now_ms());
      }
      break;
    case SDL_KEYUP:
      intake_.release(event.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      intake_.text(event.text.text);
      break;
    // A drop of several files comes as one SDL_DROPFILE each, then
    // SDL_DROPCOMPLETE: the launcher takes them together. A paused run's
    // hold ends so that it does at once.
    case SDL_DROPFILE:
      if (event.drop.file) {
        dropping_.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      break;
    case SDL_DROPTEXT:  // text, not a file: nothing to open
      SDL_free(event.drop.file);
      break;
    case SDL_DROPCOMPLETE:
      if (!dropping_.empty()) {
        dropped_.insert(dropped_.end(), dropping_.begin(), dropping_.end());
        dropping_.clear();
        if (controls_.run().paused()) controls_.run().interrupt();
      }
      break;
    default:
      break;  // the wake event needs nothing: quit_requested() sees the signal
  }
}

void WindowDisplay::carry_out(PlatformKey key) {
  if (key == PlatformKey::fullscreen) toggle_fullscreen();
}

// Borderless fullscreen (fullscreen.h); the picture is placed again once the
// new size has landed (the size events).
void WindowDisplay::toggle_fullscreen() {
  fullscreen_.toggle(window_);
  redraw();
}

void WindowDisplay::note(const std::string& text) {
  title_note_ = text;
  title_note_until_ = now_ms() + title_note_ms;
  update_title();
}

bool WindowDisplay::take_dropped(std::vector<std::string>& paths) {
  if (dropped_.empty()) return false;
  paths = std::move(dropped_);
  dropped_.clear();
  return true;
}

// Said while the launcher works between frames (loading a file), when no
// event is handled: the title is sent to the display at once.
void WindowDisplay::say(const std::string& text) {
  note(text);
  SDL_PumpEvents();
}

void WindowDisplay::update_title() {
  std::string title = object_title_.empty() ? std::string("solids") : object_title_;
  if (std::string status = controls_.run().status(held() ? frame_ : -1); !status.empty())
    title += "  [" + status + "]";
  if (const Capturer* capture = controls_.capture(); capture && capture->recording())
    title += "  [REC " + capture->recording_name() + "]";
  if (!title_note_.empty()) title += "  - " + title_note_;
  if (title != title_) {
    title_ = title;
    if (!x11_set_title(window_, title_)) SDL_SetWindowTitle(window_, title_.c_str());
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: memory that libdbus and the OpenGL driver (probed
// while choosing a renderer) keep for the life of the process is theirs, and
// so is what Xlib's conversion of a title beyond ASCII (SDL_SetWindowTitle
// with "solids — cube") loses. The driver is unloaded by then and has no
// frame pointers: only the slow unwinder finds the library names these
// suppressions match.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
// The suppressed leaks are not listed at exit: standard error keeps its one
// line for the user.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
         "leak:__pthread_once_slow\nleak:_Xutf8TextListToTextProperty\n";
}
#endif

SDL_Window* create_window(int x, int y, int w, int h) {
  SDL_Window* window = SDL_CreateWindow(
      "solids", x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window) SDL_SetWindowMinimumSize(window, 160, 120);
  if (window) set_window_icon(window);
  return window;
}

PictureRect picture_rect(int out_w, int out_h, bool square) {
  const double aspect = picture_aspect(square);
  PictureRect r{0, 0, 0, 0};
  // 4:3 on 350 rows would be narrower than the page: there 640x480 instead.
  const int least = square ? 1 : 2;
  for (int k = out_h / page_h; k >= least; --k) {
    int w = width_for_height(k * page_h, square);
    if (w <= out_w) {
      r.w = w;
      r.h = k * page_h;
      break;
    }
  }
  if (r.h == 0 && !square && out_w >= page_w && out_h >= tall_h) {
    r.w = page_w;
    r.h = tall_h;
  }
  if (r.h == 0) {  // smaller than one picture: the largest fit, rows uneven
    if (out_w >= out_h * aspect) {
      r.h = out_h;
      r.w = std::max(1, static_cast<int>(std::lround(out_h * aspect)));
    } else {
      r.w = out_w;
      r.h = std::max(1, static_cast<int>(std::lround(out_w / aspect)));
    }
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

void window_size_for(int scale, bool square, int& w, int& h) {
  scale = std::max(1, scale);
  if (scale == 1 && !square) {
    w = page_w;
    h = tall_h;
    return;
  }
  h = scale * page_h;
  w = width_for_height(h, square);
}

int default_scale(int desktop_w, int desktop_h, bool square) {
  constexpr int title_bar_room = 30;
  int best = 1;
  for (int k = 1; k <= 16; ++k) {
    int w = 0, h = 0;
    window_size_for(k, square, w, h);
    if (h + title_bar_room <= desktop_h && w <= desktop_w) best = k;
  }
  return best;
}

std::unique_ptr<HostDisplay> open_window_display(const DisplayOptions& options,
                                                 std::string& error) {
  auto window = std::make_unique<WindowDisplay>(options);
  if (!window->open(error)) return nullptr;
  return window;
}
