// Makes the application icons from one of the program's own screenshots: the
// solid is cut out of the black page above the banner, shown with the page's
// pixel aspect (4:3), centred in a square and scaled to each size with 16x16
// samples a pixel. Black becomes transparent, so an edge pixel's alpha is the
// share of its samples that fall on the solid and its colour their mean.
// Integer counts and exact sample positions: the same picture gives the same
// icons, byte for byte. tools/icons.sh runs it.
//   icon SCREENSHOT.png OUT_DIR NAME SIZE...  writes OUT_DIR/SIZExSIZE/apps/NAME.png
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/aspect.h"
#include "host/image/png.h"
#include "host/output_file.h"
#include "pc/graphics.h"

namespace {

constexpr int picture_rows = 290;  // the banner starts below: not part of the solid
constexpr int samples = 16;        // a side of the grid of samples in one icon pixel

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// The libpng part of writing, apart so that nothing is constructed in the
// frame that calls setjmp after the call.
bool encode_rgba(std::FILE* file, png_bytepp rows, int size) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_rgba(const std::string& path, std::vector<png_byte>& rgba, int size,
                std::string& error) {
  OutputFile out;
  if (!out.open(path, error)) return false;
  std::vector<png_bytep> rows(size);
  for (int y = 0; y < size; ++y)
    rows[y] = rgba.data() + static_cast<size_t>(y) * size * 4;
  if (!encode_rgba(out.stream(), rows.data(), size)) {
    error = "cannot write " + path + ": libpng failed";
    return false;
  }
  return out.commit(error);
}

bool make_folders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: icon SCREENSHOT.png OUT_DIR NAME SIZE...\n");
    return 2;
  }
  std::vector<uint8_t> page;
  int width = 0, height = 0;
  std::string error;
  if (!read_png_indexed(argv[1], page, width, height, error)) {
    std::fprintf(stderr, "icon: %s\n", error.c_str());
    return 1;
  }
  Box box{width, height, -1, -1};
  for (int y = 0; y < height && y < picture_rows; ++y) {
    for (int x = 0; x < width; ++x) {
      if (page[static_cast<size_t>(y) * width + x] == BLACK) continue;
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
  }
  if (box.x1 < 0) {
    std::fprintf(stderr, "icon: %s shows no solid above row %d\n", argv[1], picture_rows);
    return 1;
  }
  // The square around the solid as shown, in units of a pixel's width, with
  // a margin of 1/32 on each side.
  const double aspect = pixel_aspect(false);
  const double shown_w = box.x1 - box.x0 + 1, shown_h = (box.y1 - box.y0 + 1) * aspect;
  const double side = std::max(shown_w, shown_h) * 17 / 16;
  const double left = box.x0 + shown_w / 2 - side / 2,
               top = box.y0 * aspect + shown_h / 2 - side / 2;

  for (int a = 4; a < argc; ++a) {
    const int size = std::atoi(argv[a]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "icon: '%s' is not a size (1 to 1024)\n", argv[a]);
      return 2;
    }
    std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4, 0);
    const double step = side / size / samples;
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) {
        long count = 0, r = 0, g = 0, b = 0;
        for (int sj = 0; sj < samples; ++sj) {
          const int y = static_cast<int>((top + ((j * samples + sj) + 0.5) * step) / aspect);
          for (int si = 0; si < samples; ++si) {
            const int x = static_cast<int>(left + ((i * samples + si) + 0.5) * step);
            if (x < 0 || y < 0 || x >= width || y >= picture_rows) continue;
            const uint8_t colour = page[static_cast<size_t>(y) * width + x];
            if (colour == BLACK) continue;
            const uint32_t rgb = ega_palette_rgb[colour];
            ++count, r += rgb >> 16 & 0xFF, g += rgb >> 8 & 0xFF, b += rgb & 0xFF;
          }
        }
        png_byte* out = &rgba[(static_cast<size_t>(j) * size + i) * 4];
        if (count == 0) continue;
        out[0] = static_cast<png_byte>((r + count / 2) / count);
        out[1] = static_cast<png_byte>((g + count / 2) / count);
        out[2] = static_cast<png_byte>((b + count / 2) / count);
        out[3] = static_cast<png_byte>((count * 255 + samples * samples / 2) / (samples * samples));
      }
    }
    const std::string folder =
        std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!make_folders(folder)) {
      std::fprintf(stderr, "icon: cannot make %s\n", folder.c_str());
      return 1;
    }
    if (!write_rgba(folder + "/" + argv[3] + ".png", rgba, size, error)) {
      std::fprintf(stderr, "icon: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
