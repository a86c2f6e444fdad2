// The four built-in solids as listed, the loaded solids, the current object
// and the viewer.
// Coordinates are exact but for 0.866, the float nearest to it.
#include "program/scene/model.h"

#include <cstring>

namespace {

// With 0.5 as the other coordinate this gives hexagon corners at a distance of almost 1 from the
// axis: 0.25 + 0.749956 = 0.999956, matching the corners at exactly -1 and 1.
constexpr float h = 0.866f;

// The models as they are at program start; scene_reset() copies them back.
constexpr ObjectModel initial_cube = {
    8,
    {{-0.5f, -0.5f, 0.5f},
     {0.5f, -0.5f, 0.5f},
     {0.5f, 0.5f, 0.5f},
     {-0.5f, 0.5f, 0.5f},
     {-0.5f, -0.5f, -0.5f},
     {0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, -0.5f},
     {-0.5f, 0.5f, -0.5f}},
    6,
    {{4, {0, 1, 2, 3}, 14},
     {4, {1, 5, 6, 2}, 12},
     {4, {5, 4, 7, 6}, 11},
     {4, {4, 0, 3, 7}, 10},
     {4, {4, 5, 1, 0}, 8},
     {4, {3, 2, 6, 7}, 9}},
};

// The fourth corner 0 in each triangle is only filler; the corner count of 3 keeps it from being
// used as vertex 0.
constexpr ObjectModel initial_octahedron = {
    6,
    {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}},
    8,
    {{3, {0, 1, 4, 0}, 8},
     {3, {1, 2, 4, 0}, 9},
     {3, {2, 3, 4, 0}, 10},
     {3, {3, 0, 4, 0}, 11},
     {3, {1, 0, 5, 0}, 12},
     {3, {2, 1, 5, 0}, 13},
     {3, {3, 2, 5, 0}, 14},
     {3, {0, 3, 5, 0}, 15}},
};

constexpr ObjectModel initial_bipyramid = {
    8,
    {{-1, 0, 0},
     {-0.5f, -h, 0},
     {0.5f, -h, 0},
     {1, 0, 0},
     {0.5f, h, 0},
     {-0.5f, h, 0},
     {0, 0, 2},
     {0, 0, -2}},
    12,
    {{3, {0, 1, 6, 0}, 1},
     {3, {1, 2, 6, 0}, 2},
     {3, {2, 3, 6, 0}, 3},
     {3, {3, 4, 6, 0}, 4},
     {3, {4, 5, 6, 0}, 5},
     {3, {5, 0, 6, 0}, 6},
     {3, {1, 0, 7, 0}, 9},
     {3, {2, 1, 7, 0}, 10},
     {3, {3, 2, 7, 0}, 11},
     {3, {4, 3, 7, 0}, 12},
     {3, {5, 4, 7, 0}, 13},
     {3, {0, 5, 7, 0}, 14}},
};

// Vertices 0..5 are the ring at z = 0.5 with its tip 6, and 7..12 the ring at z = -0.5 with its
// tip 13. Ring vertex i has its partner at i + 7, so the side face {1, 0, 7, 8} joins the edge 0-1
// to 7-8. Reordering the vertices means renumbering the faces.
constexpr ObjectModel initial_prism = {
    14,
    {{-1, 0, 0.5f},
     {-0.5f, -h, 0.5f},
     {0.5f, -h, 0.5f},
     {1, 0, 0.5f},
     {0.5f, h, 0.5f},
     {-0.5f, h, 0.5f},
     {0, 0, 1.5f},
     {-1, 0, -0.5f},
     {-0.5f, -h, -0.5f},
     {0.5f, -h, -0.5f},
     {1, 0, -0.5f},
     {0.5f, h, -0.5f},
     {-0.5f, h, -0.5f},
     {0, 0, -1.5f}},
    18,
    {{3, {0, 1, 6, 0}, 13},
     {3, {1, 2, 6, 0}, 12},
     {3, {2, 3, 6, 0}, 11},
     {3, {3, 4, 6, 0}, 10},
     {3, {4, 5, 6, 0}, 9},
     {3, {5, 0, 6, 0}, 8},
     {3, {8, 7, 13, 0}, 11},
     {3, {9, 8, 13, 0}, 10},
     {3, {10, 9, 13, 0}, 9},
     {3, {11, 10, 13, 0}, 8},
     {3, {12, 11, 13, 0}, 13},
     {3, {7, 12, 13, 0}, 12},
     {4, {1, 0, 7, 8}, 12},
     {4, {2, 1, 8, 9}, 11},
     {4, {3, 2, 9, 10}, 10},
     {4, {4, 3, 10, 11}, 9},
     {4, {5, 4, 11, 12}, 8},
     {4, {0, 5, 12, 7}, 13}},
};

constexpr Vec3 initial_eye = {0, 0, -9};

}  // namespace

ObjectModel cube_model = initial_cube;
ObjectModel octahedron_model = initial_octahedron;
ObjectModel bipyramid_model = initial_bipyramid;
ObjectModel prism_model = initial_prism;

namespace {
// A fixed array, so adding a solid never moves those before it and pointers held in vertex_table
// stay valid.
ObjectModel loaded_models[max_loaded_models];
int loaded_count = 0;
}  // namespace

int8_t vertex_count = 0;
int8_t face_count = 0;
Vec3* vertex_table[max_vertices] = {};
Face face_list[max_faces] = {};

Vec3 eye = initial_eye;
uint8_t wire_mode = 0;
uint8_t net_mode = 0;

// Writing through vertex_table changes the model itself, whereas writing to face_list leaves the
// model's faces alone. After the prism, loading the cube sets pointers 0..7, and 8..13 still point
// into the prism, so loops must stop at vertex_count.
void load_object(ObjectModel& model) {
  vertex_count = model.vertex_count;
  face_count = model.face_count;
  for (int i = 0; i < vertex_count; ++i)
    vertex_table[i] = &model.vertices[i];
  for (int j = 0; j < face_count; ++j)
    face_list[j] = model.faces[j];
}

ObjectModel& object_model(int index) {
  switch (index) {
    case 1:
      return octahedron_model;
    case 2:
      return bipyramid_model;
    case 3:
      return prism_model;
    // Number 0 arrives here too and falls through to the cube. With two solids loaded, 4 and 5
    // give loaded_models[0] and [1], while 6 or a negative number gives the cube.
    default:
      if (index >= builtin_objects && index < builtin_objects + loaded_count)
        return loaded_models[index - builtin_objects];
      return cube_model;
  }
}

// The count goes up after the number is formed: the first solid gets 4, the sixteenth 19, and a
// further one -1 with nothing stored. The current object stays as it was.
int scene_add_model(const ObjectModel& model) {
  if (loaded_count == max_loaded_models) return -1;
  loaded_models[loaded_count] = model;
  return builtin_objects + loaded_count++;
}

int scene_model_count() {
  return builtin_objects + loaded_count;
}

// The models are overwritten where they stand, so references to them remain valid. Afterwards no
// object is current: the vertex pointers are null and both counts 0, until load_object() fills
// them again.
void scene_reset() {
  cube_model = initial_cube;
  octahedron_model = initial_octahedron;
  bipyramid_model = initial_bipyramid;
  prism_model = initial_prism;
  std::memset(loaded_models, 0, sizeof loaded_models);
  loaded_count = 0;
  vertex_count = 0;
  face_count = 0;
  std::memset(vertex_table, 0, sizeof vertex_table);
  std::memset(face_list, 0, sizeof face_list);
  eye = initial_eye;
  wire_mode = 0;
  net_mode = 0;
}
