// The overlay as a flat array for the page; see overlay.h.
#include "host/web/overlay.h"

#include <algorithm>
#include <cstring>

// Writes the overlay into out as one run of 16-bit numbers and returns how many were used. Four
// counts come first, then the boxes, polygons, marks and texts in that order. Polygons and labels
// vary in length, so a reader has to walk the array from the start.
int flatten_overlay(const Overlay& overlay, int16_t (&out)[flat_overlay_size]) {
  int at = 0;
  auto put = [&](int value) { out[at++] = static_cast<int16_t>(value); };
  auto put_text = [&](const char* text, std::size_t capacity) {
    // Stops at the field's size, so a text that fills it without a terminator is still read
    // correctly.
    const std::size_t length = strnlen(text, capacity);
    put(static_cast<int>(length));
    for (std::size_t i = 0; i < length; ++i)
      put(static_cast<unsigned char>(text[i]));
  };
  // The clamped counts are both written and looped over, so the header matches the records that
  // follow.
  const int boxes = std::clamp(overlay.box_count, 0, Overlay::max_boxes);
  const int polygons = std::clamp(overlay.polygon_count, 0, Overlay::max_polygons);
  const int marks = std::clamp(overlay.mark_count, 0, Overlay::max_marks);
  const int texts = std::clamp(overlay.text_count, 0, Overlay::max_texts);
  put(boxes);
  put(polygons);
  put(marks);
  put(texts);
  for (int i = 0; i < boxes; ++i) {
    const OverlayBox& b = overlay.boxes[i];
    put(b.left);
    put(b.top);
    put(b.right);
    put(b.bottom);
    put(static_cast<int>(b.ink));
  }
  for (int i = 0; i < polygons; ++i) {
    const OverlayPolygon& p = overlay.polygons[i];
    const int n = std::clamp<int>(p.count, 0, OverlayPolygon::max_corners);
    put(static_cast<int>(p.ink));
    put(n);
    for (int k = 0; k < n; ++k) {
      put(p.corners[k].x);
      put(p.corners[k].y);
    }
    // A triangle labelled "AB" takes 11 values: ink, corner count, six coordinates, then 2, 65,
    // 66.
    put_text(p.label, sizeof p.label);
  }
  for (int i = 0; i < marks; ++i) {
    const OverlayMark& m = overlay.marks[i];
    put(m.at.x);
    put(m.at.y);
    put(static_cast<int>(m.ink));
    put_text(m.label, sizeof m.label);
  }
  for (int i = 0; i < texts; ++i) {
    const OverlayText& t = overlay.texts[i];
    put(t.at.x);
    put(t.at.y);
    put(t.line);
    put(t.column);
    put(static_cast<int>(t.ink));
    put_text(t.text, sizeof t.text);
  }
  return at;
}
