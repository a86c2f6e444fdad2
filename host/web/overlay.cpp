// The overlay as a flat array for the page; see overlay.h.
#include "host/web/overlay.h"

#include <algorithm>
#include <cstring>

// Works in two steps: it makes room for the most the overlay could take, then appends the counts
// and records through one running index. The counts written first are the same limited values that
// drive the loops, so a reader walking by them stays in step. The array is never shrunk, so
// numbers past the returned count may be left from an earlier, longer overlay.
int flatten_overlay(const Overlay& overlay, std::vector<int16_t>& out) {
  const int boxes = std::clamp(overlay.box_count, 0, Overlay::max_boxes);
  const int texts = std::clamp(overlay.text_count, 0, Overlay::max_texts);
  // An upper bound, with each label and text counted at its full array: a text "Hi" writes 5 + 1 +
  // 2 = 8 numbers but is counted as 6 + sizeof text. put does not check its index, so a field
  // added to a record must be counted here too.
  std::size_t need = 4 + 5 * static_cast<std::size_t>(boxes) +
                     (3 + 1 + sizeof(OverlayPolygon::label)) * overlay.polygons.size() +
                     2 * overlay.corners.size() +
                     (3 + 1 + sizeof(OverlayMark::label)) * overlay.marks.size() +
                     (5 + 1 + sizeof(OverlayText::text)) * static_cast<std::size_t>(texts);
  if (out.size() < need) out.resize(need);
  int at = 0;
  auto put = [&](int value) { out[static_cast<std::size_t>(at++)] = static_cast<int16_t>(value); };
  auto put_text = [&](const char* text, std::size_t capacity) {
    // Text that fills its array needs no closing zero. Bytes go out unsigned: 0xE9 as 233, not
    // -23.
    const std::size_t length = strnlen(text, capacity);
    put(static_cast<int>(length));
    for (std::size_t i = 0; i < length; ++i)
      put(static_cast<unsigned char>(text[i]));
  };
  // The counts are 16-bit numbers: an overlay of more polygons or marks than
  // that shows the first 32,767 of each.
  const auto polygons = static_cast<int>(std::min<std::size_t>(overlay.polygons.size(), 32767));
  const auto marks = static_cast<int>(std::min<std::size_t>(overlay.marks.size(), 32767));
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
    const OverlayPolygon& p = overlay.polygons[static_cast<std::size_t>(i)];
    // A negative count gives a polygon without corners, whose label still follows.
    const int n = std::clamp<int>(p.count, 0, 32767);
    const OverlayPoint* corners = overlay.corners_of(p);
    put(static_cast<int>(p.ink));
    put(n);
    for (int k = 0; k < n; ++k) {
      put(corners[k].x);
      put(corners[k].y);
    }
    put_text(p.label, sizeof p.label);
  }
  for (int i = 0; i < marks; ++i) {
    const OverlayMark& m = overlay.marks[static_cast<std::size_t>(i)];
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
