// Screenshots as indexed PNG files (libpng): 4-bit palette of the 16 EGA
// colours and a pHYs chunk with the pixel aspect, each written whole or not
// at all (host/output_file.h); and the reader that turns
// such a file (or any 8-bit grey or palette PNG) back into colour numbers.
#include "host/image/png.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/image/palette.h"
#include "host/output_file.h"
#include "pc/graphics.h"

namespace {

// libpng reports errors through a callback that must not return; the message
// is kept here and the call longjmps back to the setjmp in the caller.
struct PngErrorSink {
  char message[200] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

void pixel_aspect_ratio(double aspect, uint32_t& ppu_x, uint32_t& ppu_y) {
  if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
  // Continued fraction: the best approximation with a denominator up to 10000.
  long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  double x = aspect;
  for (int i = 0; i < 20; ++i) {
    double a = std::floor(x);
    if (a > 1e6) break;
    long long ai = static_cast<long long>(a);
    long long h2 = ai * h1 + h0, k2 = ai * k1 + k0;
    if (k2 > 10000 || h2 > 10000000) break;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    double frac = x - a;
    if (frac < 1e-9 || std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - aspect) < 1e-7)
      break;
    x = 1.0 / frac;
  }
  if (k1 == 0 || h1 == 0) h1 = 1, k1 = 1;
  ppu_x = static_cast<uint32_t>(h1);  // more pixels per unit across: taller pixels
  ppu_y = static_cast<uint32_t>(k1);
}

namespace {

std::string file_error(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// What the writer hands to libpng.
struct PngLayout {
  png_uint_32 width, height;
  png_bytepp rows;  // 4-bit packed
  png_colorp palette;
  png_uint_32 ppu_x, ppu_y;
};

// The libpng part of writing, apart so that nothing changes in the frame that
// calls setjmp after the call.
bool encode_png(FILE* file, PngErrorSink& sink, const PngLayout& layout) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, layout.width, layout.height, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, layout.palette, 16);
  png_set_pHYs(png, info, layout.ppu_x, layout.ppu_y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  png_write_image(png, layout.rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png_indexed(const std::string& path, const uint8_t* pixels, int width, int height,
                       double pixel_aspect, std::string& error) {
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) {
    error = "cannot write " + output_name(path) + ": bad image size";
    return false;
  }
  for (long i = 0; i < static_cast<long>(width) * height; ++i) {
    if (pixels[i] > 15) {
      error = "cannot write " + output_name(path) + ": colour number " + std::to_string(pixels[i]) +
              " is not one of the 16";
      return false;
    }
  }
  // Two pixels to a byte, the left one in the high nibble.
  std::vector<png_byte> packed(static_cast<size_t>((width + 1) / 2) * height, 0);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    png_bytep row = packed.data() + static_cast<size_t>(y) * ((width + 1) / 2);
    const uint8_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      row[x / 2] |= static_cast<png_byte>((x % 2 == 0) ? src[x] << 4 : src[x]);
    rows[y] = row;
  }
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>((ega_palette_rgb[i] >> 16) & 0xFF);
    palette[i].green = static_cast<png_byte>((ega_palette_rgb[i] >> 8) & 0xFF);
    palette[i].blue = static_cast<png_byte>(ega_palette_rgb[i] & 0xFF);
  }
  PngLayout layout{static_cast<png_uint_32>(width),
                   static_cast<png_uint_32>(height),
                   rows.data(),
                   palette,
                   1,
                   1};
  pixel_aspect_ratio(pixel_aspect, layout.ppu_x, layout.ppu_y);

  // Written to a temporary beside path that replaces it only when complete.
  OutputFile file;
  if (!file.open(path, error)) return false;
  PngErrorSink sink;
  errno = 0;
  if (!encode_png(file.stream(), sink, layout)) {
    // libpng says "Write Error" when the disk is full; the reason is in errno.
    error = std::ferror(file.stream()) && errno != 0
                ? write_error(path, errno)
                : "cannot write " + output_name(path) + ": " + sink.message;
    file.discard();
    return false;
  }
  if (!file.commit(error)) return false;
  return true;
}

bool write_png_page(const std::string& path, const uint8_t* page, const ImageShape& shape,
                    std::string& error) {
  if (shape.upscale() == 0)
    return write_png_indexed(path, page, screen_width, screen_height, shape.pixel_aspect(), error);
  std::vector<uint8_t> image(static_cast<size_t>(shape.width()) * shape.height());
  shape.image(page, image.data());
  return write_png_indexed(path, image.data(), shape.width(), shape.height(), shape.pixel_aspect(),
                           error);
}

namespace {

// The libpng part of reading, apart so that nothing it fills lives in the frame
// that calls setjmp: data, the sizes and the layout belong to the caller.
bool decode_png(FILE* file, PngErrorSink& sink, std::vector<png_byte>& data,
                std::vector<png_bytep>& rows, png_uint_32& w, png_uint_32& h, bool& rgb) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  if (w > 100000 || h > 100000) png_error(png, "image too large");
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  rgb = (type & PNG_COLOR_MASK_COLOR) && type != PNG_COLOR_TYPE_PALETTE;
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);  // one index or grey value per byte
  if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  png_read_update_info(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  data.resize(row_bytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = data.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool read_png_indexed(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                      int& height, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = file_error("cannot read", path);
    return false;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    error = "cannot read " + path + ": not a PNG file";
    return false;
  }
  PngErrorSink sink;
  std::vector<png_byte> data;
  std::vector<png_bytep> rows;
  png_uint_32 w = 0, h = 0;
  bool rgb = false;
  bool ok = decode_png(file, sink, data, rows, w, h, rgb);
  std::fclose(file);
  if (!ok) {
    error = "cannot read " + path + ": " + sink.message;
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  pixels.assign(static_cast<size_t>(w) * h, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    const png_byte* row = rows[y];
    for (png_uint_32 x = 0; x < w; ++x) {
      pixels[static_cast<size_t>(y) * w + x] =
          rgb ? static_cast<uint8_t>(
                    nearest_ega(uint32_t{row[3 * x]} << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]))
              : row[x];
    }
  }
  return true;
}
