// Sixel; see sixel.h.
#include "host/terminal/sixel.h"

#include <algorithm>
#include <cstring>

#include "host/terminal/kitty.h"
#include "pc/graphics.h"

void SixelPicture::resize(int cols, int rows, int cell_width, int cell_height) {
  fit_ = fit_pixels(cols, rows, cell_width, cell_height, square_, max_width_, max_height_);
  changes_.forget();
  masks_.assign(static_cast<size_t>(16) * fit_.width, 0);
  out_.reserve(static_cast<size_t>(fit_.width) * fit_.height / 2 + 4096);
}

// count sixels alike: from four on, "!count" and the sixel say it in fewer bytes.
void SixelPicture::put_run(int count, char sixel) {
  if (count >= 4) {
    out_ += '!';
    append_number(out_, count);
    out_ += sixel;
  } else {
    out_.append(static_cast<size_t>(count), sixel);
  }
}

void SixelPicture::put_image(const uint8_t* page, int x, int y, int w, int h, bool registers) {
  out_ += "\x1b[";
  append_number(out_, fit_.top + y / fit_.cell_height + 1);
  out_ += ';';
  append_number(out_, fit_.left + x / fit_.cell_width + 1);
  out_ += 'H';
  // DCS 0;1;0 q: pixels left unset stay as they were; raster attributes: 1:1
  // pixels, w x h.
  out_ += "\x1bP0;1;0q\"1;1;";
  append_number(out_, w);
  out_ += ';';
  append_number(out_, h);
  if (registers) {
    for (int c = 0; c < 16; ++c) {
      out_ += '#';
      append_number(out_, c);
      out_ += ";2";
      for (int shift : {16, 8, 0}) {
        out_ += ';';
        append_number(out_,
                      static_cast<int>(((ega_palette_rgb[c] >> shift & 0xFF) * 100 + 127) / 255));
      }
    }
  }
  for (int top = 0; top < h; top += 6) {
    const int band = std::min(6, h - top);
    std::memset(masks_.data(), 0, static_cast<size_t>(16) * w);
    uint16_t used = 0;
    for (int r = 0; r < band; ++r) {
      const uint8_t* source = page + fit_.source_y[y + top + r] * screen_width;
      const int* sx = fit_.source_x.data() + x;
      const uint8_t bit = static_cast<uint8_t>(1 << r);
      for (int c = 0; c < w; ++c) {
        int colour = source[sx[c]] & 15;
        masks_[static_cast<size_t>(colour) * w + c] |= bit;
        used = static_cast<uint16_t>(used | 1 << colour);
      }
    }
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!(used >> colour & 1)) continue;
      const uint8_t* mask = masks_.data() + static_cast<size_t>(colour) * w;
      int end = w;  // trailing empty sixels need not be sent
      while (end > 0 && mask[end - 1] == 0)
        --end;
      if (!first) out_ += '$';  // back to the start of this sixel row
      first = false;
      out_ += '#';
      append_number(out_, colour);
      for (int c = 0; c < end;) {
        int run = 1;
        while (c + run < end && mask[c + run] == mask[c])
          ++run;
        put_run(run, static_cast<char>('?' + mask[c]));
        c += run;
      }
    }
    if (top + 6 < h) out_ += '-';  // the next sixel row
  }
  out_ += "\x1b\\";
}

const std::string& SixelPicture::paint(const uint8_t* page) {
  PageRect rects[PageChanges::max_rects];
  int count = begin_pixel_paint(out_, fit_, changes_, page, rects);
  if (count == 0) return out_;
  for (int i = 0; i < count; ++i) {
    const PageRect& r = rects[i];
    // The changed image pixels, widened to whole text cells: an image starts
    // at a cell's corner.
    const int cw = fit_.cell_width, ch = fit_.cell_height;
    const int x0 = fit_.image_x[r.left] / cw * cw, y0 = fit_.image_y[r.top] / ch * ch;
    const int x1 = std::min(fit_.width, (fit_.image_x[r.right] + cw - 1) / cw * cw);
    const int y1 = std::min(fit_.height, (fit_.image_y[r.bottom] + ch - 1) / ch * ch);
    if (x1 <= x0 || y1 <= y0) continue;
    const bool whole = x0 == 0 && y0 == 0 && x1 == fit_.width && y1 == fit_.height;
    put_image(page, x0, y0, x1 - x0, y1 - y0, whole);
  }
  end_pixel_paint(out_);
  return out_;
}
