// Benchmark scenes: the program started as it starts, one solid in a fixed
// pose at the default distance or near, its picture projected into all three
// generations so that every stage sees the same picture each time it runs.
// Depends on the program's own headers; nothing here is timed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Look { filled, net, outlines };

struct Scene {
  int object;  // 0 cube, 1 octahedron, 2 bipyramid, 3 prism
  bool near;   // eye at z = -3 instead of -9
};

const char* object_name(int object);
const char* look_name(Look look);
std::string scene_name(const Scene& scene);

// Starts the program (graphics, banner, help line) and sets the scene up on
// the active page, in the look given. end_scene() closes graphics again.
void begin_scene(const Scene& scene, Look look);
void end_scene();

// The object on show turned into the scenes' pose (0.52 radian about x, 0.65
// about y), projected into all three generations at the eye in force, and the
// look set on the active page: the end of begin_scene, for a scene of its own.
void pose_in_look(Look look);

// The current object's visible and hidden faces as point lists (x, y pairs,
// corners only), from screen_now.
struct Polygon {
  int corners;
  int16_t points[8];
  uint8_t colour;
};
std::vector<Polygon> scene_faces(bool visible);
