// The keyboard commands: the command in force, applied once per frame. Changes the
// driver state, the eye, the look flags and the current object's vertices;
// every change of a float is worked in the x87 extended format and rounded where stored.
#include "program/commands.h"

#include "pc/graphics.h"
#include "program/arithmetic/extended.h"
#include "program/driver.h"
#include "program/render/erase.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"

namespace {

// The steps are doubles, widened to the extended format where they are used.
constexpr double distance_step = 0.5;   // K, L
constexpr float nearest_eye_z = -3.0f;  // L stops here
constexpr double move_step = 0.1;       // Q, W, H, J
constexpr double speed_step = 0.01;     // M, N
constexpr double size_step = 0.05;      // V, B
constexpr double shift_step = 0.05;     // A

float plus(float value, double step) {
  return static_cast<float>(extended{value} + extended{step});
}

float minus(float value, double step) {
  return static_cast<float>(extended{value} - extended{step});
}

// Steps to the next solid. The old one is erased from both pages first, with
// its own vertex count: from the page on show (the previous frame's picture)
// and from the other page (the picture of two frames ago). The frame then
// flips back and draws the new solid on the page on show.
void next_object() {
  erase_points(screen_now);
  page = static_cast<int16_t>(page ^ 1);
  setactivepage(page);
  erase_points(screen_prev);
  // The four built-in solids, then the loaded ones, then the cube again.
  object_index = static_cast<int16_t>(object_index + 1);
  if (object_index >= scene_model_count()) object_index = 0;
  load_object(object_model(object_index));
  command = object_index % 2 == 0 ? 'x' : 'y';
}

}  // namespace

void apply_command() {
  switch (command) {
    case 'x':
      for (int i = 0; i < vertex_count; ++i)
        rotate_x(*vertex_table[i]);
      break;
    case 'y':
      for (int i = 0; i < vertex_count; ++i)
        rotate_y(*vertex_table[i]);
      break;
    case 'z':
      for (int i = 0; i < vertex_count; ++i)
        rotate_z(*vertex_table[i]);
      break;
    case 'k':
      eye.z = minus(eye.z, distance_step);
      break;
    case 'l':
      if (eye.z < nearest_eye_z) eye.z = plus(eye.z, distance_step);
      break;
    case 'q':
      eye.x = minus(eye.x, move_step);
      break;
    case 'w':
      eye.x = plus(eye.x, move_step);
      break;
    case 'h':
      eye.y = plus(eye.y, move_step);
      break;
    case 'j':
      eye.y = minus(eye.y, move_step);
      break;
    case 'v':
      size_factor = plus(size_factor, size_step);
      break;
    case 'b':
      size_factor = minus(size_factor, size_step);
      break;
    case 'a':
      for (int i = 0; i < vertex_count; ++i)
        vertex_table[i]->x = plus(vertex_table[i]->x, shift_step);
      break;
    case 'm':
      rot_speed = plus(rot_speed, speed_step);
      set_rotation_step(rot_speed);
      command = 'x';
      break;
    case 'n':
      rot_speed = minus(rot_speed, speed_step);
      set_rotation_step(rot_speed);
      command = 'x';
      break;
    case 'r':
      net_mode = static_cast<uint8_t>(net_mode ^ 1);
      wire_mode = 1;
      command = 'x';
      break;
    case 't':
      net_mode = 0;
      wire_mode = 0;
      command = 'x';
      break;
    case 'o':
      next_object();
      break;
    default:  // no command: the object stands still
      break;
  }
}
