// The kitty graphics protocol; see kitty.h.
#include "host/terminal/kitty.h"

#include <algorithm>
#include <cstring>

#include "pc/graphics.h"

namespace {

// Appends bytes (resize and copy: the buffer's capacity is set beforehand).
void put_bytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  size_t at = out.size();
  out.resize(at + size);
  if (size > 0) std::memcpy(out.data() + at, data, size);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  put_bytes(out, bytes, 4);
}

// Appends a PNG chunk (length, type, data, CRC of type and data).
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_u32(out, static_cast<uint32_t>(size));
  size_t from = out.size();
  put_bytes(out, type, 4);
  put_bytes(out, data, size);
  uLong crc = crc32(0, out.data() + from, static_cast<uInt>(size + 4));
  put_u32(out, static_cast<uint32_t>(crc));
}

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void append_number(std::string& out, int n) {
  char digits[12];
  int count = 0;
  unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (n < 0) out += '-';
  while (count > 0)
    out += digits[--count];
}

void append_base64(std::string& out, const uint8_t* data, size_t size) {
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += base64_digits[v >> 18];
    out += base64_digits[(v >> 12) & 63];
    out += base64_digits[(v >> 6) & 63];
    out += base64_digits[v & 63];
  }
  if (i < size) {
    uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    out += base64_digits[v >> 18];
    out += base64_digits[(v >> 12) & 63];
    out += i + 1 < size ? base64_digits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

KittyPicture::KittyPicture(bool square) : square_(square) {
  // Level 1: the pictures are long runs of few colours, which the fastest
  // level already packs well.
  deflateInit(&zlib_, 1);
}

KittyPicture::~KittyPicture() {
  deflateEnd(&zlib_);
}

std::string_view KittyPicture::clear_sequence() const {
  // d=I: the image of this number and its data, q=2: no reply.
  static constexpr char sequence[] = "\x1b_Ga=d,d=I,i=1797,q=2\x1b\\";
  static_assert(image_id == 1797);
  return {sequence, sizeof sequence - 1};
}

void KittyPicture::resize(int cols, int rows, int cell_width, int cell_height) {
  fit_ = fit_pixels(cols, rows, cell_width, cell_height, square_);
  changes_.forget();
  rows_.resize(static_cast<size_t>(fit_.height) * (1 + (fit_.width + 1) / 2));
  png_.reserve(deflateBound(&zlib_, rows_.size()) + 1024);
  keys_.reserve(96);
  out_.reserve(png_.capacity() * 4 / 3 + png_.capacity() / chunk * 16 + 256);
}

void KittyPicture::encode_png(const uint8_t* page, int x, int y, int w, int h) {
  const size_t stride = 1 + (static_cast<size_t>(w) + 1) / 2;
  for (int r = 0; r < h; ++r) {
    uint8_t* row = rows_.data() + r * stride;
    row[0] = 0;  // filter: none
    const uint8_t* source = page + fit_.source_y[y + r] * screen_width;
    const int* sx = fit_.source_x.data() + x;
    for (int c = 0; c < w; c += 2) {
      uint8_t high = source[sx[c]] & 15;
      uint8_t low = c + 1 < w ? source[sx[c + 1]] & 15 : 0;
      row[1 + c / 2] = static_cast<uint8_t>(high << 4 | low);
    }
  }
  const size_t raw = stride * static_cast<size_t>(h);

  png_.clear();
  static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_bytes(png_, signature, 8);
  uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (24 - 8 * i));
  }
  header[8] = 4;  // bits per pixel
  header[9] = 3;  // colour type: palette
  put_chunk(png_, "IHDR", header, sizeof header);
  uint8_t palette[48];
  for (int i = 0; i < 16; ++i) {
    palette[3 * i] = static_cast<uint8_t>(ega_palette_rgb[i] >> 16);
    palette[3 * i + 1] = static_cast<uint8_t>(ega_palette_rgb[i] >> 8);
    palette[3 * i + 2] = static_cast<uint8_t>(ega_palette_rgb[i]);
  }
  put_chunk(png_, "PLTE", palette, sizeof palette);

  // IDAT: deflated straight into the buffer after its length and type.
  const size_t at = png_.size();
  const size_t bound = deflateBound(&zlib_, raw);
  png_.resize(at + 8 + bound);
  deflateReset(&zlib_);
  zlib_.next_in = rows_.data();
  zlib_.avail_in = static_cast<uInt>(raw);
  zlib_.next_out = png_.data() + at + 8;
  zlib_.avail_out = static_cast<uInt>(bound);
  deflate(&zlib_, Z_FINISH);
  const size_t packed = bound - zlib_.avail_out;
  png_.resize(at + 8 + packed);
  for (int i = 0; i < 4; ++i)
    png_[at + i] = static_cast<uint8_t>(packed >> (24 - 8 * i));
  std::memcpy(png_.data() + at + 4, "IDAT", 4);
  put_u32(png_,
          static_cast<uint32_t>(crc32(0, png_.data() + at + 4, static_cast<uInt>(packed + 4))));
  put_chunk(png_, "IEND", nullptr, 0);
}

// One command with the PNG in png_ as its payload, in chunks: the keys go in
// the first, m=1 marks every chunk but the last.
void KittyPicture::put_command(std::string_view keys) {
  const size_t bytes_per_chunk = chunk / 4 * 3;
  size_t at = 0;
  bool first = true;
  do {
    size_t n = std::min(bytes_per_chunk, png_.size() - at);
    bool more = at + n < png_.size();
    out_ += "\x1b_G";
    if (first) {
      out_ += keys;
      out_ += ',';
    }
    out_ += more ? "m=1;" : "m=0;";
    append_base64(out_, png_.data() + at, n);
    out_ += "\x1b\\";
    at += n;
    first = false;
  } while (at < png_.size());
}

const std::string& KittyPicture::paint(const uint8_t* page) {
  PageRect rects[PageChanges::max_rects];
  int count = begin_pixel_paint(out_, fit_, changes_, page, rects);
  if (count == 0) return out_;
  if (!sent_ || (count == 1 && rects[0].right - rects[0].left == screen_width &&
                 rects[0].bottom - rects[0].top == screen_height)) {
    // The whole image, placed at the picture's cell; C=1: the cursor stays.
    out_ += clear_sequence();
    out_ += "\x1b[";
    append_number(out_, fit_.top + 1);
    out_ += ';';
    append_number(out_, fit_.left + 1);
    out_ += 'H';
    encode_png(page, 0, 0, fit_.width, fit_.height);
    keys_ = "a=T,f=100,q=2,C=1,i=";
    append_number(keys_, image_id);
    put_command(keys_);
    sent_ = true;
  } else {
    for (int i = 0; i < count; ++i) {
      const PageRect& r = rects[i];
      const int x = fit_.image_x[r.left], y = fit_.image_y[r.top];
      const int w = fit_.image_x[r.right] - x, h = fit_.image_y[r.bottom] - y;
      if (w <= 0 || h <= 0) continue;  // too small to show at this size
      encode_png(page, x, y, w, h);
      // An edit of the image's first frame: the rectangle at x, y, replacing
      // what is there (X=1, no blending).
      keys_ = "a=f,f=100,r=1,X=1,q=2,i=";
      append_number(keys_, image_id);
      keys_ += ",x=";
      append_number(keys_, x);
      keys_ += ",y=";
      append_number(keys_, y);
      put_command(keys_);
    }
  }
  end_pixel_paint(out_);
  return out_;
}
