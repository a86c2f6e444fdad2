// The fit and the colours by direction; see fit.h.
#include "launcher/model/fit.h"

#include <algorithm>
#include <cmath>

void fit_mesh(Mesh& mesh, UpAxis up) {
  const std::size_t n = mesh.vertex_count();
  if (n == 0) return;
  double low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = high[a] = mesh.xyz[static_cast<std::size_t>(a)];
    for (std::size_t i = 0; i < n; ++i) {
      const double x = mesh.xyz[3 * i + static_cast<std::size_t>(a)];
      low[a] = std::min(low[a], x);
      high[a] = std::max(high[a], x);
    }
  }
  double middle[3], largest = 0;
  for (int a = 0; a < 3; ++a) {
    middle[a] = (low[a] + high[a]) / 2;
    largest = std::max({largest, high[a] - middle[a], middle[a] - low[a]});
  }
  if (!(largest > 0)) return;
  for (std::size_t i = 0; i < n; ++i) {
    float* p = &mesh.xyz[3 * i];
    const float x = static_cast<float>((p[0] - middle[0]) / largest);
    const float y = static_cast<float>((p[1] - middle[1]) / largest);
    const float z = static_cast<float>((p[2] - middle[2]) / largest);
    // A half turn about x for +Y up; a quarter turn about x for +Z up; for +X
    // up, a quarter turn about z after the half turn.
    switch (up) {
      case UpAxis::y:
        p[0] = x, p[1] = -y, p[2] = -z;
        break;
      case UpAxis::z:
        p[0] = x, p[1] = -z, p[2] = y;
        break;
      case UpAxis::x:
        p[0] = -y, p[1] = -x, p[2] = -z;
        break;
    }
  }
}

void colour_by_direction(Mesh& mesh) {
  // The built-in cube's colours: +x light red, -x light green, +y (down)
  // light blue, -y (up) dark grey, +z (away) yellow, -z (towards the
  // viewer) light cyan.
  constexpr int8_t by_axis[3][2] = {{12, 10}, {9, 8}, {14, 11}};
  for (std::size_t j = 0; j < mesh.face_count(); ++j) {
    if (mesh.face_colour[j] >= 0) continue;
    double normal[3] = {0, 0, 0};
    const uint32_t from = mesh.face_start[j], to = mesh.face_start[j + 1];
    for (uint32_t k = from; k < to; ++k) {
      const float* p = &mesh.xyz[3 * mesh.corners[k]];
      const float* q = &mesh.xyz[3 * mesh.corners[k + 1 < to ? k + 1 : from]];
      normal[0] += (static_cast<double>(p[1]) - q[1]) * (static_cast<double>(p[2]) + q[2]);
      normal[1] += (static_cast<double>(p[2]) - q[2]) * (static_cast<double>(p[0]) + q[0]);
      normal[2] += (static_cast<double>(p[0]) - q[0]) * (static_cast<double>(p[1]) + q[1]);
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (std::abs(normal[a]) > std::abs(normal[axis])) axis = a;
    mesh.face_colour[j] = by_axis[axis][normal[axis] >= 0 ? 0 : 1];
  }
}
