// What a back-end may draw over the picture it shows, never into the page: a
// neutral description in page coordinates (x right, y down, 640x350) of marks,
// lines, boxes and text, each in one of a few inks. Whoever knows what the
// picture means fills it (display_set_overlay_source, host_display.h); a
// back-end draws only this (the window and the web page do; the terminal
// draws none), in colours of its own outside the 16 of the palette, and
// knows nothing of where the numbers came from. Boxes and texts are few and
// fixed; polygons, their corners and marks are as many as the model on show
// has faces, corners and vertices, in arrays that keep their room from one
// filling to the next, so that filling one every frame allocates nothing
// once they have grown to the largest model. Standard library only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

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

// Corners joined in order and closed back to the first, labelled at their
// centre (a face and its number; no label when label[0] is 0). The corners
// are Overlay::corners[first .. first + count).
struct OverlayPolygon {
  int32_t first;
  int32_t count;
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
  static constexpr int max_boxes = 4;
  static constexpr int max_texts = 12;
  // Drawn boxes first, then polygons, marks and texts, each over the ones
  // before; labels go under the marks, so that a mark shows whole at its point.
  OverlayBox boxes[max_boxes];
  OverlayText texts[max_texts];
  int box_count = 0, text_count = 0;
  std::vector<OverlayPolygon> polygons;
  std::vector<OverlayPoint> corners;  // every polygon's, one after another
  std::vector<OverlayMark> marks;

  void clear() {
    box_count = text_count = 0;
    polygons.clear();
    corners.clear();
    marks.clear();
  }
  // Appends a polygon of these corners; its label is empty.
  OverlayPolygon& add_polygon(std::initializer_list<OverlayPoint> points, OverlayInk ink) {
    polygons.push_back(OverlayPolygon{
        static_cast<int32_t>(corners.size()), static_cast<int32_t>(points.size()), ink, {}});
    corners.insert(corners.end(), points);
    return polygons.back();
  }
  const OverlayPoint* corners_of(const OverlayPolygon& p) const { return corners.data() + p.first; }
};
