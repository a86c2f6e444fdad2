// Erasing an earlier picture on the active page: the box around its screen points, filled black.
// Depends on vertex_count (scene/model.h) and the graphics service. The box encloses every face
// drawn from the same points, since all lines are one pixel wide.
#include "program/render/erase.h"

#include <cstdint>

#include "pc/graphics.h"

EraseBox erase_box(const ScreenPoint* points) {
  // Starting the box inside out means a point left of column 0 leaves right at
  // 0, and one above row 0 leaves bottom at 0: the box then reaches that edge.
  int16_t left = 640;
  int16_t top = 350;
  int16_t right = 0;
  int16_t bottom = 0;
  // The count is the current object's, whatever array is given: entries never
  // written since start-up are (0, 0) and stretch the box to the corner.
  for (int i = 0; i < vertex_count; ++i) {
    const ScreenPoint& p = points[i];
    if (p.x < left) left = p.x;
    if (p.x > right) right = p.x;
    if (p.y < top) top = p.y;
    if (p.y > bottom) bottom = p.y;
  }
  return EraseBox{left, top, right, bottom};
}

void erase_points(const ScreenPoint* points) {
  EraseBox box = erase_box(points);
  setfillstyle(SOLID_FILL, BLACK);
  bar(box.left, box.top, box.right, box.bottom);
}
