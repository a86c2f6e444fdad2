// The window's icon and class; see icon.h.
#include "host/window/icon.h"

#include <SDL.h>
#include <png.h>

#include <cstdlib>
#include <vector>

namespace {

// dist/icons/hicolor/48x48/apps/SOLIDS_APP_ID.png, as host/CMakeLists.txt
// wrote its bytes out.
const unsigned char icon_png[] = {
#include "host/window/icon_png.inc"
};

}  // namespace

void name_window_class() {
  // Not overwritten: the user's own choice stands.
  setenv("SDL_VIDEO_X11_WMCLASS", SOLIDS_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", SOLIDS_APP_ID, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, SOLIDS_APP_ID);
}

bool set_window_icon(SDL_Window* window) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, icon_png, sizeof icon_png)) return false;
  // Set between the two reads: the first fills in width and height from the header, and this
  // format then decides both the buffer's size and what the second converts to. At 48x48 that is 4
  // bytes a pixel, 192 a row, 9216 in all.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // The surface borrows the vector's memory instead of copying it, so pixels must outlive it; SDL
  // keeps its own copy of the icon, which lets both go on return.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
      static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
  return true;
}
