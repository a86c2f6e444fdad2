// The mending between reading a model and fitting it: what a file's shape
// gets wrong that can be put right without guessing, put right, each kind
// of mend one line with its count; what cannot, said (an open surface loads
// as it is). Standard library only.
//
// In this order, on the floats as read:
//   - vertices at bit-equal coordinates welded into one (-0 and 0 alike):
//     "welded 36 vertices into 8" (an STL's triangle soup becomes a solid);
//   - a face's corners that repeat one after another taken once; a face of
//     fewer than three corners or no area dropped: "dropped 3 faces of no
//     area"; a face that passes a corner twice (not one after another)
//     dropped: "dropped 1 face that passes a corner twice";
//   - a face not flat (a corner off its plane by more than 1/10000 of the
//     model's size) or not convex split into triangles in its own plane by
//     ear clipping, which keeps its outline and winding: "3 faces split into
//     9 triangles";
//   - a face whose first three corners lie on a line (the back-face test
//     reads those three) started at the first corner where they do not:
//     "2 faces started at another corner";
//   - vertices that are corners of no face left out: "left out 2 vertices
//     that are corners of no face";
//   - faces wound against their neighbours turned to agree (breadth first
//     over the edges that join two faces, the fewer turned in each part):
//     "12 faces turned";
//   - the model is closed when every edge joins exactly two faces running
//     it opposite ways; else it loads as a surface, as it is, saying why:
//     "open: 42 edges belong to one face only", "open: 3 edges join three
//     faces or more", "open: its faces cannot all be turned to agree (a
//     one-sided surface)";
//   - a closed model inside out as a whole turned round by reversing each
//     face from the same first corner; then a part of it inside out on its
//     own, unless it lies within another part's bounding box (the inside of
//     a hollow solid looks into the hollow);
//   - convex: closed, one part, and no vertex outside the plane of any face
//     (by more than 1/10000 of the size); a closed model that is not convex
//     is said to be.
#pragma once

#include <string>
#include <vector>

#include "launcher/model/mesh.h"

struct MendOutcome {
  bool closed = false;  // every edge joins exactly two faces, which run it opposite ways
  bool convex = false;  // closed and convex: the back-face test alone hides exactly
};

// Mends mesh in place; each line said is appended to notes as "PATH: ...".
// False with error "PATH: ..." when no face is left or the triangles of the
// split faces are more than max_model_faces.
bool mend_mesh(const std::string& path, Mesh& mesh, MendOutcome& outcome,
               std::vector<std::string>& notes, std::string& error);
