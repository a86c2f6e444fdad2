// Faces in depth order, for the models the back-face test alone cannot hide
// right: a closed solid that is not convex (a torus, two parts one behind the
// other) and every open surface (a cup, a box without its lid). Which faces are
// drawn and how:
//  - a closed model: the faces the back-face test keeps, far to near;
//  - an open one: every face, far to near, the side turned away from the eye
//    in its colour's dark twin (back_side_colour), so that an inside reads as
//    inside.
// The depth of a face is its centroid's distance along the line of sight: the
// mean z of its corners as they are turned, less the eye's z, worked in the
// extended format and rounded to float. Faces at the same depth keep their face
// numbers' order. The outline looks test every edge pixel against a depth
// buffer of the drawn faces: solid where nothing nearer covers it, dashed (net
// look) or left out (outlines only) where a nearer face does.
#pragma once

#include <cstdint>

#include "program/scene/model.h"

// How hidden faces are removed, chosen at start-up (--hidden): automatic puts
// depth order in force exactly for a current object that is not closed and
// convex; back_face is the back-face test alone for every object; depth the
// depth order for every object, the built-in solids too.
enum class HiddenMethod : uint8_t { automatic, back_face, depth };
extern HiddenMethod hidden_method;

// Whether the current object is drawn in depth order under hidden_method.
bool depth_order_in_force();

// draw_faces() for an object in depth order, in the look wire_mode and net_mode
// choose; it leaves the graphics settings as the back-face drawing does.
void draw_faces_in_depth_order();

// The colour an open face's back side is drawn in: a bright colour's dark twin
// (9..15 give 1..7); a colour that is dark already (0..8) gives dark grey (8).
int back_side_colour(int colour);

// The order of the last frame drawn in depth order: the face numbers, farthest
// first, and its digest, a 64-bit FNV-1a over one 32-bit word a face (face
// number times 2, plus 1 for a back side drawn). The count is 0 and the digest
// the FNV offset basis until a frame is drawn in depth order.
int32_t depth_drawn_count();
const int32_t* depth_drawn_order();
const uint8_t* depth_back_sides();  // by face number: 1 where the back side was drawn
uint64_t depth_order_digest();

// The sort's storage and the per-vertex depths for a model of `faces` faces and
// `vertices` vertices: called when a model is added (program_add_model) and at
// start-up for the built-in solids, never while the program runs.
void depth_reserve(int32_t vertices, int32_t faces);
// The depth buffer of the outline looks (two screens of 4-byte values), taken at start-up when
// depth order may be drawn: hidden_method depth, or under automatic a loaded model that is not
// closed and convex. Called by startup(), after the models are added and the method is set.
void depth_prepare();
void depth_reset();  // method automatic, storage back to nothing (program_reset() calls it)
