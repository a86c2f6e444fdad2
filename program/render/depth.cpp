// Faces far to near, and the outline looks' depth test of every edge pixel. Depends on the
// current object and eye (scene/model.h), screen_now, the back-face test, draw_face and the
// graphics service. Every depth is worked in the extended format; the sort is on integer keys, so
// every build draws the same picture. Nothing is allocated while the program runs: the sort's
// storage is sized when a model is added, the depth buffer is a fixed screen of its own.
#include "program/render/depth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pc/graphics.h"
#include "pc/screen.h"
#include "program/arithmetic/extended.h"
#include "program/render/erase.h"
#include "program/render/faces.h"
#include "program/scene/projection.h"
#include "program/scene/visibility.h"

HiddenMethod hidden_method = HiddenMethod::automatic;

namespace {
using ext = extended;

// Each operation in the extended format, in one place. In the software format one is some
// hundred instructions: kept out of line, so that the page's code stays small; the x87's are
// single instructions, inlined.
#if SOLIDS_EXTENDED_IS_SOFT && (defined(__GNUC__) || defined(__clang__))
#define DEPTH_ARITHMETIC [[gnu::noinline]]
#else
#define DEPTH_ARITHMETIC inline
#endif
DEPTH_ARITHMETIC ext plus(ext a, ext b) {
  return a + b;
}
// a - b is a + (-b) exactly, and the negation is the sign alone: one sum kept.
ext minus(ext a, ext b) {
#if SOLIDS_EXTENDED_IS_SOFT
  return plus(a, SoftExtended{b.sig, static_cast<uint16_t>(b.se ^ 0x8000)});
#else
  return a - b;
#endif
}
DEPTH_ARITHMETIC ext times(ext a, ext b) {
  return a * b;
}
DEPTH_ARITHMETIC ext over(ext a, ext b) {
  return a / b;
}
DEPTH_ARITHMETIC float rounded(ext a) {
  return static_cast<float>(a);
}
DEPTH_ARITHMETIC bool greater(ext a, ext b) {
  return a > b;
}
DEPTH_ARITHMETIC ext of(float f) {
  return ext{f};
}
DEPTH_ARITHMETIC ext of_whole(int64_t n) {  // |n| below 2^53: exact as a double
  return ext{static_cast<double>(n)};
}

constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;
constexpr unsigned dash_pattern = 0xF0F0;  // four pixels drawn, four skipped, as the net look's

// A nearer face covers an edge pixel only when it is nearer by more than this share of the
// pixel's own depth: faces that meet the edge are at its depth there, up to the rounding of
// screen points to whole pixels.
constexpr double cover_margin = 1.0 / 1024;

// The sort: one key and one face number a drawn face, and as many again to sort into; which
// side each face shows; 1 / the depth of each vertex, for the depth buffer and the edges (0: at
// or behind the eye). The built-in solids' room, or for a larger model from the heap.
uint32_t builtin_keys[2][builtin_faces];
int32_t builtin_numbers[2][builtin_faces];
uint8_t builtin_back_sides[builtin_faces];
float builtin_w[builtin_vertices];
uint32_t* keys = builtin_keys[0];
uint32_t* keys_spare = builtin_keys[1];
int32_t* faces = builtin_numbers[0];
int32_t* faces_spare = builtin_numbers[1];
uint8_t* back_sides = builtin_back_sides;
float* vertex_w = builtin_w;
int32_t face_room = builtin_faces;
int32_t vertex_room = builtin_vertices;

const int32_t* sorted = builtin_numbers[0];
int32_t drawn = 0;
uint64_t digest = fnv_basis;

// The depth buffer over the screen: per pixel 1 / depth of the nearest drawn face and its number
// (-1: none). Cleared each frame over the box of this frame's points only. From the heap at
// start-up, and only for a run that may draw in depth order (depth_prepare).
constexpr std::size_t screen_pixels = std::size_t{screen_width} * screen_height;
float* buffer_w = nullptr;
int32_t* buffer_face = nullptr;

uint32_t counts[3][2048];

// Ascending with the float's value, for every float but NaN; complemented so that the farthest
// comes first.
uint32_t far_first_key(float depth) {
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof depth);
  __builtin_memcpy(&bits, &depth, sizeof bits);
  const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

// The centroid's depth along the line of sight: the mean z of the corners, less the eye's.
float face_depth(const Face& face) {
  ext sum = of(vertex_table[face.corner[0]]->z);
  for (int32_t c = 1; c < face.corner_count; ++c)
    sum = plus(sum, of(vertex_table[face.corner[c]]->z));
  return rounded(minus(over(sum, of_whole(face.corner_count)), of(eye.z)));
}

// A stable LSD radix sort of keys[0..n) with faces, in three passes of 11, 11 and 10 bits; a
// pass in which every key has the same digit is left out. Faces that tie keep their order, the
// face numbers' own.
void sort_far_first(int32_t n) {
  std::memset(counts, 0, sizeof counts);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t k = keys[i];
    ++counts[0][k & 2047];
    ++counts[1][(k >> 11) & 2047];
    ++counts[2][k >> 22];
  }
  uint32_t* k_in = keys;
  uint32_t* k_out = keys_spare;
  int32_t* f_in = faces;
  int32_t* f_out = faces_spare;
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = 11 * pass;
    const uint32_t mask = pass < 2 ? 2047u : 1023u;
    uint32_t* count = counts[pass];
    if (count[k_in[0] >> shift & mask] == static_cast<uint32_t>(n)) continue;
    uint32_t offset = 0;
    for (uint32_t d = 0; d <= mask; ++d) {
      const uint32_t here = count[d];
      count[d] = offset;
      offset += here;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t k = k_in[i];
      const uint32_t at = count[k >> shift & mask]++;
      k_out[at] = k;
      f_out[at] = f_in[i];
    }
    std::swap(k_in, k_out);
    std::swap(f_in, f_out);
  }
  sorted = f_in;
}

// The faces to draw and their order: a closed model's that the back-face test keeps, every face
// of an open one (its side turned away marked), far to near.
void order_faces() {
  const bool closed = object_closed != 0;
  int32_t n = 0;
  for (int32_t j = 0; j < face_count; ++j) {
    const Face& face = face_list[j];
    const int visible = face_visible(face);
    if (closed && visible == 0) continue;
    back_sides[j] = visible != 0 ? 0 : 1;
    keys[n] = far_first_key(face_depth(face));
    faces[n] = j;
    ++n;
  }
  drawn = n;
  sorted = faces;
  if (n > 1) sort_far_first(n);
  uint64_t h = fnv_basis;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = sorted[k];
    h = (h ^ (static_cast<uint32_t>(j) * 2u + back_sides[j])) * fnv_prime;
  }
  digest = h;
}

// One triangle of a face into the depth buffer: every pixel whose centre lies in it or on its
// edges (the three edge functions, turned to the triangle's winding, none negative), at 1 / depth
// of the face's plane there. 1 / depth is affine in screen coordinates, so the plane through the
// three corners' screen points and their 1 / depth gives it at every pixel.
void buffer_triangle(int32_t face, const ScreenPoint* p[3], const float w[3]) {
  const int64_t x0 = p[0]->x, y0 = p[0]->y;
  const int64_t area = (p[1]->x - x0) * (p[2]->y - y0) - (p[2]->x - x0) * (p[1]->y - y0);
  if (area == 0) return;  // edge-on: it covers nothing
  const ext dw1 = minus(of(w[1]), of(w[0])), dw2 = minus(of(w[2]), of(w[0]));
  const ext den = of_whole(area);
  const ext a =
      over(minus(times(dw1, of_whole(p[2]->y - y0)), times(dw2, of_whole(p[1]->y - y0))), den);
  const ext b =
      over(minus(times(dw2, of_whole(p[1]->x - x0)), times(dw1, of_whole(p[2]->x - x0))), den);
  int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
  int64_t step_x[3], step_y[3], at_origin[3];  // edge k: at_origin + x * step_x + y * step_y
  for (int k = 0; k < 3; ++k) {
    const ScreenPoint& u = *p[k];
    const ScreenPoint& v = *p[k == 2 ? 0 : k + 1];
    left = std::min<int64_t>(left, u.x);
    right = std::max<int64_t>(right, u.x);
    top = std::min<int64_t>(top, u.y);
    bottom = std::max<int64_t>(bottom, u.y);
    const int64_t turn = area > 0 ? 1 : -1;
    step_x[k] = -turn * (v.y - u.y);
    step_y[k] = turn * (v.x - u.x);
    at_origin[k] = -step_x[k] * u.x - step_y[k] * u.y;
  }
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, screen_width - 1);
  bottom = std::min<int64_t>(bottom, screen_height - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    bool inside_before = false;
    ext depth = of(0.0f);
    for (int64_t x = left; x <= right; ++x) {
      bool inside = true;
      for (int k = 0; k < 3; ++k)
        inside = inside && at_origin[k] + x * step_x[k] + y * step_y[k] >= 0;
      if (!inside) {
        if (inside_before) break;  // a row of a triangle is one span
        continue;
      }
      // Worked out at the span's first pixel, then a step a pixel.
      depth = inside_before
                  ? plus(depth, a)
                  : plus(plus(of(w[0]), times(a, of_whole(x - x0))), times(b, of_whole(y - y0)));
      inside_before = true;
      const float here = rounded(depth);
      const std::size_t at = static_cast<std::size_t>(y * screen_width + x);
      if (here > buffer_w[at]) {
        buffer_w[at] = here;
        buffer_face[at] = face;
      }
    }
  }
}

void fill_buffer() {
  for (int32_t i = 0; i < vertex_count; ++i) {
    const ext dz = minus(of(vertex_table[i]->z), of(eye.z));
    vertex_w[i] = greater(dz, of(0.0f)) ? rounded(over(of(1.0f), dz)) : 0.0f;
  }
  // Only the box of this frame's points is read: every face and edge lies inside it.
  const EraseBox box = erase_box(screen_now);
  const int left = std::max<int>(box.left, 0), right = std::min<int>(box.right, screen_width - 1);
  const int top = std::max<int>(box.top, 0), bottom = std::min<int>(box.bottom, screen_height - 1);
  for (int y = top; y <= bottom && left <= right; ++y) {
    std::fill(buffer_w + y * screen_width + left, buffer_w + y * screen_width + right + 1, 0.0f);
    std::fill(buffer_face + y * screen_width + left, buffer_face + y * screen_width + right + 1,
              -1);
  }
  for (int32_t k = 0; k < drawn; ++k) {
    const int32_t j = sorted[k];
    const Face& face = face_list[j];
    bool in_front = true;
    for (int32_t c = 0; c < face.corner_count; ++c)
      in_front = in_front && vertex_w[face.corner[c]] > 0.0f;
    if (!in_front) continue;
    for (int32_t c = 1; c + 1 < face.corner_count; ++c) {
      const int32_t v[3] = {face.corner[0], face.corner[c], face.corner[c + 1]};
      const ScreenPoint* points[3] = {&screen_now[v[0]], &screen_now[v[1]], &screen_now[v[2]]};
      const float w[3] = {vertex_w[v[0]], vertex_w[v[1]], vertex_w[v[2]]};
      buffer_triangle(j, points, w);
    }
  }
}

bool has_corner(const Face& face, int32_t vertex) {
  for (int32_t c = 0; c < face.corner_count; ++c)
    if (face.corner[c] == vertex) return true;
  return false;
}

// Whether a nearer face covers the pixel at `at` of the edge of face `owner` from vertex `from`
// to vertex `to`, where the edge is at 1 / depth w: not the edge's own faces (those with both
// its ends), and only one nearer by more than the margin.
bool covered(int32_t owner, int32_t from, int32_t to, std::size_t at, const ext& w) {
  const int32_t f = buffer_face[at];
  if (f < 0 || f == owner) return false;
  const Face& face = face_list[f];
  const bool has_from = has_corner(face, from), has_to = has_corner(face, to);
  if (has_from && has_to) return false;  // the edge is one of its own
  return greater(of(buffer_w[at]), plus(w, times(w, ext{cover_margin})));
}

// The edge of face `owner` from corner vertex p to q, with the pixels line() sets for it and the
// pattern phase it gives them (bit 15 at p): solid white where nothing nearer covers a pixel;
// where something does, a dash of light grey in the net look and nothing in outlines only. A
// pixel once white stays so.
void walk_edge(int32_t owner, int32_t p, int32_t q, bool net) {
  const ScreenPoint sp = screen_now[p], sq = screen_now[q];
  const int32_t dx = sq.x - sp.x, dy = sq.y - sp.y;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walked from the end with the smaller coordinate along the major axis, as line() walks it.
  const bool from_p = x_major ? sp.x <= sq.x : sp.y <= sq.y;
  const ScreenPoint s = from_p ? sp : sq, e = from_p ? sq : sp;
  const int32_t from = from_p ? p : q, to = from_p ? q : p;
  const int32_t steps = x_major ? e.x - s.x : e.y - s.y;
  const int32_t minor = x_major ? e.y - s.y : e.x - s.x;
  const int32_t d = minor < 0 ? -minor : minor, way = minor < 0 ? -1 : 1;
  const float ws = vertex_w[from];
  const float we = vertex_w[to];
  const bool tested = ws > 0.0f && we > 0.0f;
  const ext w0 = of(ws);
  const ext slope = steps > 0 ? over(minus(of(we), w0), of_whole(steps)) : of(0.0f);
  // The minor offset at step i: floor((2*i*d + D) / (2*D)), the exact line rounded, halves
  // away from the start; kept as a running remainder.
  int64_t rest = steps, offset = 0;
  const int64_t twice_steps = 2 * static_cast<int64_t>(steps);
  for (int32_t i = 0; i <= steps; ++i) {
    const int32_t major = (x_major ? s.x : s.y) + i;
    const int32_t across = (x_major ? s.y : s.x) + static_cast<int32_t>(way * offset);
    const int32_t x = x_major ? major : across, y = x_major ? across : major;
    if (x >= 0 && y >= 0 && x < screen_width && y < screen_height) {
      const std::size_t at =
          static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x);
      const bool hidden =
          tested && covered(owner, from, to, at, plus(w0, times(slope, of_whole(i))));
      if (!hidden) {
        putpixel(x, y, WHITE);
      } else if (net) {
        const int32_t k = from_p ? i : steps - i;  // pixels from p
        if (((dash_pattern >> (15 - (k & 15))) & 1) != 0 && getpixel(x, y) != WHITE)
          putpixel(x, y, LIGHTGRAY);
      }
    }
    rest += 2 * d;
    if (rest >= twice_steps && steps > 0) {
      rest -= twice_steps;
      ++offset;
    }
  }
}

void draw_edges(bool net) {
  for (int32_t j = 0; j < face_count; ++j) {
    const Face& face = face_list[j];
    for (int32_t c = 0; c < face.corner_count; ++c) {
      const int32_t next = c + 1 < face.corner_count ? c + 1 : 0;
      walk_edge(j, face.corner[c], face.corner[next], net);
    }
  }
}

// Back to the built-in solids' room for the sort, a larger model's given back.
void release_faces() {
  if (keys != builtin_keys[0]) {
    delete[] keys;
    delete[] keys_spare;
    delete[] faces;
    delete[] faces_spare;
    delete[] back_sides;
  }
  keys = builtin_keys[0];
  keys_spare = builtin_keys[1];
  faces = builtin_numbers[0];
  faces_spare = builtin_numbers[1];
  back_sides = builtin_back_sides;
  face_room = builtin_faces;
}

}  // namespace

bool depth_order_in_force() {
  switch (hidden_method) {
    case HiddenMethod::back_face:
      return false;
    case HiddenMethod::depth:
      return true;
    case HiddenMethod::automatic:
      break;
  }
  return object_closed == 0 || object_convex == 0;
}

int back_side_colour(int colour) {
  return colour >= 9 && colour <= 15 ? colour - 8 : DARKGRAY;
}

void depth_prepare() {
  bool needed = hidden_method == HiddenMethod::depth;
  if (hidden_method == HiddenMethod::automatic) {
    for (int k = builtin_objects; k < scene_model_count(); ++k)
      needed = needed || object_model(k).closed == 0 || object_model(k).convex == 0;
  }
  if (!needed || buffer_w != nullptr) return;
  buffer_w = new float[screen_pixels];
  buffer_face = new int32_t[screen_pixels];
}

void draw_faces_in_depth_order() {
  order_faces();
  if (wire_mode == 0) {
    for (int32_t k = 0; k < drawn; ++k) {
      const int32_t j = sorted[k];
      Face face = face_list[j];
      if (back_sides[j] != 0) face.colour = static_cast<int8_t>(back_side_colour(face.colour));
      draw_face(face);
    }
    return;
  }
  if (buffer_w == nullptr) {  // start-up has taken it, unless the method changed after it
    buffer_w = new float[screen_pixels];
    buffer_face = new int32_t[screen_pixels];
  }
  fill_buffer();
  draw_edges(net_mode != 0);
  if (net_mode != 0) {
    // As the back-face drawing leaves them, for the outline-only look of an object drawn so.
    setlinestyle(SOLID_LINE, 0, 0);
    setcolor(WHITE);
  }
}

int32_t depth_drawn_count() {
  return drawn;
}
const int32_t* depth_drawn_order() {
  return sorted;
}
const uint8_t* depth_back_sides() {
  return back_sides;
}
uint64_t depth_order_digest() {
  return digest;
}

void depth_reserve(int32_t vertices, int32_t faces_wanted) {
  if (faces_wanted > face_room) {
    release_faces();
    const auto n = static_cast<std::size_t>(faces_wanted);
    keys = new uint32_t[n];
    keys_spare = new uint32_t[n];
    faces = new int32_t[n];
    faces_spare = new int32_t[n];
    back_sides = new uint8_t[n]();
    face_room = faces_wanted;
  }
  if (vertices > vertex_room) {
    if (vertex_w != builtin_w) delete[] vertex_w;
    vertex_w = new float[static_cast<std::size_t>(vertices)]();
    vertex_room = vertices;
  }
  sorted = faces;
}

void depth_reset() {
  hidden_method = HiddenMethod::automatic;
  delete[] buffer_w;
  delete[] buffer_face;
  buffer_w = nullptr;
  buffer_face = nullptr;
  release_faces();
  if (vertex_w != builtin_w) delete[] vertex_w;
  vertex_w = builtin_w;
  vertex_room = builtin_vertices;
  sorted = faces;
  drawn = 0;
  digest = fnv_basis;
}
