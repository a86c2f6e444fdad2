// The floor: the same pixels written with nothing but memset over spans
// worked out beforehand. Spans are taken from a picture (runs of lit pixels,
// row by row, split where the colour changes) or from a rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Span {
  int32_t offset;  // y * 640 + x0 in the page
  int32_t length;
  uint8_t colour;
};

// Every run of non-zero pixels of a 640x350 page.
std::vector<Span> lit_runs(const uint8_t* page);
// The rows of the rectangle (corners included, any order), clipped to the screen.
std::vector<Span> rect_spans(int left, int top, int right, int bottom, uint8_t colour);

// Writes the spans in order: memset each, a single byte stored as such.
inline void write_spans(uint8_t* page, const Span* spans, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (spans[i].length == 1) {
      page[spans[i].offset] = spans[i].colour;
    } else {
      __builtin_memset(page + spans[i].offset, spans[i].colour,
                       static_cast<std::size_t>(spans[i].length));
    }
  }
}

long long span_pixels(const std::vector<Span>& spans);
