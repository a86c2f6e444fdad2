// What a back-end may draw over the picture it shows, never into the page: a
// neutral description in page coordinates (x right, y down, 640x350) of marks,
// lines, boxes and text, each in one of a few inks. Whoever knows what the
// picture means fills it (display_set_overlay_source, host_display.h); a
// back-end draws only this (the window and the web page do; the terminal
// draws none), in colours of its own outside the 16 of the palette, and
// knows nothing of where the numbers came from. Fixed sizes, so that filling
// one every frame allocates nothing. Standard library only.
#pragma once

#include <cstdint>

enum class OverlayInk : uint8_t { yellow, green, red, cyan, orange, white };
constexpr int overlay_ink_count = 6;

struct OverlayPoint {
  int16_t x, y;
};

// A point marked and labelled (a vertex and its number).
struct OverlayMark {
  OverlayPoint at;
  OverlayInk ink;
  char label[8];
};

// Up to max_corners corners, joined in order and closed back to the first;
// labelled at its centre (a face and its number).
struct OverlayPolygon {
  // As many as a face of the program's solids can have: their counts are
  // signed 8-bit.
  static constexpr int max_corners = 127;
  OverlayPoint corners[max_corners];
  int8_t count;
  OverlayInk ink;
  char label[8];
};

// A box with both corners inside it, as bar() fills one.
struct OverlayBox {
  int16_t left, top, right, bottom;
  OverlayInk ink;
};

// Text in a block whose top left corner is at `at`: on its line `line`,
// from character `column` (lines and characters as big as the back-end
// draws its text).
struct OverlayText {
  OverlayPoint at;
  int8_t line, column;
  OverlayInk ink;
  char text[56];
};

struct Overlay {
  // A mark for each vertex and a polygon for each face of a solid of the
  // largest size the program takes: 127 vertices and 127 faces.
  static constexpr int max_marks = 127;
  static constexpr int max_polygons = 127;
  static constexpr int max_boxes = 4;
  static constexpr int max_texts = 12;
  // Drawn boxes first, then polygons, marks and texts, each over the ones
  // before; labels go under the marks, so that a mark shows whole at its point.
  OverlayBox boxes[max_boxes];
  OverlayPolygon polygons[max_polygons];
  OverlayMark marks[max_marks];
  OverlayText texts[max_texts];
  int box_count = 0, polygon_count = 0, mark_count = 0, text_count = 0;

  void clear() { box_count = polygon_count = mark_count = text_count = 0; }
};
