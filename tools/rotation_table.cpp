// Writes the table of the rotation step's cosine and sine that the unit tests
// hold the program to (tests/data/rotation_table.inc), on standard output:
//
//   build/rotation_table > tests/data/rotation_table.inc
//
// Run it on x86-64 with glibc, the table's source: each row is a rotation speed
// that some sequence of at most ten thousand M and N presses reaches from the
// start, stepped by the program's own commands, with that C library's double
// cos and sin of it, each rounded to float. Run elsewhere, its output compared
// with the committed table shows where another C library would move a float.
// Uses the program room only (the commands and the driver state).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "program/commands.h"
#include "program/driver.h"

namespace {

constexpr int max_presses = 10000;

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The speed one M ('m') or N ('n') press makes of `speed`, as the program
// works it out.
float press(float speed, char key) {
  rot_speed = speed;
  command = static_cast<int8_t>(key);
  apply_command();
  return rot_speed;
}

}  // namespace

int main() {
  driver_reset();
  // Breadth first: the speeds first reached after 1, 2, ... presses. M and N
  // do not undo each other exactly (each rounds to float), so mixed sequences
  // reach speeds that only-M or only-N sequences do not.
  std::unordered_set<uint32_t> seen = {bits(rot_speed)};
  std::vector<float> reached = {rot_speed};
  std::vector<float> last = {rot_speed};
  for (int presses = 1; presses <= max_presses; ++presses) {
    std::vector<float> next;
    for (const float speed : last)
      for (const char key : {'m', 'n'}) {
        const float stepped = press(speed, key);
        if (seen.insert(bits(stepped)).second) next.push_back(stepped);
      }
    reached.insert(reached.end(), next.begin(), next.end());
    last.swap(next);
  }
  std::sort(reached.begin(), reached.end());

  std::printf(
      "// The rotation speeds that at most %d M and N presses reach from the start,\n"
      "// in increasing order (%zu of them, %.9g to %.9g), each with the float\n"
      "// cosine and sine of it: three words per row, the bits of the speed, the\n"
      "// cosine and the sine. Written by tools/rotation_table.cpp on x86-64 with\n"
      "// glibc (the C library's double cos and sin rounded to float); regenerate\n"
      "// with: build/rotation_table > tests/data/rotation_table.inc\n",
      max_presses, reached.size(), static_cast<double>(reached.front()),
      static_cast<double>(reached.back()));
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const double angle = reached[i];
    std::printf("0x%08x,0x%08x,0x%08x,%s", bits(reached[i]),
                bits(static_cast<float>(std::cos(angle))),
                bits(static_cast<float>(std::sin(angle))), i % 3 == 2 ? "\n" : "");
  }
  std::printf("\n");
  return 0;
}
