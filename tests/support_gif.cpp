// The part of the shared test helpers that reads recordings back with giflib,
// apart from the rest so that a build without giflib has all the others.
#include <gif_lib.h>

#include "pc/graphics.h"
#include "tests/support.h"

void paint_gif_frame(const SavedImage& image, std::vector<uint8_t>& page) {
  const GifImageDesc& d = image.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x)
      page[(d.Top + y) * screen_width + d.Left + x] = image.RasterBits[y * d.Width + x];
}

std::vector<std::vector<uint8_t>> recorded_pages(const std::string& path) {
  std::vector<std::vector<uint8_t>> pages;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return pages;
  if (DGifSlurp(gif) == GIF_OK) {
    std::vector<uint8_t> page(screen_width * screen_height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      paint_gif_frame(gif->SavedImages[i], page);
      pages.push_back(page);
    }
  }
  DGifCloseFile(gif, &error);
  return pages;
}
