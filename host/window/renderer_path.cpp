// The window's renderer way of presenting (presenter.h): the changed
// rectangles go into a streaming texture in the window's pixel format and the
// renderer scales it (nearest neighbour) into the picture rectangle; at the
// 4:3 picture's smallest whole size, 640x480, the page's rows go into a
// 640x480 texture already spread by our own rule (page_row_at), shown 1:1.
// The overlay is drawn through the renderer over the scaled picture.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/core/aspect.h"
#include "host/core/host_display.h"
#include "host/core/overlay.h"
#include "host/core/pixel_convert.h"
#include "host/window/display.h"
#include "host/window/overlay.h"
#include "host/window/presenter.h"
#include "pc/graphics.h"

namespace {

constexpr int page_w = screen_width;
constexpr int page_h = screen_height;
// The 4:3 picture at its smallest whole size: every page column, on 480 rows.
constexpr int tall_h = page_w * 3 / 4;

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

class RendererPath final : public WindowPresenter {
 public:
  RendererPath(SDL_Renderer* renderer, bool square) : renderer_(renderer), square_(square) {
    for (int p = 0, row = 0; p <= page_h; ++p) {
      while (row < tall_h && page_row_at(row, tall_h) < p)
        ++row;
      tall_first_[p] = row;
    }
  }
  ~RendererPath() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (tall_texture_) SDL_DestroyTexture(tall_texture_);
    SDL_DestroyRenderer(renderer_);
  }
  bool make_textures(SDL_Window* window, std::string& error);

  void present(const WindowPicture& picture, const PageChanges* changes) override {
    if (!changes) {
      upload(picture.page, PageRect{0, 0, page_w, page_h});
    } else {
      for (int i = 0; i < changes->count; ++i)
        upload(picture.page, changes->rects[i]);
    }
    redraw(picture);
  }
  void redraw(const WindowPicture& picture) override;
  void restore(const WindowPicture& picture) override {
    if (picture.shown) upload(picture.page, PageRect{0, 0, page_w, page_h});
    redraw(picture);
  }
  std::string name() const override {
    SDL_RendererInfo info{};
    return std::string("renderer ") +
           (SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "(unnamed)");
  }

 private:
  void upload(const uint8_t* page, const PageRect& area);
  bool choose_texture(const uint8_t* page, bool shown, const PictureRect& r);

  SDL_Renderer* renderer_;
  bool square_;
  SDL_Texture* texture_ = nullptr;       // the page, 640x350
  SDL_Texture* tall_texture_ = nullptr;  // the page on 640x480 rows by page_row_at
  bool tall_ = false;                    // the picture is 640x480 from tall_texture_
  int tall_first_[page_h + 1] = {};      // the first tall row of each page row, and 480
  std::unique_ptr<PageConverter> converter_;
  Overlay overlay_;
  OverlayPainter overlay_painter_;
};

// The textures in the window's own format when the renderer takes it, so
// presenting needs no conversion beyond ours; else a 32-bit one it takes.
bool RendererPath::make_textures(SDL_Window* window, std::string& error) {
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  Uint32 window_format = SDL_GetWindowPixelFormat(window);
  auto usable = [](Uint32 f) {
    return f != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_FOURCC(f) &&
           SDL_BYTESPERPIXEL(f) == 4;
  };
  auto renderer_takes = [&](Uint32 f) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == f) return true;
    return false;
  };
  Uint32 texture_format = SDL_PIXELFORMAT_ARGB8888;
  if (usable(window_format) && renderer_takes(window_format)) {
    texture_format = window_format;
  } else {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (usable(info.texture_formats[i])) {
        texture_format = info.texture_formats[i];
        break;
      }
    }
  }
  texture_ =
      SDL_CreateTexture(renderer_, texture_format, SDL_TEXTUREACCESS_STREAMING, page_w, page_h);
  if (!square_)
    tall_texture_ =
        SDL_CreateTexture(renderer_, texture_format, SDL_TEXTUREACCESS_STREAMING, page_w, tall_h);
  if (!texture_ || (!square_ && !tall_texture_)) {
    error = std::string("cannot open a window: no texture: ") + SDL_GetError();
    return false;
  }
  SDL_PixelFormat* format = SDL_AllocFormat(texture_format);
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

// Converts page rectangle `area` of the kept page into the texture in use: in
// the tall one each page row once, then copied to the further rows showing it.
void RendererPath::upload(const uint8_t* page, const PageRect& area) {
  if (area.w <= 0 || area.h <= 0) return;
  void* target = nullptr;
  int pitch = 0;
  const uint8_t* from = page + area.y * page_w + area.x;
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
bool RendererPath::choose_texture(const uint8_t* page, bool shown, const PictureRect& r) {
  const bool tall = tall_texture_ && r.w == page_w && r.h == tall_h;
  if (tall != tall_) {
    tall_ = tall;
    if (shown) upload(page, PageRect{0, 0, page_w, page_h});
  }
  return tall_;
}

void RendererPath::redraw(const WindowPicture& picture) {
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
  PictureRect r = picture_rect(out_w, out_h, square_);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_Texture* texture = choose_texture(picture.page, picture.shown, r) ? tall_texture_ : texture_;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (picture.shown) SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  if (picture.overlay_on && picture.shown) {
    if (OverlaySource fill = display_overlay_source()) {
      fill(overlay_);
      RendererCanvas canvas(renderer_);
      overlay_painter_.draw(canvas, r, overlay_);
    }
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace

std::unique_ptr<WindowPresenter> open_renderer_path(SDL_Window*& window, bool forced, bool square,
                                                    std::string& error) {
  auto create_window_again = [&] {
    // The renderer made it an OpenGL window.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    SDL_DestroyWindow(window);
    window = create_window(x, y, w, h);
    if (!window) error = std::string("cannot open a window: ") + SDL_GetError();
  };
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named && SDL_strcasecmp(named, "software") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer && !forced && renders_on_cpu(renderer)) {
    SDL_DestroyRenderer(renderer);
    create_window_again();
    return nullptr;
  }
  if (!renderer && !forced) return nullptr;
  if (!renderer) {
    // The software renderer's window surface straight to the display, not
    // through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) {
    error = std::string("cannot open a window: no renderer: ") + SDL_GetError();
    return nullptr;
  }
  auto path = std::make_unique<RendererPath>(renderer, square);
  if (!path->make_textures(window, error)) return nullptr;
  return path;
}
