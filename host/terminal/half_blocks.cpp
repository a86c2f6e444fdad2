// The terminal picture; see half_blocks.h.
#include "host/terminal/half_blocks.h"

#include <algorithm>
#include <cmath>

#include "host/core/aspect.h"
#include "host/image/palette.h"
#include "pc/graphics.h"

namespace {

constexpr uint64_t unknown = ~uint64_t{0};
// ANSI colour numbers of the EGA colours (30 + n foreground, 40 + n
// background; the bright ones 90 + n and 100 + n).
constexpr int ansi_of_ega[16] = {0, 4, 2, 6, 1, 5, 3, 7, 60, 64, 62, 66, 61, 65, 63, 67};

}  // namespace

void TerminalPainter::resize(int cols, int rows, int xpixel, int ypixel) {
  cols_ = std::max(1, cols);
  rows_ = std::max(1, rows);
  // How tall a picture cell (half a character) is against its width.
  double half_cell = 1.0;
  if (xpixel > 0 && ypixel > 0)
    half_cell = (double(ypixel) / rows_) / (2.0 * (double(xpixel) / cols_));
  double aspect = picture_aspect(square_);
  // columns / half_rows = aspect * half_cell
  double per_half_row = aspect * half_cell;
  half_rows_ = 2 * rows_;
  columns_ = static_cast<int>(std::lround(half_rows_ * per_half_row));
  if (columns_ > cols_) {
    columns_ = cols_;
    half_rows_ = std::clamp(static_cast<int>(std::lround(cols_ / per_half_row)), 1, 2 * rows_);
  }
  columns_ = std::max(1, columns_);
  left_ = (cols_ - columns_) / 2;
  top_ = (rows_ - (half_rows_ + 1) / 2) / 2;

  x_from_.resize(columns_);
  x_to_.resize(columns_);
  for (int c = 0; c < columns_; ++c) {
    x_from_[c] = c * screen_width / columns_;
    x_to_[c] = std::max(x_from_[c] + 1, (c + 1) * screen_width / columns_);
  }
  y_from_.resize(half_rows_);
  y_to_.resize(half_rows_);
  for (int h = 0; h < half_rows_; ++h) {
    y_from_[h] = h * screen_height / half_rows_;
    y_to_[h] = std::max(y_from_[h] + 1, (h + 1) * screen_height / half_rows_);
  }
  sum_r_.assign(columns_, 0);
  sum_g_.assign(columns_, 0);
  sum_b_.assign(columns_, 0);
  counts_.assign(truecolor_ ? 0 : static_cast<size_t>(columns_) * 16, 0);
  cells_.assign(static_cast<size_t>(columns_) * half_rows_, 0);
  shown_.assign(static_cast<size_t>(columns_) * ((half_rows_ + 1) / 2), unknown);
  out_.clear();
  out_.reserve(shown_.size() * 48 + 64);
}

uint32_t TerminalPainter::cell(int column, int half_row) const {
  return cells_[static_cast<size_t>(half_row) * columns_ + column];
}

void TerminalPainter::sample(const uint8_t* page) {
  if (!truecolor_) {
    sample_colour_numbers(page);
    return;
  }
  for (int h = 0; h < half_rows_; ++h) {
    std::fill(sum_r_.begin(), sum_r_.end(), 0);
    std::fill(sum_g_.begin(), sum_g_.end(), 0);
    std::fill(sum_b_.begin(), sum_b_.end(), 0);
    for (int y = y_from_[h]; y < y_to_[h]; ++y) {
      const uint8_t* row = page + y * screen_width;
      for (int c = 0; c < columns_; ++c) {
        uint32_t r = 0, g = 0, b = 0;
        for (int x = x_from_[c]; x < x_to_[c]; ++x) {
          uint32_t rgb = ega_palette_rgb[row[x] & 15];
          r += rgb >> 16;
          g += (rgb >> 8) & 0xFF;
          b += rgb & 0xFF;
        }
        sum_r_[c] += r;
        sum_g_[c] += g;
        sum_b_[c] += b;
      }
    }
    uint32_t* out = cells_.data() + static_cast<size_t>(h) * columns_;
    int rows = y_to_[h] - y_from_[h];
    for (int c = 0; c < columns_; ++c) {
      uint32_t n = static_cast<uint32_t>(rows * (x_to_[c] - x_from_[c]));
      out[c] =
          (sum_r_[c] + n / 2) / n << 16 | (sum_g_[c] + n / 2) / n << 8 | (sum_b_[c] + n / 2) / n;
    }
  }
}

// In 16 colours an average would be a colour of its own, and the nearest of
// the 16 to it is often none of the colours it was made of (light red and
// black average to brown): each picture cell takes the colour that covers
// most of it instead, and of colours covering as much the higher number (the
// brighter, in the EGA's order; black, the background, loses every tie).
void TerminalPainter::sample_colour_numbers(const uint8_t* page) {
  for (int h = 0; h < half_rows_; ++h) {
    std::fill(counts_.begin(), counts_.end(), 0);
    for (int y = y_from_[h]; y < y_to_[h]; ++y) {
      const uint8_t* row = page + y * screen_width;
      for (int c = 0; c < columns_; ++c) {
        uint32_t* count = counts_.data() + static_cast<size_t>(c) * 16;
        for (int x = x_from_[c]; x < x_to_[c]; ++x)
          ++count[row[x] & 15];
      }
    }
    uint32_t* out = cells_.data() + static_cast<size_t>(h) * columns_;
    for (int c = 0; c < columns_; ++c) {
      const uint32_t* count = counts_.data() + static_cast<size_t>(c) * 16;
      uint32_t best = 0;
      for (uint32_t colour = 1; colour < 16; ++colour)
        if (count[colour] >= count[best]) best = colour;
      out[c] = best;
    }
  }
}

void TerminalPainter::put_number(int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0)
    out_ += digits[--count];
}

void TerminalPainter::put_colour(bool foreground, uint32_t colour) {
  out_ += "\x1b[";
  if (truecolor_) {
    out_ += foreground ? "38;2;" : "48;2;";
    put_number(static_cast<int>(colour >> 16));
    out_ += ';';
    put_number(static_cast<int>((colour >> 8) & 0xFF));
    out_ += ';';
    put_number(static_cast<int>(colour & 0xFF));
  } else {
    put_number((foreground ? 30 : 40) + ansi_of_ega[colour & 15]);
  }
  out_ += 'm';
}

const std::string& TerminalPainter::paint(const uint8_t* page) {
  out_.clear();
  if (columns_ == 0) return out_;
  sample(page);
  constexpr uint32_t none = 0xFFFFFFFF;
  uint32_t fg = none, bg = none;
  int cursor_row = -1, cursor_col = -1;
  const int char_rows = (half_rows_ + 1) / 2;
  const uint32_t black = 0;  // the half below an odd last row
  for (int r = 0; r < char_rows; ++r) {
    for (int c = 0; c < columns_; ++c) {
      uint32_t upper = cell(c, 2 * r);
      uint32_t lower = 2 * r + 1 < half_rows_ ? cell(c, 2 * r + 1) : black;
      uint64_t both = uint64_t{upper} << 32 | lower;
      uint64_t& shown = shown_[static_cast<size_t>(r) * columns_ + c];
      if (shown == both) continue;
      shown = both;
      if (out_.empty()) out_ += "\x1b[?2026h";
      if (cursor_row != r || cursor_col != c) {
        out_ += "\x1b[";
        put_number(top_ + r + 1);
        out_ += ';';
        put_number(left_ + c + 1);
        out_ += 'H';
      }
      if (upper == lower) {  // a blank in the background colour says it in fewer bytes
        if (bg != lower) put_colour(false, lower), bg = lower;
        out_ += ' ';
      } else {
        if (fg != upper) put_colour(true, upper), fg = upper;
        if (bg != lower) put_colour(false, lower), bg = lower;
        out_ += "\xe2\x96\x80";  // U+2580 upper half block
      }
      cursor_row = r;
      cursor_col = c + 1;
    }
  }
  if (!out_.empty()) out_ += "\x1b[0m\x1b[?2026l";
  return out_;
}
