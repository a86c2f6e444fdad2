// The scene: the four built-in solids and the solids loaded beside them, the
// current object that every other part reaches the solid on show through, the
// viewer's position and the two look flags. All program-wide; nothing is
// allocated.
#pragma once

#include <cstdint>

#include "program/scene/vec3.h"

// The built-in solids' sizes: the prism, the largest, has 14 vertices and
// 18 faces, and no built-in face has more than 4 corners. A loaded solid may
// be far larger: its counts and vertex numbers are 32-bit, and the tables
// below are sized when it is added (scene_add_model), never while it runs.
constexpr int builtin_vertices = 14;  // the prism's
constexpr int builtin_faces = 18;     // the prism's
constexpr int builtin_objects = 4;    // object numbers 0..3; loaded solids follow
constexpr int max_loaded_models = 16;

struct Face {
  int32_t corner_count;   // 3 or more; 3 or 4 in the built-in solids
  const int32_t* corner;  // its vertex numbers in drawing order, in its model's corner list
  int8_t colour;          // colour number 0..15, the fill colour of the filled look
};

// One solid. Every face is wound so that (B - A) x (C - A), for its first
// three corners, points out of the solid (for an open surface: out of the
// side its faces agree on).
struct ObjectModel {
  int32_t vertex_count;
  Vec3* vertices;
  int32_t face_count;
  Face* faces;
  uint8_t closed;  // every edge joins exactly two faces, running it opposite ways
  uint8_t convex;  // closed and convex: the back-face test alone hides exactly
};

// Writable: rotations and the A shift change them in place, for good. The
// loaded solids are as writable, in a table of their own.
extern ObjectModel cube_model;
extern ObjectModel octahedron_model;
extern ObjectModel bipyramid_model;
extern ObjectModel prism_model;

// The current object. vertex_table points into the current model itself;
// face_list holds copies of its faces. Both hold as many entries as the
// largest model has (scene_most_vertices, scene_most_faces); entries beyond
// the counts keep what an earlier load left there and are never read.
extern int32_t vertex_count;
extern int32_t face_count;
extern Vec3** vertex_table;
extern Face* face_list;
// The current model's closed and convex flags, as load_object found them.
extern uint8_t object_closed;
extern uint8_t object_convex;

extern Vec3 eye;           // viewer position, initially (0, 0, -9)
extern uint8_t wire_mode;  // non-zero: faces drawn as outlines
extern uint8_t net_mode;   // non-zero: hidden faces drawn too, dashed, before the visible ones

// Makes model the current object: counts, references to its vertices, copies
// of its faces, its two flags. Changes nothing else; never restores a model's coordinates.
void load_object(ObjectModel& model);

// The model of object number 0..3 (cube, octahedron, bipyramid, prism), then
// of the loaded solids in the order they were added; any other number gives
// the cube.
ObjectModel& object_model(int index);

// Adds a copy of a solid after the built-in ones and those added before, as
// it is (checked by whoever read it: at least one face, every corner a
// vertex of its own, faces wound consistently), and sizes the current
// object's tables for it. Returns its object number, or -1 when
// max_loaded_models are loaded already. Called before start-up (through
// program_add_model, program/load.h, which sizes the rest of the program's
// tables too); the program itself reads no files.
int scene_add_model(const ObjectModel& model);
// The most vertices, faces and corners of one face of any object: the
// built-in solids' 14, 18 and 4, or more when a loaded one has more.
int32_t scene_most_vertices();
int32_t scene_most_faces();
int32_t scene_most_corners();
// The objects the object command steps through: the four built-in solids
// and the loaded ones.
int scene_model_count();

// Puts the models, the current object, eye and flags back to their values at
// program start, with no solid loaded (program_reset() calls it; the program itself never does).
void scene_reset();
