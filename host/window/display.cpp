// The window back-end on SDL2. Each frame only the rectangles where the page
// differs from the one on show are converted (host/core/page_changes.h), on
// one of two ways of presenting chosen at start:
// - the window's surface, where SDL's renderer would draw on the processor
//   (or none can be had): our own conversion writes those rectangles straight
//   at the window's scale (scaled_page.h), the overlay is drawn by our own
//   code too (a window's surface and a renderer cannot go together), and SDL
//   sends only the rectangles written: the changes, and the overlay's areas
//   of the frame before and of this one;
// - a renderer drawing on a GPU: the rectangles go into a streaming texture in
//   the window's pixel format and the renderer scales it (nearest neighbour)
//   into the picture rectangle; at the 4:3 picture's smallest whole size,
//   640x480, the page's rows go into a 640x480 texture already spread by our
//   own rule, shown 1:1.
// SOLIDS_WINDOW_PATH=surface|renderer forces either. Keys come from key-down and
// text-input events with our own typematic repeat. Between two frames the
// window waits on its event queue up to the next frame's absolute deadline,
// so platform keys act at once at any rate. A thread waits on the quit-signal
// pipe only to wake the event queue. A paused run holds between frames on the
// event queue; the overlay is drawn over the scaled picture. The platform keys
// go to the host's controls (host/core/platform_keys.h); the window carries
// out its fullscreen.
#include "host/window/display.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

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
#include "host/core/pacing.h"
#include "host/core/page_changes.h"
#include "host/core/pc_keys.h"
#include "host/core/pixel_convert.h"
#include "host/core/platform_keys.h"
#include "host/core/run_control.h"
#include "host/signals.h"
#include "host/window/icon.h"
#include "host/window/keys.h"
#include "host/window/overlay.h"
#include "host/window/scaled_page.h"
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

// True for an OpenGL renderer whose driver rasterizes on the CPU.
bool renders_on_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int gl_renderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(gl_renderer));
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
    if (std::strstr(name, soft)) return true;
  return false;
}

class WindowDisplay : public HostDisplay, private ControlSurface {
 public:
  explicit WindowDisplay(const DisplayOptions& options)
      : options_(options),
        pacer_(options.fps),
        capture_(CaptureOptions{options.capture_upscale, options.square, options.capture_apng,
                                options.capture_dir}),
        controls_(offers::window, options.fps, *this, &repeat_, &pacer_, &capture_) {
    capture_.set_clock(&controls_.run());
  }
  ~WindowDisplay() override;
  bool open(std::string& error);

  void present(const uint8_t* pixels) override;
  void pump() override;
  void wait_key() override;
  void pace() override;
  void hold(int64_t frame) override;
  bool paused() const override { return controls_.run().holding(); }
  const RunClock* run_clock() const override { return &controls_.run(); }
  bool take_dropped(std::vector<std::string>& paths) override;
  void say(const std::string& text) override;

 private:
  // The host's controls report back here.
  void show_status() override { update_title(); }
  void redraw() override;
  void carry_out(PlatformKey key) override;
  const uint8_t* page() const override { return page_.data(); }
  bool page_shown() const override { return have_page_; }

  void wait_for_events(std::optional<FramePacer::Clock::time_point> until = std::nullopt);
  void handle(const SDL_Event& event);
  void take_queued_events();
  void on_key_down(const SDL_KeyboardEvent& key);
  void on_text(const char* text);
  void upload(const PageRect& area);
  bool choose_texture(const PictureRect& r);
  bool open_renderer(bool forced, std::string& error);
  bool open_surface(std::string& error);
  void redraw_surface();
  void present_surface_changes();
  void draw_surface_overlay(SDL_Surface* surface);
  void toggle_fullscreen();
  void update_title();
  void note(const std::string& text) override;
  void after_events();
  void start_signal_watch();
  void stop_signal_watch();

  DisplayOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;       // the page, 640x350
  SDL_Texture* tall_texture_ = nullptr;  // the page on 640x480 rows by page_row_at
  bool tall_ = false;                    // the picture is 640x480 from tall_texture_
  int tall_first_[page_h + 1] = {};      // the first tall row of each page row, and 480
  Uint32 texture_format_ = SDL_PIXELFORMAT_UNKNOWN;
  std::unique_ptr<PageConverter> converter_;
  std::vector<uint8_t> page_ = std::vector<uint8_t>(page_w * page_h, 0);  // last shown
  bool have_page_ = false;
  PageChanges changes_;  // where the frame being presented differs from page_

  // The window's surface, when presenting through it: the one drawn on, its
  // size then, and the page scaled into it.
  bool surface_path_ = false;
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  std::unique_ptr<ScaledPage> scaled_;
  SDL_Rect overlay_parts_[PixelCanvas::max_parts];  // where the overlay is now drawn
  int overlay_part_count_ = 0;
  SDL_Rect updates_[PageChanges::max_rects + 2 * PixelCanvas::max_parts];

  KeyRepeat repeat_;
  bool text_allowed_ = false;  // the last key-down leaves its character to text input
  SDL_Scancode text_key_ = SDL_SCANCODE_UNKNOWN;
  uint8_t text_scan_ = 0;

  FramePacer pacer_;
  ScreenCapture capture_;
  std::string title_note_;
  int64_t title_note_until_ = 0;
  std::string title_;
  std::string object_title_;  // the title source's, as last asked: "solids — cube"

  // Files dropped: those of the drop under way, and those of drops complete
  // that the launcher has not taken yet.
  std::vector<std::string> dropping_;
  std::vector<std::string> dropped_;

  HostControls controls_;
  int64_t frame_ = 0;          // the last frame shown
  bool title_paused_ = false;  // the title says PAUSED and frame_
  Overlay overlay_;
  OverlayPainter overlay_painter_;

  // Fullscreen where no window manager carries out SDL's: the window itself
  // borderless over the display, and where it was before.
  bool own_fullscreen_ = false;
  SDL_Rect windowed_{0, 0, 0, 0};

  Uint32 wake_event_ = static_cast<Uint32>(-1);
  int stop_pipe_[2] = {-1, -1};
  std::thread signal_watch_;
};

WindowDisplay::~WindowDisplay() {
  stop_signal_watch();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  if (texture_) SDL_DestroyTexture(texture_);
  if (tall_texture_) SDL_DestroyTexture(tall_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
  auto create_window = [&] {
    window_ = SDL_CreateWindow("solids", x, y, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_) SDL_SetWindowMinimumSize(window_, 160, 120);
    if (window_) set_window_icon(window_);
    return window_ != nullptr;
  };
  if (!create_window()) {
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
    if (!open_renderer(forced, error)) return false;
    why = renderer_ ? (path_set && SDL_strcmp(path, "renderer") == 0 ? "SOLIDS_WINDOW_PATH"
                       : driver_named                                ? "SDL_RENDER_DRIVER"
                                                                     : "a renderer on a GPU")
                    : "no renderer here draws on a GPU";
  }
  if (!renderer_ && !open_surface(error)) return false;
  // Which way, said when it was asked for or of: for the user to see which
  // one the machine gives.
  if (path_set) {
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0)
      std::fprintf(stderr, "solids: window path: renderer %s (%s)\n", info.name, why);
    else
      std::fprintf(stderr, "solids: window path: surface (%s)\n", why);
  }
  for (int p = 0, row = 0; p <= page_h; ++p) {
    while (row < tall_h && page_row_at(row, tall_h) < p)
      ++row;
    tall_first_[p] = row;
  }

  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  start_signal_watch();
  update_title();
  SDL_ShowWindow(window_);
  redraw();
  return true;
}

// A renderer and its textures, or none (renderer_ null) where the window's
// surface is to be used: when not `forced`, a renderer that draws on the
// processor is dropped. Forced (SOLIDS_WINDOW_PATH=renderer or
// SDL_RENDER_DRIVER), whatever SDL gives, down to its software renderer.
bool WindowDisplay::open_renderer(bool forced, std::string& error) {
  auto create_window_again = [&] {
    // The renderer made it an OpenGL window.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    SDL_DestroyWindow(window_);
    window_ = SDL_CreateWindow("solids", x, y, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_) SDL_SetWindowMinimumSize(window_, 160, 120);
    if (window_) set_window_icon(window_);
    if (!window_) error = std::string("cannot open a window: ") + SDL_GetError();
    return window_ != nullptr;
  };
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named && SDL_strcasecmp(named, "software") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ && !forced && renders_on_cpu(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return create_window_again();
  }
  if (!renderer_ && !forced) return true;
  if (!renderer_) {
    // The software renderer's window surface straight to the display, not
    // through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_) {
    error = std::string("cannot open a window: no renderer: ") + SDL_GetError();
    return false;
  }

  // The texture in the window's own format when the renderer takes it, so
  // presenting needs no conversion beyond ours; else a 32-bit one it takes.
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  Uint32 window_format = SDL_GetWindowPixelFormat(window_);
  auto usable = [](Uint32 f) {
    return f != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_FOURCC(f) &&
           SDL_BYTESPERPIXEL(f) == 4;
  };
  auto renderer_takes = [&](Uint32 f) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == f) return true;
    return false;
  };
  texture_format_ = SDL_PIXELFORMAT_ARGB8888;
  if (usable(window_format) && renderer_takes(window_format)) {
    texture_format_ = window_format;
  } else {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (usable(info.texture_formats[i])) {
        texture_format_ = info.texture_formats[i];
        break;
      }
    }
  }
  texture_ =
      SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING, page_w, page_h);
  if (!options_.square)
    tall_texture_ =
        SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING, page_w, tall_h);
  if (!texture_ || (!options_.square && !tall_texture_)) {
    error = std::string("cannot open a window: no texture: ") + SDL_GetError();
    return false;
  }
  SDL_PixelFormat* format = SDL_AllocFormat(texture_format_);
  if (!format) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb = ega_palette_rgb[i];
    colours[i] = SDL_MapRGBA(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                             static_cast<Uint8>(rgb), 255);
  }
  SDL_FreeFormat(format);
  converter_ = std::make_unique<PageConverter>(colours);
  return true;
}

// The window's surface in SDL's own pixels for the window (X shared memory
// under X11), never a texture of a renderer SDL would make for it.
bool WindowDisplay::open_surface(std::string& error) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    error = std::string("cannot open a window: no window surface: ") + SDL_GetError();
    return false;
  }
  if (surface->format->BytesPerPixel != 4) {
    error = std::string("cannot open a window: the window's pixels are ") +
            std::to_string(surface->format->BitsPerPixel) +
            " bits (SOLIDS_WINDOW_PATH=renderer draws on such displays)";
    return false;
  }
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb = ega_palette_rgb[i];
    colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                            static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
  }
  scaled_ = std::make_unique<ScaledPage>(colours);
  surface_path_ = true;
  return true;
}

// A signal handler cannot touch SDL; this thread waits on the handlers' pipe
// and pushes an event, so that a wait on the event queue ends.
void WindowDisplay::start_signal_watch() {
  int signal_fd = quit_signal_fd();
  if (signal_fd < 0 || wake_event_ == static_cast<Uint32>(-1) || pipe(stop_pipe_) != 0) return;
  Uint32 wake = wake_event_;
  int stop_fd = stop_pipe_[0];
  signal_watch_ = std::thread([signal_fd, stop_fd, wake] {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (true) {
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) return;
      if (fds[0].revents & POLLIN) {
        SDL_Event event{};
        event.type = wake;
        SDL_PushEvent(&event);
        return;
      }
    }
  });
}

void WindowDisplay::stop_signal_watch() {
  if (signal_watch_.joinable()) {
    char byte = 0;
    ssize_t ignored = write(stop_pipe_[1], &byte, 1);
    (void)ignored;
    signal_watch_.join();
  }
  for (int& fd : stop_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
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
    std::memcpy(page_.data(), pixels, page_.size());
    have_page_ = true;
    if (!surface_path_) upload(PageRect{0, 0, page_w, page_h});
    redraw();
    capture_.frame(pixels);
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
  if (surface_path_) {
    present_surface_changes();
  } else {
    for (int i = 0; i < changes_.count; ++i)
      upload(changes_.rects[i]);
    redraw();
  }
  capture_.frame(pixels);
}

// Converts page rectangle `area` of the kept page into the texture in use: in
// the tall one each page row once, then copied to the further rows showing it.
void WindowDisplay::upload(const PageRect& area) {
  if (area.w <= 0 || area.h <= 0) return;
  void* target = nullptr;
  int pitch = 0;
  const uint8_t* from = page_.data() + area.y * page_w + area.x;
  if (!tall_) {
    SDL_Rect rect{area.x, area.y, area.w, area.h};
    if (SDL_LockTexture(texture_, &rect, &target, &pitch) != 0) return;
    auto* row = static_cast<uint8_t*>(target);
    for (int p = 0; p < area.h; ++p, from += page_w, row += pitch)
      converter_->convert(from, area.w, 1, row, pitch);
    SDL_UnlockTexture(texture_);
    return;
  }
  const int top = tall_first_[area.y];
  SDL_Rect rect{area.x, top, area.w, tall_first_[area.y + area.h] - top};
  if (SDL_LockTexture(tall_texture_, &rect, &target, &pitch) != 0) return;
  auto* bytes = static_cast<uint8_t*>(target);
  for (int p = area.y; p < area.y + area.h; ++p, from += page_w) {
    uint8_t* first = bytes + static_cast<size_t>(tall_first_[p] - top) * pitch;
    converter_->convert(from, area.w, 1, first, pitch);
    for (int row = tall_first_[p] + 1; row < tall_first_[p + 1]; ++row)
      std::memcpy(bytes + static_cast<size_t>(row - top) * pitch, first,
                  static_cast<size_t>(area.w) * 4);
  }
  SDL_UnlockTexture(tall_texture_);
}

// The tall texture for a 4:3 picture of exactly 640x480, the other for every
// other size; a change fills the one now in use. The texture to draw.
bool WindowDisplay::choose_texture(const PictureRect& r) {
  const bool tall = tall_texture_ && r.w == page_w && r.h == tall_h;
  if (tall != tall_) {
    tall_ = tall;
    if (have_page_) upload(PageRect{0, 0, page_w, page_h});
  }
  return tall_;
}

void WindowDisplay::redraw() {
  if (surface_path_) {
    redraw_surface();
    return;
  }
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
  PictureRect r = picture_rect(out_w, out_h, options_.square);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_Texture* texture = choose_texture(r) ? tall_texture_ : texture_;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_page_) SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  if (controls_.overlay_on() && have_page_) {
    if (OverlaySource fill = display_overlay_source()) {
      fill(overlay_);
      RendererCanvas canvas(renderer_);
      overlay_painter_.draw(canvas, r, overlay_);
    }
  }
  SDL_RenderPresent(renderer_);
}

// The whole window on its surface: black around the picture, the page and
// the overlay. After a change of size SDL makes the surface anew.
void WindowDisplay::redraw_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  surface_ = surface;
  overlay_part_count_ = 0;
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  surface_w_ = surface->w;
  surface_h_ = surface->h;
  scaled_->place(picture_rect(surface->w, surface->h, options_.square));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  if (have_page_) {
    scaled_->draw(page_.data(), PageRect{0, 0, page_w, page_h}, pixels, surface->pitch);
    draw_surface_overlay(surface);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

// The frame's changed rectangles (changes_, already in page_) on the
// surface, the picture put back where the overlay was and the overlay drawn
// again; SDL sends those rectangles alone.
void WindowDisplay::present_surface_changes() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
    redraw_surface();
    return;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int count = 0;
  auto add = [&](const PictureRect& r) {
    if (r.w > 0 && r.h > 0) updates_[count++] = SDL_Rect{r.x, r.y, r.w, r.h};
  };
  for (int i = 0; i < changes_.count; ++i)
    add(scaled_->draw(page_.data(), changes_.rects[i], pixels, surface->pitch));
  for (int i = 0; i < overlay_part_count_; ++i) {
    const SDL_Rect& part = overlay_parts_[i];
    add(scaled_->draw(page_.data(), scaled_->shown_in(PictureRect{part.x, part.y, part.w, part.h}),
                      pixels, surface->pitch));
  }
  draw_surface_overlay(surface);
  for (int i = 0; i < overlay_part_count_; ++i)
    updates_[count++] = overlay_parts_[i];
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (count > 0) SDL_UpdateWindowSurfaceRects(window_, updates_, count);
}

// The overlay over the picture on the (locked) surface, when it is on, and
// where it went noted (overlay_parts_) for the next frame to put back.
void WindowDisplay::draw_surface_overlay(SDL_Surface* surface) {
  overlay_part_count_ = 0;
  if (!controls_.overlay_on()) return;
  OverlaySource fill = display_overlay_source();
  if (!fill) return;
  fill(overlay_);
  PixelCanvas canvas(static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h,
                     surface->format);
  overlay_painter_.draw(canvas, scaled_->picture(), overlay_);
  overlay_part_count_ = canvas.parts(overlay_parts_);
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

void WindowDisplay::wait_key() {
  while (!quit_requested() && key_buffer_count() == 0)
    wait_for_events();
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
  controls_.run().hold(
      title_paused_, [this] { update_title(); }, [this] { wait_for_events(); });
  pacer_.set_fps(pacer_.fps());  // the deadlines afresh from the next frame
}

// Blocks until an event, a repeat or the end of a title note is due, or
// `until` has come, and handles what came. A wait that ends within a
// millisecond of `until` ends with a sleep to it, as precise as the pacing's.
void WindowDisplay::wait_for_events(std::optional<FramePacer::Clock::time_point> until) {
  int64_t wake = repeat_.next_due_ms();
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
  repeat_.deliver_due(now_ms());
  if (title_note_until_ > 0 && now_ms() >= title_note_until_) {
    title_note_until_ = 0;
    title_note_.clear();
    update_title();
  }
}

void WindowDisplay::pace() {
  pacer_.pace();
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
          repeat_.release_all();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (renderer_ && have_page_) upload(PageRect{0, 0, page_w, page_h});
      redraw();
      break;
    case SDL_KEYDOWN:
      if (!event.key.repeat) on_key_down(event.key);
      break;
    case SDL_KEYUP:
      repeat_.release(event.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      on_text(event.text.text);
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

void WindowDisplay::on_key_down(const SDL_KeyboardEvent& key) {
  using Kind = WindowKey::Kind;
  const SDL_Keysym& sym = key.keysym;
  WindowKey decision = decide_window_key(sym.scancode, sym.sym, sym.mod);
  text_allowed_ = decision.kind == Kind::text;
  switch (decision.kind) {
    case Kind::deliver:
      key_push(decision.key.code, decision.key.scan);
      repeat_.press(sym.scancode, decision.key, now_ms());
      break;
    case Kind::text:
      text_key_ = sym.scancode;
      text_scan_ = decision.key.scan;
      repeat_.press(sym.scancode, now_ms());  // repeats once its character is known
      break;
    case Kind::ignore:
      repeat_.press(sym.scancode, now_ms());  // as on the PC: the held key stops repeating
      break;
    case Kind::platform:
      controls_.act(decision.platform);
      break;
  }
}

void WindowDisplay::on_text(const char* text) {
  if (!text_allowed_) return;  // the key-down already delivered, or it was a platform key
  std::string_view rest(text);
  int characters = 0;
  PcKey last{0, 0};
  while (!rest.empty()) {
    uint32_t codepoint = 0;
    int length = utf8_decode(rest, codepoint);
    if (length <= 0) break;
    rest.remove_prefix(static_cast<size_t>(length));
    int code = unicode_to_cp437(codepoint);
    if (code <= 0) continue;  // no such character on the PC
    uint8_t scan = text_scan_ != 0 ? text_scan_ : ascii_scan(static_cast<uint8_t>(code));
    last = PcKey{static_cast<uint8_t>(code), scan};
    key_push(last.code, last.scan);
    ++characters;
  }
  if (characters == 1) repeat_.set_key(text_key_, last);
}

void WindowDisplay::carry_out(PlatformKey key) {
  if (key == PlatformKey::fullscreen) toggle_fullscreen();
}

// Borderless fullscreen. Where no window manager runs, SDL's request would
// change only SDL's idea of the window's size (the X window keeps its own),
// leaving the picture placed for a size the window does not have; there
// the window itself is made borderless and laid over the display, and put
// back as it was. Either way the picture is placed again once the new size
// has landed (the size events).
void WindowDisplay::toggle_fullscreen() {
  if (own_fullscreen_) {
    own_fullscreen_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (SDL_Rect screen;
             x11_without_window_manager(window_) &&
             SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0) {
    own_fullscreen_ = true;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
  } else {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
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
  if (std::string status = controls_.run().status(title_paused_ ? frame_ : -1); !status.empty())
    title += "  [" + status + "]";
  if (capture_.recording()) title += "  [REC " + capture_.recording_name() + "]";
  if (!title_note_.empty()) title += "  - " + title_note_;
  if (title != title_) {
    title_ = title;
    if (!x11_set_title(window_, title_)) SDL_SetWindowTitle(window_, title_.c_str());
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: memory that libdbus and the OpenGL driver (probed
// while choosing a renderer) keep for the life of the process is theirs. The
// driver is unloaded by then and has no frame pointers: only the slow
// unwinder finds the library names these suppressions match.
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
         "leak:__pthread_once_slow\n";
}
#endif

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
