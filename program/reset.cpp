// The program's resets, called in one place.
#include "program/reset.h"

#include "program/driver.h"
#include "program/render/depth.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"

void program_reset() {
  driver_reset();
  // Drops the loaded solids and zeroes the counts, so the built-in room projection_reset() and
  // faces_reset() return to suffices.
  scene_reset();
  vector_reset();
  projection_reset();
  faces_reset();
  depth_reset();
}
