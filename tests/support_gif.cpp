// The part of the shared test helpers that reads recordings back with giflib,
// apart from the rest so that a build without giflib has all the others.
#include <gif_lib.h>

#include "pc/graphics.h"
#include "tests/support.h"

void paint_gif_frame(const SavedImage& image, std::vector<uint8_t>& picture, int width) {
  const GifImageDesc& d = image.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x)
      picture[static_cast<size_t>(d.Top + y) * width + d.Left + x] =
          image.RasterBits[y * d.Width + x];
}

std::vector<std::vector<uint8_t>> recorded_pages(const std::string& path) {
  std::vector<std::vector<uint8_t>> pages;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return pages;
  if (DGifSlurp(gif) == GIF_OK) {
    const int width = gif->SWidth, height = gif->SHeight;
    const bool exact = width == screen_width && height == screen_height;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      paint_gif_frame(gif->SavedImages[i], picture, width);
      pages.push_back(exact ? picture : page_under(picture, width, height));
    }
  }
  DGifCloseFile(gif, &error);
  return pages;
}
