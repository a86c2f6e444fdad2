// The scene: the four built-in solids, the current object that every other
// part reaches the solid on show through, the viewer's position and the two
// look flags. All program-wide; nothing is allocated.
#pragma once

#include <cstdint>

#include "program/scene/vec3.h"

// Capacities: exactly the counts of the largest solid, the prism.
constexpr int max_vertices = 14;
constexpr int max_faces = 18;

struct Face {
  int8_t corner_count;  // 3 or 4
  int8_t corner[4];     // vertex numbers in drawing order; only corner_count are used
  int8_t colour;        // colour number 0..15, the fill colour of the filled look
};

// One built-in solid. Every face is wound so that (B - A) x (C - A), for its
// first three corners, points out of the solid.
struct ObjectModel {
  int8_t vertex_count;
  Vec3 vertices[max_vertices];
  int8_t face_count;
  Face faces[max_faces];
};

// Writable: rotations and the A shift change them in place, for good.
extern ObjectModel cube_model;
extern ObjectModel octahedron_model;
extern ObjectModel bipyramid_model;
extern ObjectModel prism_model;

// The current object. vertex_table points into the current model itself;
// face_list holds copies of its faces. Entries beyond the counts keep what an
// earlier load left there and are never read.
extern int8_t vertex_count;
extern int8_t face_count;
extern Vec3* vertex_table[max_vertices];
extern Face face_list[max_faces];

extern Vec3 eye;           // viewer position, initially (0, 0, -9)
extern uint8_t wire_mode;  // non-zero: faces drawn as outlines
extern uint8_t net_mode;   // non-zero: hidden faces drawn too, dashed, before the visible ones

// Makes model the current object: counts, references to its vertices, copies
// of its faces. Changes nothing else; never restores a model's coordinates.
void load_object(ObjectModel& model);

// The model of object number 0..3: cube, octahedron, bipyramid, prism.
ObjectModel& object_model(int index);

// Puts the models, the current object, eye and flags back to their values at
// program start (program_reset() calls it; the program itself never does).
void scene_reset();
