// Benchmark scenes; see scene.h.
#include "bench/scene.h"

#include "launcher/reset.h"
#include "pc/graphics.h"
#include "program/driver.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "program/scene/visibility.h"

namespace {
// The pose: turned 0.52 radian about x and 0.65 about y, so that each solid
// shows several faces at once.
constexpr int turns_x = 4;
constexpr int turns_y = 5;
}  // namespace

const char* object_name(int object) {
  static const char* const names[] = {"cube", "octahedron", "bipyramid", "prism"};
  // The mask keeps the index inside the four names: 4 wraps round to "cube".
  return names[object & 3];
}

const char* look_name(Look look) {
  switch (look) {
    case Look::filled:
      return "filled";
    case Look::net:
      return "net";
    case Look::outlines:
      return "outlines";
  }
  return "?";
}

std::string scene_name(const Scene& scene) {
  // Also the key that solids_bench files its prepared scenes and looks up its times under, as in
  // "prism/near" for {3, true}.
  return std::string(object_name(scene.object)) + (scene.near ? "/near" : "/default");
}

void pose_in_look(Look look) {
  for (int t = 0; t < turns_x; ++t) {
    for (int i = 0; i < vertex_count; ++i)
      rotate_x(*vertex_table[i]);
  }
  for (int t = 0; t < turns_y; ++t) {
    for (int i = 0; i < vertex_count; ++i)
      rotate_y(*vertex_table[i]);
  }
  // The vertices stay still between the calls, so the picture that erasing reads from screen_old
  // matches the one in screen_now.
  for (int generation = 0; generation < 3; ++generation)
    project_vertices(size_factor);
  // Net and outlines both set wire_mode; net_mode alone tells them apart.
  wire_mode = look == Look::filled ? 0 : 1;
  net_mode = look == Look::net ? 1 : 0;
  // The outline-only look draws in what the last net pass left in force.
  setcolor(WHITE);
  setlinestyle(SOLID_LINE, 0, 0);
  // Set together so that the program's page number and the graphics' active page agree.
  page = 1;
  setactivepage(1);
}

void begin_scene(const Scene& scene, Look look) {
  reset_all_state();
  startup();
  object_index = static_cast<int16_t>(scene.object);
  load_object(object_model(scene.object));
  // Must come before pose_in_look, which projects with the eye in force.
  eye.z = scene.near ? -3.0f : -9.0f;
  pose_in_look(look);
}

void end_scene() {
  shutdown_begin(false);
  shutdown_finish(false);
  close_graphics();
  reset_all_state();
}

std::vector<Polygon> scene_faces(bool visible) {
  std::vector<Polygon> faces;
  for (int f = 0; f < face_count; ++f) {
    const Face& face = face_list[f];
    // The result is reduced to a bool first, so any non-zero value counts as visible.
    if ((face_visible(face) != 0) != visible) continue;
    // The points array has room for four corners; entries past corner_count stay zero.
    Polygon p{face.corner_count, {}, static_cast<uint8_t>(face.colour)};
    for (int c = 0; c < face.corner_count; ++c) {
      p.points[2 * c] = screen_now[face.corner[c]].x;
      p.points[2 * c + 1] = screen_now[face.corner[c]].y;
    }
    faces.push_back(p);
  }
  return faces;
}
