// Adding a model and sizing the program's tables for it; see load.h.
#include "program/load.h"

#include "program/render/depth.h"
#include "program/render/faces.h"
#include "program/scene/projection.h"

int program_add_model(const ObjectModel& model) {
  const int index = scene_add_model(model);
  if (index < 0) return index;
  projection_reserve(scene_most_vertices());
  faces_reserve(scene_most_corners());
  depth_reserve(scene_most_vertices(), scene_most_faces());
  return index;
}
