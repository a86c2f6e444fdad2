// Writes the example solids of examples/ (for --solid): the dodecahedron and
// the icosahedron, the truncated icosidodecahedron (120 vertices, near the
// 127 a solid may have) and a star, the stella octangula, which is not convex.
// The convex ones are the hulls of their vertices, each face's corners in
// order counter-clockwise seen from outside.
//
//   g++ -std=c++20 -O2 -o /tmp/example_solids tools/example_solids.cpp
//   /tmp/example_solids examples
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct P {
  double x, y, z;
};
P operator-(P a, P b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator+(P a, P b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P scaled(P a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
P cross(P a, P b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(P a, P b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double norm(P a) {
  return std::sqrt(dot(a, a));
}

const double phi = (1 + std::sqrt(5.0)) / 2;

// Every sign of the non-zero coordinates, and with cyclic true the three
// cyclic orders (x y z, y z x, z x y): the even permutations.
void add_signed(std::vector<P>& out, P p, bool cyclic) {
  std::vector<P> orders = {p};
  if (cyclic) orders = {p, {p.y, p.z, p.x}, {p.z, p.x, p.y}};
  for (P q : orders)
    for (int s = 0; s < 8; ++s) {
      P r{s & 1 ? -q.x : q.x, s & 2 ? -q.y : q.y, s & 4 ? -q.z : q.z};
      bool seen = false;
      for (const P& o : out)
        seen = seen || norm(o - r) < 1e-9;
      if (!seen) out.push_back(r);
    }
}

using Face = std::vector<int>;

// The faces of the convex hull of points, each counter-clockwise seen from outside.
std::vector<Face> hull(const std::vector<P>& points) {
  const int n = static_cast<int>(points.size());
  std::vector<std::pair<P, double>> planes;
  std::vector<Face> faces;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        P normal = cross(points[j] - points[i], points[k] - points[i]);
        const double l = norm(normal);
        if (l < 1e-9) continue;
        normal = scaled(normal, 1 / l);
        double d = dot(normal, points[i]);
        bool above = false, below = false;
        for (const P& p : points) {
          const double s = dot(normal, p) - d;
          above = above || s > 1e-7;
          below = below || s < -1e-7;
        }
        if (above && below) continue;
        if (above) normal = scaled(normal, -1), d = -d;
        bool known = false;
        for (const auto& [m, e] : planes)
          known = known || (norm(m - normal) < 1e-6 && std::abs(e - d) < 1e-6);
        if (known) continue;
        planes.push_back({normal, d});
        Face face;
        P centre{0, 0, 0};
        for (int v = 0; v < n; ++v)
          if (std::abs(dot(normal, points[v]) - d) < 1e-7) {
            face.push_back(v);
            centre = centre + points[v];
          }
        centre = scaled(centre, 1.0 / static_cast<double>(face.size()));
        // Angles about the outward normal, in a frame of the plane.
        const P u = scaled(points[face[0]] - centre, 1 / norm(points[face[0]] - centre));
        const P w = cross(normal, u);
        auto angle = [&](int v) {
          const P q = points[v] - centre;
          return std::atan2(dot(q, w), dot(q, u));
        };
        std::sort(face.begin(), face.end(), [&](int a, int b) { return angle(a) < angle(b); });
        faces.push_back(face);
      }
  return faces;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", std::abs(v) < 5e-8 ? 0.0 : v);
  return text;
}

bool write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "example_solids: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

std::string obj_vertices(const std::vector<P>& points) {
  std::string text;
  for (const P& p : points)
    text += "v " + number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
  return text;
}

std::string obj_face(const Face& face) {
  std::string text = "f";
  for (int v : face)
    text += " " + std::to_string(v + 1);
  return text + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "examples";
  bool ok = true;

  {  // Twelve pentagons, in the colours faces without one take: by the way each looks.
    std::vector<P> points;
    add_signed(points, {1, 1, 1}, false);
    add_signed(points, {0, 1 / phi, phi}, true);
    std::string text =
        "# A regular dodecahedron: 20 vertices, 12 pentagons. No colours are given,\n"
        "# so each face takes the colour of the way it looks, as the cube's faces do.\n" +
        obj_vertices(points);
    for (const Face& f : hull(points))
      text += obj_face(f);
    ok = write(dir + "/dodecahedron.obj", text) && ok;
  }
  {  // Twenty triangles in OFF, with colours of their own.
    std::vector<P> points;
    add_signed(points, {0, 1, phi}, true);
    const std::vector<Face> faces = hull(points);
    std::string text =
        "OFF\n# A regular icosahedron: 12 vertices, 20 triangles, each in the colour of the\n# way "
        "it faces (x red, y green, z blue), which becomes the nearest of the 16.\n" +
        std::to_string(points.size()) + " " + std::to_string(faces.size()) + " 30\n";
    for (const P& p : points)
      text += number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
    // Colours near six of the 16, none the same as a neighbour's: each face
    // takes the first that no face sharing an edge with it has taken.
    const int rgb[6][3] = {{250, 90, 80},  {90, 240, 90},  {80, 90, 250},
                           {245, 245, 90}, {90, 245, 245}, {240, 90, 240}};
    std::vector<int> colour(faces.size(), -1);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      std::vector<bool> taken(6, false);
      for (std::size_t j = 0; j < faces.size(); ++j) {
        int shared = 0;
        for (int v : faces[i])
          shared += static_cast<int>(std::count(faces[j].begin(), faces[j].end(), v));
        if (j != i && shared == 2 && colour[j] >= 0)
          taken[static_cast<std::size_t>(colour[j])] = true;
      }
      colour[i] = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
      text += "3";
      for (int v : faces[i])
        text += " " + std::to_string(v);
      for (int c : rgb[colour[i]])
        text += " " + std::to_string(c);
      text += "\n";
    }
    ok = write(dir + "/icosahedron.off", text) && ok;
  }
  {  // 120 vertices, 30 squares, 20 hexagons, 12 decagons: near the limits.
    std::vector<P> points;
    add_signed(points, {1 / phi, 1 / phi, 3 + phi}, true);
    add_signed(points, {2 / phi, phi, 1 + 2 * phi}, true);
    add_signed(points, {1 / phi, phi * phi, -1 + 3 * phi}, true);
    add_signed(points, {2 * phi - 1, 2, 2 + phi}, true);
    add_signed(points, {phi, 3, 2 * phi}, true);
    std::string text =
        "# A truncated icosidodecahedron: 120 vertices (a solid may have 127), 30 squares,\n"
        "# 20 hexagons and 12 decagons, 180 edges.\n" +
        obj_vertices(points);
    std::vector<Face> faces = hull(points);
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face& a, const Face& b) { return a.size() < b.size(); });
    std::size_t corners = 0;
    for (const Face& f : faces) {
      if (f.size() != corners) {
        corners = f.size();
        text += corners == 4   ? "usemtl YELLOW\n"
                : corners == 6 ? "usemtl LIGHTRED\n"
                               : "usemtl LIGHTBLUE\n";
      }
      text += obj_face(f);
    }
    ok = write(dir + "/truncated-icosidodecahedron.obj", text) && ok;
  }
  {  // Two tetrahedra through each other: an octahedron with a tip on each face.
    std::vector<P> points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::string faces;
    int tip = 0;
    for (int s = 0; s < 8; ++s) {
      const double sx = s & 1 ? -1 : 1, sy = s & 2 ? -1 : 1, sz = s & 4 ? -1 : 1;
      points.push_back({sx, sy, sz});
      const int t = static_cast<int>(points.size()) - 1;
      const int a = sx > 0 ? 0 : 1, b = sy > 0 ? 2 : 3, c = sz > 0 ? 4 : 5;
      faces += "usemtl " + std::to_string(tip < 7 ? 9 + tip : 1) + "\n";
      ++tip;
      for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        Face f = {t, p, q};
        // Outward: the star is seen whole from its centre, so away from it.
        const P n = cross(points[f[1]] - points[f[0]], points[f[2]] - points[f[0]]);
        if (dot(n, points[f[0]] + points[f[1]] + points[f[2]]) < 0) std::swap(f[1], f[2]);
        faces += obj_face(f);
      }
    }
    std::string text =
        "# The stella octangula: two tetrahedra through each other, an octahedron with a\n"
        "# tip on each face. 14 vertices, 24 triangles; not convex, so the back-face test\n"
        "# alone lets faces show that the tips should hide. Colours by number, a tip each.\n" +
        obj_vertices(points) + faces;
    ok = write(dir + "/star.obj", text) && ok;
  }
  return ok ? 0 : 1;
}
