// The page at the window's scale; see scaled_page.h.
#include "host/window/scaled_page.h"

#include <algorithm>
#include <cstring>

#include "pc/screen.h"

namespace {

// The page line (row or column) of `lines` that picture line v of `extent` shows.
int page_line_at(int v, int extent, int lines) {
  // Samples at the centre of the picture line. With 480 lines for 350 rows, v 0 gives 350 / 960 =
  // 0 and v 479 gives 349. extent must not be 0.
  return static_cast<int>((2 * int64_t{v} + 1) * lines / (2 * int64_t{extent}));
}

// first[p], p = 0..lines: the first picture line showing page line p or a later one.
void first_lines(int extent, int lines, std::vector<int>& first) {
  // The extra entry at the end holds extent, so first[p + 1] - first[p] is the number of picture
  // lines for page line p, the last one included.
  first.assign(static_cast<size_t>(lines) + 1, extent);
  // Running backwards lets the smallest v be written last.
  for (int v = extent - 1; v >= 0; --v)
    first[page_line_at(v, extent, lines)] = v;
  for (int p = lines - 1; p >= 0; --p)  // a page line no picture line shows
    first[p] = std::min(first[p], first[p + 1]);
}

}  // namespace

ScaledPage::ScaledPage(const uint32_t (&colours)[16]) : converter_(colours) {}

void ScaledPage::place(const PictureRect& picture) {
  // The tables depend on the rectangle alone, so they are rebuilt only when it changes. The empty
  // test makes the first call build them whatever the rectangle.
  if (picture.x == picture_.x && picture.y == picture_.y && picture.w == picture_.w &&
      picture.h == picture_.h && !first_row_.empty())
    return;
  picture_ = picture;
  const int w = std::max(0, picture.w), h = std::max(0, picture.h);
  first_lines(h, screen_height, first_row_);
  first_lines(w, screen_width, first_column_);
  column_of_.resize(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x)
    column_of_[x] = static_cast<uint16_t>(page_line_at(x, w, screen_width));
  numbers_.resize(static_cast<size_t>(w) + 1);
}

// area must lie within the page. It may reach the last row, as the tables have an entry past it.
// The result is empty when none of its lines is shown.
PictureRect ScaledPage::covering(const PageRect& area) const {
  if (first_row_.empty() || area.w <= 0 || area.h <= 0) return PictureRect{0, 0, 0, 0};
  const int top = first_row_[area.y], bottom = first_row_[area.y + area.h];
  const int left = first_column_[area.x], right = first_column_[area.x + area.w];
  return PictureRect{picture_.x + left, picture_.y + top, right - left, bottom - top};
}

PageRect ScaledPage::shown_in(const PictureRect& pixels) const {
  const int left = std::max(pixels.x, picture_.x) - picture_.x;
  const int top = std::max(pixels.y, picture_.y) - picture_.y;
  const int right = std::min(pixels.x + pixels.w, picture_.x + picture_.w) - picture_.x;
  const int bottom = std::min(pixels.y + pixels.h, picture_.y + picture_.h) - picture_.y;
  if (left >= right || top >= bottom) return PageRect{0, 0, 0, 0};
  const int x0 = page_line_at(left, picture_.w, screen_width);
  // The last pixel is looked up and 1 added, so a page column shown only in part counts whole. In
  // a picture 1280 wide, pixels 3 and 4 give columns 1 and 2.
  const int x1 = page_line_at(right - 1, picture_.w, screen_width) + 1;
  const int y0 = page_line_at(top, picture_.h, screen_height);
  const int y1 = page_line_at(bottom - 1, picture_.h, screen_height) + 1;
  return PageRect{x0, y0, x1 - x0, y1 - y0};
}

// target is the start of the whole surface, not of the picture, whose position is added here.
// place must have been called before, or nothing is drawn.
PictureRect ScaledPage::draw(const uint8_t* page, const PageRect& area, uint8_t* target,
                             int pitch) {
  const PictureRect covered = covering(area);
  if (covered.w <= 0 || covered.h <= 0) return covered;
  const int left = covered.x - picture_.x, columns = covered.w;
  // At this width each picture column is its own page column, so the page's bytes are converted
  // without the lookup.
  const bool one_to_one = picture_.w == screen_width;
  for (int p = area.y; p < area.y + area.h; ++p) {
    const int top = first_row_[p], rows = first_row_[p + 1] - top;
    if (rows == 0) continue;
    const uint8_t* source = page + static_cast<size_t>(p) * screen_width;
    if (one_to_one) {
      source += left;
    } else {
      const uint16_t* column = column_of_.data() + left;
      uint8_t* numbers = numbers_.data();
      for (int i = 0; i < columns; ++i)
        numbers[i] = source[column[i]];
      source = numbers;
    }
    uint8_t* first = target + static_cast<size_t>(picture_.y + top) * pitch +
                     static_cast<size_t>(picture_.x + left) * 4;
    // The colours are worked out once for each page row, and its other picture rows are copies:
    // three rows cost one conversion and two copies.
    converter_.convert(source, columns, 1, first, pitch);
    for (int r = 1; r < rows; ++r)
      std::memcpy(first + static_cast<size_t>(r) * pitch, first, static_cast<size_t>(columns) * 4);
  }
  return covered;
}
