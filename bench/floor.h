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

// Sets n >= 1 bytes at p to colour: memset, written out. The library's memset
// is a call, dearer than the stores for spans this short (a row is 640
// bytes; a line's runs are mostly one pixel), so a single byte is stored as
// such, short runs are two overlapping word stores and longer ones aligned
// 16-byte stores between an unaligned first and last.
inline void fill(uint8_t* p, std::size_t n, uint8_t colour) {
  if (n == 1) {
    *p = colour;
    return;
  }
  if (n >= 16) {
    typedef uint8_t Block __attribute__((vector_size(16), aligned(1), may_alias));
    typedef uint8_t AlignedBlock __attribute__((vector_size(16), may_alias));
    const AlignedBlock v = AlignedBlock{} + colour;
    *reinterpret_cast<Block*>(p) = v;
    *reinterpret_cast<Block*>(p + n - 16) = v;
    uint8_t* q = p + (16 - (reinterpret_cast<uintptr_t>(p) & 15));
    uint8_t* end = p + n - 16;
    for (; q < end; q += 16)
      *reinterpret_cast<AlignedBlock*>(q) = v;
  } else if (n >= 8) {
    const uint64_t v = 0x0101010101010101ull * colour;
    __builtin_memcpy(p, &v, 8);
    __builtin_memcpy(p + n - 8, &v, 8);
  } else if (n >= 4) {
    const uint32_t v = 0x01010101u * colour;
    __builtin_memcpy(p, &v, 4);
    __builtin_memcpy(p + n - 4, &v, 4);
  } else {
    const uint16_t v = static_cast<uint16_t>(0x0101u * colour);
    __builtin_memcpy(p, &v, 2);
    __builtin_memcpy(p + n - 2, &v, 2);
  }
}

// Writes the spans in order.
inline void write_spans(uint8_t* page, const Span* spans, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    fill(page + spans[i].offset, static_cast<std::size_t>(spans[i].length), spans[i].colour);
}

long long span_pixels(const std::vector<Span>& spans);
