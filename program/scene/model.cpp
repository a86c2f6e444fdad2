// The four built-in solids as listed, the loaded solids, the current object
// and the viewer.
// Coordinates are exact but for 0.866, the float nearest to it.
#include "program/scene/model.h"

#include <cstddef>

namespace {

constexpr float h = 0.866f;
constexpr int builtin_corners = 4;  // the most corners of a built-in face

// A built-in solid as listed: fixed tables, each face with its corners in
// itself. Made into an ObjectModel, whose faces point into one corner list,
// by make_builtin.
struct BuiltinFace {
  int32_t corner_count;
  int32_t corner[builtin_corners];
  int8_t colour;
};
struct BuiltinSolid {
  int32_t vertex_count;
  Vec3 vertices[builtin_vertices];
  int32_t face_count;
  BuiltinFace faces[builtin_faces];
};

// The models as they are at program start; scene_reset() copies them back.
constexpr BuiltinSolid initial_cube = {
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

constexpr BuiltinSolid initial_octahedron = {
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

constexpr BuiltinSolid initial_bipyramid = {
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

constexpr BuiltinSolid initial_prism = {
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

namespace {

// Where a built-in model's record points: its writable vertices, its
// corners, its faces.
struct BuiltinStorage {
  Vec3 vertices[builtin_vertices];
  int32_t corners[builtin_faces * builtin_corners];
  Face faces[builtin_faces];
};
BuiltinStorage builtin_storage[builtin_objects];

// The record of a built-in solid as it is at program start, in storage.
ObjectModel make_builtin(const BuiltinSolid& solid, BuiltinStorage& storage) {
  int32_t used = 0;
  for (int i = 0; i < solid.vertex_count; ++i)
    storage.vertices[i] = solid.vertices[i];
  for (int j = 0; j < solid.face_count; ++j) {
    const BuiltinFace& face = solid.faces[j];
    for (int k = 0; k < face.corner_count; ++k)
      storage.corners[used + k] = face.corner[k];
    storage.faces[j] = Face{face.corner_count, &storage.corners[used], face.colour};
    used += face.corner_count;
  }
  return ObjectModel{solid.vertex_count, storage.vertices, solid.face_count, storage.faces, 1, 1};
}

// A loaded model's own copy: its record points into these, taken from the
// heap when it is added and given back by scene_reset().
struct LoadedStorage {
  Vec3* vertices = nullptr;
  int32_t* corners = nullptr;
  Face* faces = nullptr;
};
LoadedStorage loaded_storage[max_loaded_models];
ObjectModel loaded_models[max_loaded_models];
int loaded_count = 0;

// The current object's tables: the built-in solids' room, or as large as the
// largest loaded model, from the heap.
Vec3* builtin_vertex_slots[builtin_vertices];
Face builtin_face_slots[builtin_faces];
int32_t most_vertices = builtin_vertices;
int32_t most_faces = builtin_faces;
int32_t most_corners = builtin_corners;

// Gives back a table taken from the heap; the built-in room stays.
template <typename T, std::size_t n>
void give_back(T*& table, T (&builtin)[n]) {
  if (table != builtin) delete[] table;
  table = builtin;
}

}  // namespace

ObjectModel cube_model = make_builtin(initial_cube, builtin_storage[0]);
ObjectModel octahedron_model = make_builtin(initial_octahedron, builtin_storage[1]);
ObjectModel bipyramid_model = make_builtin(initial_bipyramid, builtin_storage[2]);
ObjectModel prism_model = make_builtin(initial_prism, builtin_storage[3]);

int32_t vertex_count = 0;
int32_t face_count = 0;
Vec3** vertex_table = builtin_vertex_slots;
Face* face_list = builtin_face_slots;
uint8_t object_closed = 1;
uint8_t object_convex = 1;

Vec3 eye = initial_eye;
uint8_t wire_mode = 0;
uint8_t net_mode = 0;

void load_object(ObjectModel& model) {
  vertex_count = model.vertex_count;
  face_count = model.face_count;
  object_closed = model.closed;
  object_convex = model.convex;
  for (int32_t i = 0; i < vertex_count; ++i)
    vertex_table[i] = &model.vertices[i];
  for (int32_t j = 0; j < face_count; ++j)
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

int scene_add_model(const ObjectModel& model) {
  if (loaded_count == max_loaded_models) return -1;
  LoadedStorage& storage = loaded_storage[loaded_count];
  int64_t corners = 0;
  for (int32_t j = 0; j < model.face_count; ++j)
    corners += model.faces[j].corner_count;
  storage.vertices = new Vec3[static_cast<std::size_t>(model.vertex_count)];
  storage.corners = new int32_t[static_cast<std::size_t>(corners)];
  storage.faces = new Face[static_cast<std::size_t>(model.face_count)];
  for (int32_t i = 0; i < model.vertex_count; ++i)
    storage.vertices[i] = model.vertices[i];
  int32_t* next = storage.corners;
  for (int32_t j = 0; j < model.face_count; ++j) {
    const Face& face = model.faces[j];
    for (int32_t k = 0; k < face.corner_count; ++k)
      next[k] = face.corner[k];
    storage.faces[j] = Face{face.corner_count, next, face.colour};
    next += face.corner_count;
    if (face.corner_count > most_corners) most_corners = face.corner_count;
  }
  ObjectModel& copy = loaded_models[loaded_count];
  copy = model;
  copy.vertices = storage.vertices;
  copy.faces = storage.faces;
  if (model.vertex_count > most_vertices) {
    most_vertices = model.vertex_count;
    give_back(vertex_table, builtin_vertex_slots);
    vertex_table = new Vec3*[static_cast<std::size_t>(most_vertices)]();
  }
  if (model.face_count > most_faces) {
    most_faces = model.face_count;
    give_back(face_list, builtin_face_slots);
    face_list = new Face[static_cast<std::size_t>(most_faces)]();
  }
  return builtin_objects + loaded_count++;
}

int32_t scene_most_vertices() {
  return most_vertices;
}
int32_t scene_most_faces() {
  return most_faces;
}
int32_t scene_most_corners() {
  return most_corners;
}

int scene_model_count() {
  return builtin_objects + loaded_count;
}

void scene_reset() {
  cube_model = make_builtin(initial_cube, builtin_storage[0]);
  octahedron_model = make_builtin(initial_octahedron, builtin_storage[1]);
  bipyramid_model = make_builtin(initial_bipyramid, builtin_storage[2]);
  prism_model = make_builtin(initial_prism, builtin_storage[3]);
  for (int k = 0; k < max_loaded_models; ++k) {
    // Given back, not only emptied: a run after a large model holds no more.
    delete[] loaded_storage[k].vertices;
    delete[] loaded_storage[k].corners;
    delete[] loaded_storage[k].faces;
    loaded_storage[k] = LoadedStorage{};
    loaded_models[k] = ObjectModel{};
  }
  loaded_count = 0;
  most_vertices = builtin_vertices;
  most_faces = builtin_faces;
  most_corners = builtin_corners;
  give_back(vertex_table, builtin_vertex_slots);
  give_back(face_list, builtin_face_slots);
  for (Vec3*& slot : builtin_vertex_slots)
    slot = nullptr;
  for (Face& slot : builtin_face_slots)
    slot = Face{};
  vertex_count = 0;
  face_count = 0;
  object_closed = 1;
  object_convex = 1;
  eye = initial_eye;
  wire_mode = 0;
  net_mode = 0;
}
