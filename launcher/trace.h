// The frame trace: one JSON object per line for every frame shown, with the
// driver state, the current object's vertices, the visible flags and the three
// generations of screen points. Floats are printed so that they read back as
// the same 32-bit float.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/overlay.h"

// object_names: with solids loaded, a name for each object in object order,
// and each line names the object on show ("object":"cube" after
// "object_index"); empty without them, so that the line is as it always was.
// The screen points are as many as the largest solid has vertices, 14 at the
// least (the prism's). A large model's lists (vertices, visible, the screen
// points) stop at trace_most_items entries, and its lines then say so with
// "lists_cut_at":1000 after "face_count".
// hidden_fields (a solid loaded or --hidden given): each line ends with the
// method in force for the object on show, "hidden":"back-face" or
// "hidden":"depth", and under depth order the faces drawn ("drawn":N), the
// digest of their order ("order":"16 hex digits", depth.h) and, for at most
// trace_order_faces faces drawn, the order itself ("faces":[far .. near], a
// back side drawn as -1 - face number).
constexpr int32_t trace_most_items = 1000;
constexpr int32_t trace_order_faces = 64;
void trace_frame(std::FILE* out, int64_t frame, const std::vector<std::string>& object_names,
                 bool hidden_fields = false);

// "back-face" or "depth": the method in force for the object on show.
const char* hidden_method_in_force();

// The overlay of the page on show, from the same state as the trace line of
// its frame: each vertex's screen point (screen_now) with its number in
// yellow; each face's outline through those points with its number, green
// when the back-face test keeps it and red when it culls it; the box erased
// on this page (around screen_old) in cyan and the box of this frame's
// points in orange; in the top left corner the command in force, the
// rotation speed, the size factor and the eye, named and written as in the
// trace, and what the inks mean. Numbers are written only where they do not
// pile up: on the faces of an object of at most overlay_most_numbers faces,
// on the vertices of one of at most that many vertices; the marks and
// outlines are there for all. Allocates nothing once the overlay has grown
// to the largest model, the first time it is filled.
constexpr int32_t overlay_most_numbers = 150;
void trace_overlay(Overlay& overlay);
