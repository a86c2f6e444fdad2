// Vector arithmetic on Vec3 and the three in-place rotations of a vertex by the
// rotation step. Every expression is evaluated in the x87 extended format
// (arithmetic/extended.h) and rounded to float only where a component is stored.
#pragma once

#include "program/arithmetic/extended.h"
#include "program/scene/vec3.h"

// Scratch results: each call of vec_sub / vec_cross overwrites its own vector
// and returns a reference to it; use or copy a result before the next call.
extern Vec3 vec_sub_result;
extern Vec3 vec_cross_result;

// Cosine and sine of the rotation step, set by set_rotation_step() at
// start-up and after every change of the speed; the rotations only read them.
extern float rot_cos;
extern float rot_sin;

// Sets rot_cos and rot_sin for a step of `angle` radians: its cosine and sine,
// each the float nearest the exact value (arithmetic/trig.h). That is what the C
// library's double cos and sin of the angle, rounded to float, give for every
// speed that ten thousand M and N presses reach (the unit tests hold it to a
// table of them), with the same bits on every C library.
void set_rotation_step(float angle);

Vec3& vec_sub(const Vec3& a, const Vec3& b);
extended vec_dot(const Vec3& a, const Vec3& b);
// b is taken by value: its caller hands over a vec_sub result that the next
// vec_sub would overwrite. a must not be vec_cross_result.
Vec3& vec_cross(const Vec3& a, Vec3 b);

void rotate_x(Vec3& v);  // turns +y toward +z for a positive step
void rotate_y(Vec3& v);  // turns +x toward +z
void rotate_z(Vec3& v);  // turns +x toward +y

void vector_reset();  // scratch vectors and rot_cos/rot_sin back to zero (program_reset())
