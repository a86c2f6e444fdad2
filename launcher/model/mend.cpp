// The mending; see mend.h. Flat arrays throughout: the weld is a hash table
// of open addressing on the coordinates' bits, the edges are half-edges
// sorted by their lower vertex (a counting sort) and then by the other, the
// turning a breadth-first walk over faces joined by an edge.
#include "launcher/model/mend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "launcher/model/text.h"

namespace {

constexpr double flat_tolerance = 1e-4;  // of the model's size: a corner off its face's plane
constexpr double line_tolerance = 1e-4;  // of the size: a corner off the line of two others
constexpr double area_tolerance = 1e-8;  // of the size squared: twice a face's area
constexpr double pi = 3.14159265358979323846;
// Faces of more corners than this that need splitting are split as a fan
// from their first corner, not by ear clipping, whose time grows with the
// square of the corners.
constexpr std::size_t max_ear_corners = 4096;
// The full convexity test looks at every vertex against every face's plane;
// past this many pairs, at each face's neighbours' corners only.
constexpr double max_convex_pairs = 2e7;
constexpr double local_convex_tolerance = 1e-6;  // of the size: see the convexity test

struct D3 {
  double x, y, z;
};
D3 operator-(D3 a, D3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 cross(D3 a, D3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(D3 a, D3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length(D3 a) {
  return std::sqrt(dot(a, a));
}

// A coordinate's bits, -0 as 0 (memcpy: the page's library has no bit_cast).
uint32_t key_bits(float f) {
  uint32_t bits = 0;
  if (f != 0) std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// For each vertex, the first vertex at the same point (itself when none is
// before it). Returns the number of distinct points.
std::size_t weld(const std::vector<float>& xyz, std::vector<uint32_t>& first) {
  const std::size_t n = xyz.size() / 3;
  first.resize(n);
  std::size_t size = 16;
  while (size < 2 * n)
    size *= 2;
  std::vector<uint32_t> table(size, UINT32_MAX);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t a = key_bits(xyz[3 * i]), b = key_bits(xyz[3 * i + 1]),
                   c = key_bits(xyz[3 * i + 2]);
    std::size_t slot =
        mix((static_cast<uint64_t>(a) << 32 | b) ^ mix(c + 0x9e3779b97f4a7c15ull)) & (size - 1);
    for (;;) {
      const uint32_t there = table[slot];
      if (there == UINT32_MAX) {
        table[slot] = static_cast<uint32_t>(i);
        first[i] = static_cast<uint32_t>(i);
        ++distinct;
        break;
      }
      if (key_bits(xyz[3 * there]) == a && key_bits(xyz[3 * there + 1]) == b &&
          key_bits(xyz[3 * there + 2]) == c) {
        first[i] = there;
        break;
      }
      slot = (slot + 1) & (size - 1);
    }
  }
  return distinct;
}

class Mender {
 public:
  Mender(const Mesh& mesh, double size) : mesh_(mesh), size_(size) {}

  D3 point(uint32_t v) const {
    return {mesh_.xyz[3 * v], mesh_.xyz[3 * v + 1], mesh_.xyz[3 * v + 2]};
  }

  // The distance of b from the line through a and c; 0 when a and c meet.
  double from_line(uint32_t a, uint32_t b, uint32_t c) const {
    const D3 pa = point(a), ac = point(c) - pa;
    const double l = length(ac);
    return l > 0 ? length(cross(point(b) - pa, ac)) / l : 0;
  }

  // Puts the face's corners (n of them at f) in turn so that its first three
  // are off a line, when some start gives that; true when it moved them.
  bool start_off_line(uint32_t* f, std::size_t n) const {
    const double tolerance = line_tolerance * size_;
    if (from_line(f[0], f[1], f[2]) > tolerance) return false;
    for (std::size_t k = 1; k < n; ++k)
      if (from_line(f[k], f[(k + 1) % n], f[(k + 2) % n]) > tolerance) {
        std::rotate(f, f + k, f + n);
        return true;
      }
    return false;
  }

  // Newell's normal of the face: twice its area, across its plane.
  D3 newell(const uint32_t* f, std::size_t n) const {
    D3 normal{0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      const D3 p = point(f[i]), q = point(f[(i + 1) % n]);
      normal.x += (p.y - q.y) * (p.z + q.z);
      normal.y += (p.z - q.z) * (p.x + q.x);
      normal.z += (p.x - q.x) * (p.y + q.y);
    }
    return normal;
  }

  // Flat within the tolerance and convex: every corner turns the same way
  // (or goes straight on), and the turns make one round, not two (a star).
  bool flat_and_convex(const uint32_t* f, std::size_t n, D3 unit) const {
    D3 centre{0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      const D3 p = point(f[i]);
      centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    }
    const double dn = static_cast<double>(n);
    centre = {centre.x / dn, centre.y / dn, centre.z / dn};
    for (std::size_t i = 0; i < n; ++i)
      if (std::abs(dot(point(f[i]) - centre, unit)) > flat_tolerance * size_) return false;
    double turning = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const D3 a = point(f[i]), b = point(f[(i + 1) % n]), d = point(f[(i + 2) % n]);
      const D3 u = b - a, v = d - b;
      const double lengths = length(u) * length(v);
      if (!(lengths > 0)) return false;
      const double sine = dot(cross(u, v), unit) / lengths;
      if (sine < -line_tolerance) return false;
      if (n >= 5) turning += std::atan2(sine, dot(u, v) / lengths);
    }
    return turning <= 3 * pi;
  }

  // Splits the face (n corners at f, normal its Newell normal) into
  // triangles appended to out, each three corners in the face's winding;
  // returns how many. Ear clipping in the plane across the normal's largest
  // component.
  std::size_t split(const uint32_t* f, std::size_t n, D3 normal, std::vector<uint32_t>& out) {
    const std::size_t before = out.size();
    if (n > max_ear_corners) {
      for (std::size_t i = 1; i + 1 < n; ++i)
        emit(f[0], f[i], f[i + 1], out);
      return (out.size() - before) / 3;
    }
    const double ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
    u_.resize(n);
    v_.resize(n);
    next_.resize(n);
    prev_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const D3 p = point(f[i]);
      double u, v;
      bool positive;
      if (az >= ax && az >= ay) {
        u = p.x, v = p.y, positive = normal.z > 0;
      } else if (ax >= ay) {
        u = p.y, v = p.z, positive = normal.x > 0;
      } else {
        u = p.z, v = p.x, positive = normal.y > 0;
      }
      if (!positive) std::swap(u, v);
      u_[i] = u;
      v_[i] = v;
      next_[i] = static_cast<uint32_t>((i + 1) % n);
      prev_[i] = static_cast<uint32_t>((i + n - 1) % n);
    }
    auto turn = [&](uint32_t a, uint32_t b, uint32_t c) {
      return (u_[b] - u_[a]) * (v_[c] - v_[a]) - (v_[b] - v_[a]) * (u_[c] - u_[a]);
    };
    // A bent quadrilateral, convex in its plane: across the diagonal that
    // folds it outward (the side its normal points to), as a solid's hull
    // would, so that a convex solid of bent faces stays convex.
    if (n == 4 && turn(0, 1, 2) > 0 && turn(1, 2, 3) > 0 && turn(2, 3, 0) > 0 &&
        turn(3, 0, 1) > 0) {
      const D3 a = point(f[0]), b = point(f[1]), c = point(f[2]), d = point(f[3]);
      const bool across_ac = dot(d - a, cross(b - a, c - a)) <= 0;
      if (across_ac) {
        emit(f[0], f[1], f[2], out);
        emit(f[0], f[2], f[3], out);
      } else {
        emit(f[1], f[2], f[3], out);
        emit(f[1], f[3], f[0], out);
      }
      return (out.size() - before) / 3;
    }
    auto inside = [&](uint32_t p, uint32_t a, uint32_t b, uint32_t c) {
      if ((u_[p] == u_[a] && v_[p] == v_[a]) || (u_[p] == u_[b] && v_[p] == v_[b]) ||
          (u_[p] == u_[c] && v_[p] == v_[c]))
        return false;
      return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
    };
    std::size_t left = n;
    uint32_t at = 0;
    std::size_t since_ear = 0;
    while (left > 3) {
      const uint32_t a = prev_[at], c = next_[at];
      bool ear = turn(a, at, c) > 0;
      for (uint32_t p = next_[c]; ear && p != a; p = next_[p])
        if (turn(prev_[p], p, next_[p]) <= 0 && inside(p, a, at, c)) ear = false;
      if (!ear && since_ear < left) {
        ++since_ear;
        at = c;
        continue;
      }
      // An ear; or, once a round found none (the outline crosses itself),
      // the corner where it stands.
      emit(f[a], f[at], f[c], out);
      next_[a] = c;
      prev_[c] = a;
      --left;
      since_ear = 0;
      at = c;
    }
    emit(f[prev_[at]], f[at], f[next_[at]], out);
    return (out.size() - before) / 3;
  }

 private:
  // A triangle of the split, unless it has no area; started off a line.
  void emit(uint32_t a, uint32_t b, uint32_t c, std::vector<uint32_t>& out) const {
    const double twice_area = length(cross(point(b) - point(a), point(c) - point(a)));
    if (!(twice_area > area_tolerance * size_ * size_)) return;
    uint32_t t[3] = {a, b, c};
    start_off_line(t, 3);
    out.insert(out.end(), t, t + 3);
  }

  const Mesh& mesh_;
  double size_;
  std::vector<double> u_, v_;
  std::vector<uint32_t> next_, prev_;
};

}  // namespace

bool mend_mesh(const std::string& path, Mesh& mesh, MendOutcome& outcome,
               std::vector<std::string>& notes, std::string& error) {
  outcome = MendOutcome{};
  auto say = [&](const std::string& what) { notes.push_back(path + ": " + what); };
  const std::size_t read_vertices = mesh.vertex_count();
  const std::size_t read_faces = mesh.face_count();

  // The weld.
  std::vector<uint32_t> first;
  const std::size_t distinct = weld(mesh.xyz, first);
  if (distinct < read_vertices)
    say("welded " + count_text(read_vertices) + " vertices into " + count_text(distinct));

  // The model's size: the largest distance of a coordinate from the middle of
  // the bounding box of the corners; and that middle.
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool any = false;
  for (uint32_t c : mesh.corners) {
    const uint32_t v = first[c];
    for (int a = 0; a < 3; ++a) {
      const double x = mesh.xyz[3 * v + static_cast<std::size_t>(a)];
      if (!any || x < low[a]) low[a] = x;
      if (!any || x > high[a]) high[a] = x;
    }
    any = true;
  }
  const D3 middle{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  const double size = std::max({high[0] - middle.x, high[1] - middle.y, high[2] - middle.z});

  // Each face on its own.
  Mender mender(mesh, size);
  std::vector<uint32_t> corners, face_start{0}, face_where;
  std::vector<int8_t> face_colour;
  corners.reserve(mesh.corners.size());
  face_start.reserve(read_faces + 1);
  face_where.reserve(read_faces);
  face_colour.reserve(read_faces);
  std::vector<uint32_t> face, triangles;
  std::size_t no_area = 0, twice = 0, split = 0, split_into = 0, started = 0;
  for (std::size_t j = 0; j < read_faces; ++j) {
    face.clear();
    for (uint32_t k = mesh.face_start[j]; k < mesh.face_start[j + 1]; ++k) {
      const uint32_t v = first[mesh.corners[k]];
      if (face.empty() || face.back() != v) face.push_back(v);
    }
    while (face.size() > 1 && face.back() == face.front())
      face.pop_back();
    std::size_t n = face.size();
    auto keep = [&](const uint32_t* f, std::size_t count) {
      corners.insert(corners.end(), f, f + count);
      face_start.push_back(static_cast<uint32_t>(corners.size()));
      face_colour.push_back(j < mesh.face_colour.size() ? mesh.face_colour[j] : int8_t{-1});
      face_where.push_back(j < mesh.face_where.size() ? mesh.face_where[j] : 0);
    };
    if (n < 3) {
      ++no_area;
      continue;
    }
    if (n > 3) {
      // A corner twice: sorted copies side by side.
      triangles.assign(face.begin(), face.end());
      std::sort(triangles.begin(), triangles.end());
      if (std::adjacent_find(triangles.begin(), triangles.end()) != triangles.end()) {
        ++twice;
        continue;
      }
    } else if (face[0] == face[2]) {
      ++no_area;
      continue;
    }
    const D3 normal = mender.newell(face.data(), n);
    const double twice_area = length(normal);
    if (!(twice_area > area_tolerance * size * size)) {
      ++no_area;
      continue;
    }
    if (n == 3 || mender.flat_and_convex(
                      face.data(), n,
                      {normal.x / twice_area, normal.y / twice_area, normal.z / twice_area})) {
      if (mender.start_off_line(face.data(), n)) ++started;
      keep(face.data(), n);
      continue;
    }
    triangles.clear();
    const std::size_t made = mender.split(face.data(), n, normal, triangles);
    ++split;
    split_into += made;
    for (std::size_t t = 0; t < made; ++t)
      keep(triangles.data() + 3 * t, 3);
    if (face_colour.size() > max_model_faces) {
      error = path + ": more than " + count_text(max_model_faces) +
              " faces once those that are not flat or not convex are split into triangles: a "
              "model has at most " +
              count_text(max_model_faces);
      return false;
    }
  }
  if (no_area) say("dropped " + plural(no_area, "face", "faces") + " of no area");
  if (twice)
    say("dropped " + plural(twice, "face that passes", "faces that pass") + " a corner twice");
  if (split)
    say(plural(split, "face", "faces") + " split into " +
        plural(split_into, "triangle", "triangles"));
  if (started) say(plural(started, "face", "faces") + " started at another corner");
  if (face_colour.empty()) {
    std::string why = "the file holds none";
    if (read_faces == 1)
      why = twice ? "its one face passes a corner twice" : "its one face has no area";
    else if (read_faces > 1)
      why = twice ? "none of its " + count_text(read_faces) +
                        " is left once those of no area or passing a corner twice are dropped"
                  : "each of its " + count_text(read_faces) + " faces has no area";
    error = path + ": no faces: " + why;
    return false;
  }
  const std::size_t faces = face_colour.size();

  // The vertices the faces use, in the order the file gave them.
  std::vector<uint32_t> number(read_vertices, UINT32_MAX);
  for (uint32_t c : corners)
    number[c] = 0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < read_vertices; ++i)
    if (number[i] == 0) {
      number[i] = static_cast<uint32_t>(used);
      if (used != i) std::memcpy(&mesh.xyz[3 * used], &mesh.xyz[3 * i], 3 * sizeof(float));
      ++used;
    }
  mesh.xyz.resize(3 * used);
  mesh.xyz.shrink_to_fit();
  for (uint32_t& c : corners)
    c = number[c];
  if (used < distinct)
    say("left out " +
        plural(distinct - used, "vertex that is a corner", "vertices that are corners") +
        " of no face");
  std::vector<uint32_t>().swap(number);
  std::vector<uint32_t>().swap(first);
  mesh.corners = std::move(corners);
  mesh.face_start = std::move(face_start);
  mesh.face_colour = std::move(face_colour);
  mesh.face_where = std::move(face_where);
  const std::size_t vertices = used;
  const std::size_t halves = mesh.corners.size();

  // The half-edges, by their lower vertex, then by the other.
  std::vector<uint32_t> bucket(vertices + 1, 0);
  std::vector<uint32_t> face_of(halves);  // each corner's face
  for (std::size_t j = 0; j < faces; ++j)
    for (uint32_t k = mesh.face_start[j]; k < mesh.face_start[j + 1]; ++k)
      face_of[k] = static_cast<uint32_t>(j);
  auto end_of = [&](uint32_t k) {
    const uint32_t j = face_of[k];
    return k + 1 < mesh.face_start[j + 1] ? mesh.corners[k + 1] : mesh.corners[mesh.face_start[j]];
  };
  for (uint32_t k = 0; k < halves; ++k)
    ++bucket[std::min(mesh.corners[k], end_of(k)) + 1];
  for (std::size_t v = 0; v < vertices; ++v)
    bucket[v + 1] += bucket[v];
  struct Half {
    uint32_t other;  // the higher vertex
    uint32_t half;   // the corner it starts from, its face's
  };
  std::vector<Half> sorted(halves);
  {
    std::vector<uint32_t> fill(bucket.begin(), bucket.end() - 1);
    for (uint32_t k = 0; k < halves; ++k) {
      const uint32_t a = mesh.corners[k], b = end_of(k);
      sorted[fill[std::min(a, b)]++] = {std::max(a, b), k};
    }
  }
  // Joined faces: pairs of half-edges on one edge, two faces to an edge.
  struct Link {
    uint32_t f, g;
    bool same;  // both run the edge the same way: one of the two must turn
  };
  std::vector<Link> links;
  links.reserve(halves / 2);
  std::size_t open = 0, crowded = 0;
  for (std::size_t v = 0; v < vertices; ++v) {
    Half* from = sorted.data() + bucket[v];
    Half* to = sorted.data() + bucket[v + 1];
    std::sort(from, to, [](const Half& a, const Half& b) {
      return a.other != b.other ? a.other < b.other : a.half < b.half;
    });
    for (Half* h = from; h < to;) {
      Half* e = h + 1;
      while (e < to && e->other == h->other)
        ++e;
      if (e - h == 1) {
        ++open;
      } else if (e - h == 2) {
        const bool up_h = mesh.corners[h->half] < h->other;
        const bool up_e = mesh.corners[(h + 1)->half] < h->other;
        links.push_back({face_of[h->half], face_of[(h + 1)->half], up_h == up_e});
      } else {
        ++crowded;
      }
      h = e;
    }
  }
  std::vector<Half>().swap(sorted);
  std::vector<uint32_t>().swap(bucket);

  // Each face's links, then the walk.
  std::vector<uint32_t> link_start(faces + 1, 0), link_list(2 * links.size());
  for (const Link& l : links)
    ++link_start[l.f + 1], ++link_start[l.g + 1];
  for (std::size_t j = 0; j < faces; ++j)
    link_start[j + 1] += link_start[j];
  {
    std::vector<uint32_t> fill(link_start.begin(), link_start.end() - 1);
    for (uint32_t i = 0; i < links.size(); ++i) {
      link_list[fill[links[i].f]++] = i;
      link_list[fill[links[i].g]++] = i;
    }
  }
  std::vector<uint8_t> turned(faces, 0);
  std::vector<uint32_t> part(faces, UINT32_MAX), queue;
  queue.reserve(faces);
  std::size_t parts = 0, turned_count = 0;
  bool one_sided = false;
  for (std::size_t seed = 0; seed < faces; ++seed) {
    if (part[seed] != UINT32_MAX) continue;
    const auto p = static_cast<uint32_t>(parts++);
    const std::size_t from = queue.size();
    queue.push_back(static_cast<uint32_t>(seed));
    part[seed] = p;
    std::size_t turns = 0;
    for (std::size_t q = from; q < queue.size(); ++q) {
      const uint32_t f = queue[q];
      for (uint32_t i = link_start[f]; i < link_start[f + 1]; ++i) {
        const Link& l = links[link_list[i]];
        const uint32_t g = l.f == f ? l.g : l.f;
        const uint8_t want = static_cast<uint8_t>(turned[f] ^ (l.same ? 1 : 0));
        if (part[g] == UINT32_MAX) {
          part[g] = p;
          turned[g] = want;
          turns += want;
          queue.push_back(g);
        } else if (turned[g] != want) {
          one_sided = true;
        }
      }
    }
    // The fewer turned: the others, when more than half would be.
    if (2 * turns > queue.size() - from) {
      for (std::size_t q = from; q < queue.size(); ++q)
        turned[queue[q]] ^= 1;
      turns = queue.size() - from - turns;
    }
    turned_count += turns;
  }
  for (std::size_t j = 0; j < faces; ++j)
    if (turned[j])
      std::reverse(mesh.corners.begin() + mesh.face_start[j] + 1,
                   mesh.corners.begin() + mesh.face_start[j + 1]);
  if (turned_count) say(plural(turned_count, "face", "faces") + " turned");
  if (open) say("open: " + plural(open, "edge belongs", "edges belong") + " to one face only");
  if (crowded) say("open: " + plural(crowded, "edge joins", "edges join") + " three faces or more");
  if (one_sided) say("open: its faces cannot all be turned to agree (a one-sided surface)");
  outcome.closed = open == 0 && crowded == 0 && !one_sided;
  if (!outcome.closed) return true;

  // Inside out: the volume of each part, from fans of triangles about each
  // face's first corner, about the middle: positive when the faces run
  // counter-clockwise seen from outside. The whole model inside out is
  // turned round; then a part still inside out on its own, unless it lies
  // within another part's bounding box (the inside of a hollow solid, whose
  // faces rightly look into the hollow).
  auto point = [&](uint32_t v) { return mender.point(v) - middle; };
  std::vector<double> volume(parts, 0);
  std::vector<D3> part_low(parts, D3{0, 0, 0}), part_high(parts, D3{0, 0, 0});
  std::vector<uint8_t> seen(parts, 0);
  for (std::size_t j = 0; j < faces; ++j) {
    const uint32_t* f = mesh.corners.data() + mesh.face_start[j];
    const std::size_t n = mesh.face_start[j + 1] - mesh.face_start[j];
    const uint32_t p = part[j];
    const D3 a = point(f[0]);
    for (std::size_t i = 1; i + 1 < n; ++i)
      volume[p] += dot(a, cross(point(f[i]), point(f[i + 1]))) / 6;
    for (std::size_t i = 0; i < n; ++i) {
      const D3 q = mender.point(f[i]);
      if (!seen[p]) part_low[p] = part_high[p] = q;
      seen[p] = 1;
      part_low[p] = {std::min(part_low[p].x, q.x), std::min(part_low[p].y, q.y),
                     std::min(part_low[p].z, q.z)};
      part_high[p] = {std::max(part_high[p].x, q.x), std::max(part_high[p].y, q.y),
                      std::max(part_high[p].z, q.z)};
    }
  }
  const double no_volume = 1e-9 * size * size * size;
  double total = 0;
  for (double v : volume)
    total += v;
  std::vector<uint8_t> turn_part(parts, 0);
  const bool whole = total < -no_volume;
  if (whole)
    for (std::size_t p = 0; p < parts; ++p) {
      turn_part[p] = 1;
      volume[p] = -volume[p];
    }
  std::size_t alone = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    if (!(volume[p] < -no_volume)) continue;
    bool within = false;
    for (std::size_t q = 0; q < parts && !within; ++q)
      within = q != p && part_low[q].x <= part_low[p].x && part_low[q].y <= part_low[p].y &&
               part_low[q].z <= part_low[p].z && part_high[p].x <= part_high[q].x &&
               part_high[p].y <= part_high[q].y && part_high[p].z <= part_high[q].z;
    if (within) continue;
    turn_part[p] ^= 1;
    ++alone;
  }
  for (std::size_t j = 0; j < faces; ++j)
    if (turn_part[part[j]])
      std::reverse(mesh.corners.begin() + mesh.face_start[j] + 1,
                   mesh.corners.begin() + mesh.face_start[j + 1]);
  if (whole)
    say("the solid is inside out (its faces run clockwise seen from outside): each face is "
        "taken in reverse order from the same first corner");
  if (alone)
    say(count_text(alone) + " of its " + count_text(parts) +
        (alone == 1 ? " parts is inside out (its faces run clockwise seen from outside): each "
                      "face of it"
                    : " parts are inside out (their faces run clockwise seen from outside): each "
                      "face of them") +
        " is taken in reverse order from the same first corner");

  // Convex: one part, and no vertex outside the plane of any face, by its
  // first three corners (the back-face test's). Past max_convex_pairs, no
  // corner of a neighbouring face outside it, by a tolerance of its own, a
  // hundredth of the other (a fine torus's faces meet at so small an angle
  // that their neighbours' corners are within 1/10000): a closed surface in
  // one piece that is convex at every edge is convex as a whole.
  bool convex = parts == 1;
  const bool every_vertex =
      static_cast<double>(faces) * static_cast<double>(vertices) <= max_convex_pairs;
  const double outside_by = (every_vertex ? flat_tolerance : local_convex_tolerance) * size;
  for (std::size_t j = 0; convex && j < faces; ++j) {
    const uint32_t* f = mesh.corners.data() + mesh.face_start[j];
    const D3 a = mender.point(f[0]);
    D3 normal = cross(mender.point(f[1]) - a, mender.point(f[2]) - a);
    const double l = length(normal);
    if (!(l > 0)) continue;
    normal = {normal.x / l, normal.y / l, normal.z / l};
    auto outside = [&](uint32_t v) { return dot(mender.point(v) - a, normal) > outside_by; };
    if (every_vertex) {
      for (uint32_t v = 0; convex && v < vertices; ++v)
        convex = !outside(v);
    } else {
      for (uint32_t i = link_start[j]; convex && i < link_start[j + 1]; ++i) {
        const Link& link = links[link_list[i]];
        const uint32_t g = link.f == j ? link.g : link.f;
        for (uint32_t k = mesh.face_start[g]; convex && k < mesh.face_start[g + 1]; ++k)
          convex = !outside(mesh.corners[k]);
      }
    }
  }
  outcome.convex = convex;
  if (!convex)
    say("the solid is not convex: the back-face test alone, the program's method, would show "
        "faces that should be hidden behind others, so it is drawn far to near (--hidden)");
  return true;
}
