// Drawing the current object's faces on the active page in one of three looks: filled, outlines,
// or outlines with the hidden faces dashed behind them. Depends on the current object
// (scene/model.h), screen_now, the back-face test and the graphics service; the models the
// back-face test alone cannot hide right go to the depth order (depth.h).
#include "program/render/faces.h"

#include <cstdint>

#include "pc/graphics.h"
#include "program/render/depth.h"
#include "program/scene/projection.h"
#include "program/scene/visibility.h"

namespace {
constexpr unsigned dash_pattern = 0xF0F0;  // four pixels drawn, four skipped
constexpr int builtin_corners = 4;

// A face's corners as (x, y) pairs, the form drawpoly and fillpoly take: room
// for the most corners of any face and the closing point, the built-in
// solids' or, for a larger face, from the heap (faces_reserve).
int16_t builtin_polygon[2 * (builtin_corners + 1)];
int16_t* polygon_buffer = builtin_polygon;
int32_t polygon_room = builtin_corners;
}  // namespace

void faces_reserve(int32_t corners) {
  if (corners <= polygon_room) return;
  faces_reset();
  polygon_buffer = new int16_t[2 * (static_cast<std::size_t>(corners) + 1)];
  polygon_room = corners;
}

void faces_reset() {
  if (polygon_buffer != builtin_polygon) delete[] polygon_buffer;
  polygon_buffer = builtin_polygon;
  polygon_room = builtin_corners;
}

void draw_face(const Face& face) {
  int16_t* polygon = polygon_buffer;
  const int corners = face.corner_count;
  for (int i = 0; i < corners; ++i) {
    const ScreenPoint& p = screen_now[face.corner[i]];
    polygon[2 * i] = p.x;
    polygon[2 * i + 1] = p.y;
  }
  if (wire_mode != 0) {
    // drawpoly does not close the figure: repeat the first corner. Colour and
    // line style are the ones in force.
    polygon[2 * corners] = polygon[0];
    polygon[2 * corners + 1] = polygon[1];
    drawpoly(corners + 1, polygon);
  } else {
    // A plain area of the face's own colour: with the drawing colour black,
    // fillpoly draws no edge.
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, face.colour);
    fillpoly(corners, polygon);
  }
}

void draw_faces() {
  if (depth_order_in_force()) {
    draw_faces_in_depth_order();
    return;
  }
  if (net_mode != 0) {
    // The hidden faces first, dashed, so that every edge a visible face shares
    // with them is drawn over in solid white afterwards.
    setcolor(LIGHTGRAY);
    setlinestyle(USERBIT_LINE, dash_pattern, 0);
    for (int32_t i = 0; i < face_count; ++i) {
      if (face_visible(face_list[i]) == 0) draw_face(face_list[i]);
    }
    // Left in force for the outline-only look too, which is reached only from
    // this one.
    setlinestyle(SOLID_LINE, 0, 0);
    setcolor(WHITE);
  }
  // The built-in solids are convex, so visible faces never cover one another;
  // a loaded solid that is not shows what the back-face test alone gives.
  for (int32_t i = 0; i < face_count; ++i) {
    if (face_visible(face_list[i]) != 0) draw_face(face_list[i]);
  }
}
