// Reading, checking and fitting solids from OBJ and OFF files; see solid_file.h.
// Numbers go through the C library's strtof, after a check of our own that
// they are plain decimals (the program never sets a locale, so the decimal
// point is '.'; hexadecimal, infinities and NaN, which strtof would take, are
// refused first). The geometry is checked in double on the floats the
// program will hold.
#include "launcher/solid_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "pc/graphics.h"

namespace {

constexpr double flat_tolerance = 1e-4;   // of the solid's size: a corner off its face's plane
constexpr double line_tolerance = 1e-4;   // of the size: a corner off the line of two others
constexpr double point_tolerance = 1e-6;  // of the size: two corners at the same point
constexpr double pi = 3.14159265358979323846;

// What a file may hold: the counts of the program's solids of old.
constexpr int max_vertices = 127;
constexpr int max_faces = 127;
constexpr int max_corners = 127;

constexpr const char* colour_names[16] = {"BLACK",    "BLUE",         "GREEN",      "CYAN",
                                          "RED",      "MAGENTA",      "BROWN",      "LIGHTGRAY",
                                          "DARKGRAY", "LIGHTBLUE",    "LIGHTGREEN", "LIGHTCYAN",
                                          "LIGHTRED", "LIGHTMAGENTA", "YELLOW",     "WHITE"};

// The colours faces without one take in turn: the bright ones first.
constexpr int8_t colour_turns[15] = {9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 8};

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

struct RawFace {
  std::vector<int> corners;   // vertex numbers from 0; an OBJ number still to check is -(n + 1)
  std::vector<long> written;  // each corner as the file wrote it, for messages
  int colour = -1;            // -1: none given
  int line = 0;
};

struct RawSolid {
  std::vector<std::array<float, 3>> vertices;
  std::vector<int> vertex_lines;
  std::vector<RawFace> faces;
  int first_number = 0;  // how messages number vertices: 1 in OBJ, 0 in OFF
};

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  bool fail(int line, const std::string& what) {
    error = path_ + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool fail_file(const std::string& what) {
    error = path_ + ": " + what;
    return false;
  }
  std::string error;

 private:
  const std::string& path_;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words of a line, up to a '#' that starts a comment.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i]))
      ++i;
    if (i == line.size() || line[i] == '#') break;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i]) && line[i] != '#')
      ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (word.size() > 40) out += "...";
  return out + "'";
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal number: [+-] digits [. digits] [e [+-] digits], or .digits.
bool plain_decimal(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < w.size() && is_digit(w[i]))
    ++i, ++digits;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && is_digit(w[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < w.size() && is_digit(w[i]))
      ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == w.size();
}

// The float nearest to the decimal word; false with the reason.
bool parse_float(std::string_view w, float& value, std::string& why) {
  if (!plain_decimal(w)) {
    std::string_view bare = w;
    if (!bare.empty() && (bare[0] == '+' || bare[0] == '-')) bare.remove_prefix(1);
    if (equal_nocase(bare, "INF") || equal_nocase(bare, "INFINITY") || equal_nocase(bare, "NAN") ||
        (bare.size() > 3 && equal_nocase(bare.substr(0, 4), "NAN("))) {
      why = quoted(w) + " is not a finite number";
    } else if (bare.size() > 1 && bare[0] == '0' && (bare[1] == 'x' || bare[1] == 'X')) {
      why = quoted(w) + " is hexadecimal: write numbers in decimal";
    } else {
      why = quoted(w) + " is not a number";
    }
    return false;
  }
  const std::string text(w);
  char* end = nullptr;
  errno = 0;
  value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) {
    why = quoted(w) + " is not a number";
    return false;
  }
  if (!std::isfinite(value)) {
    why = quoted(w) + " is not a finite number: it is beyond the range of a float";
    return false;
  }
  return true;
}

// A whole number of at most 9 digits, with a sign when signed.
bool parse_whole(std::string_view w, long& value, bool sign_allowed) {
  std::size_t i = 0;
  bool negative = false;
  if (sign_allowed && !w.empty() && (w[0] == '-' || w[0] == '+')) {
    negative = w[0] == '-';
    i = 1;
  }
  if (i == w.size() || w.size() - i > 9) return false;
  long v = 0;
  for (; i < w.size(); ++i) {
    if (!is_digit(w[i])) return false;
    v = v * 10 + (w[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// A usemtl name: one of the 16 colour names in any case, or 1 to 15; -1 else.
int colour_of_name(std::string_view name) {
  for (int i = 0; i < 16; ++i)
    if (equal_nocase(name, colour_names[i])) return i;
  long n = 0;
  if (parse_whole(name, n, false) && n >= 1 && n <= 15) return static_cast<int>(n);
  return -1;
}

// The nearest of the 16 colours but black.
int nearest_colour(double r, double g, double b) {
  int best = 1;
  double best_d = -1;
  for (int i = 1; i < 16; ++i) {
    const double dr = ((ega_palette_rgb[i] >> 16) & 0xFF) - r;
    const double dg = ((ega_palette_rgb[i] >> 8) & 0xFF) - g;
    const double db = (ega_palette_rgb[i] & 0xFF) - b;
    const double d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines of the file, each without its line end.
std::vector<std::string_view> lines_of(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// OFF's first word: [ST][C][N][4][n]OFF. extra: the numbers a vertex line may
// carry after x, y and z (normals, colour, texture place), as allowed counts.
bool off_header(std::string_view w, bool& four, std::vector<int>& extra) {
  if (w.size() < 3 || w.substr(w.size() - 3) != "OFF") return false;
  std::string_view p = w.substr(0, w.size() - 3);
  bool st = false, c = false, n = false, nd = false;
  four = false;
  if (p.substr(0, 2) == "ST") st = true, p.remove_prefix(2);
  if (!p.empty() && p[0] == 'C') c = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == 'N') n = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == '4') four = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == 'n') nd = true, p.remove_prefix(1);
  if (!p.empty()) return false;
  four = four || nd;
  const int base = (n ? 3 : 0) + (st ? 2 : 0);
  extra = {base};
  if (c) extra = {base + 3, base + 4};
  return true;
}

bool read_off(const std::vector<std::string_view>& lines, Reader& r, RawSolid& solid) {
  solid.first_number = 0;
  std::size_t at = 0;
  auto next_words = [&](int& line) {
    while (at < lines.size()) {
      line = static_cast<int>(at + 1);
      auto words = words_of(lines[at++]);
      if (!words.empty()) return words;
    }
    line = static_cast<int>(lines.size());
    return std::vector<std::string_view>{};
  };
  int line = 0;
  auto words = next_words(line);
  bool four = false;
  std::vector<int> extra;
  off_header(words[0], four, extra);
  if (four) return r.fail(line, quoted(words[0]) + ": only three-dimensional OFF files are taken");
  words.erase(words.begin());
  if (words.empty()) words = next_words(line);
  long counts[3] = {0, 0, 0};
  if (words.size() < 2 || words.size() > 3)
    return r.fail(line, "the counts line holds the number of vertices, of faces and of edges");
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!parse_whole(words[i], counts[i], false))
      return r.fail(line, quoted(words[i]) + " is not a count");
  if (counts[0] > max_vertices)
    return r.fail(line, std::to_string(counts[0]) + " vertices: a solid has at most " +
                            std::to_string(max_vertices));
  if (counts[1] > max_faces)
    return r.fail(line, std::to_string(counts[1]) + " faces: a solid has at most " +
                            std::to_string(max_faces));
  const int header_line = line;
  auto ended = [&]() {
    return r.fail(static_cast<int>(lines.size()),
                  "the file ends after " + plural(solid.vertices.size(), "vertex", "vertices") +
                      " and " + plural(solid.faces.size(), "face", "faces") + " of the " +
                      std::to_string(counts[0]) + " and " + std::to_string(counts[1]) +
                      " its counts (line " + std::to_string(header_line) + ") give");
  };
  for (long v = 0; v < counts[0]; ++v) {
    words = next_words(line);
    if (words.empty()) return ended();
    const int n = static_cast<int>(words.size());
    if (std::find(extra.begin(), extra.end(), n - 3) == extra.end()) {
      std::string allowed = std::to_string(3 + extra[0]);
      if (extra.size() > 1) allowed += " or " + std::to_string(3 + extra[1]);
      return r.fail(line, "a vertex line holds " + allowed + " numbers here (x, y, z" +
                              (extra[0] ? " and what the header names" : "") + "), not " +
                              std::to_string(n));
    }
    std::array<float, 3> p{};
    for (int i = 0; i < n; ++i) {
      float value = 0;
      std::string why;
      if (!parse_float(words[static_cast<std::size_t>(i)], value, why)) return r.fail(line, why);
      if (i < 3) p[static_cast<std::size_t>(i)] = value;
    }
    solid.vertices.push_back(p);
    solid.vertex_lines.push_back(line);
  }
  for (long f = 0; f < counts[1]; ++f) {
    words = next_words(line);
    if (words.empty()) return ended();
    long n = 0;
    if (!parse_whole(words[0], n, false))
      return r.fail(line, "a face line starts with its number of corners, not " + quoted(words[0]));
    if (n > max_corners)
      return r.fail(line, "a face of " + std::to_string(n) + " corners: a face has at most " +
                              std::to_string(max_corners));
    if (n < 3) return r.fail(line, "a face needs three distinct corners or more");
    if (static_cast<long>(words.size()) < n + 1)
      return r.fail(line, "the face names " + std::to_string(words.size() - 1) + " of its " +
                              std::to_string(n) + " corners");
    RawFace face;
    face.line = line;
    for (long k = 1; k <= n; ++k) {
      long index = 0;
      const std::string_view w = words[static_cast<std::size_t>(k)];
      if (!parse_whole(w, index, true)) return r.fail(line, quoted(w) + " is not a vertex number");
      if (index < 0 || index >= counts[0])
        return r.fail(line, "vertex " + std::to_string(index) +
                                " does not exist: the vertices are numbered 0 to " +
                                std::to_string(counts[0] - 1));
      face.corners.push_back(static_cast<int>(index));
      face.written.push_back(index);
    }
    const std::size_t colour_words = words.size() - static_cast<std::size_t>(n) - 1;
    if (colour_words == 3 || colour_words == 4) {
      double rgb[4] = {0, 0, 0, 0};
      bool whole = true;
      for (std::size_t i = 0; i < colour_words; ++i) {
        const std::string_view w = words[static_cast<std::size_t>(n) + 1 + i];
        float value = 0;
        std::string why;
        if (!parse_float(w, value, why)) return r.fail(line, why);
        rgb[i] = value;
        whole = whole && w.find_first_of(".eE") == std::string_view::npos;
      }
      const double top = whole ? 255.0 : 1.0;
      for (std::size_t i = 0; i < colour_words; ++i)
        if (rgb[i] < 0 || rgb[i] > top)
          return r.fail(line, std::string("a face's colour takes numbers from 0 to ") +
                                  (whole ? "255" : "1.0") + ", not " +
                                  quoted(words[static_cast<std::size_t>(n) + 1 + i]));
      const double scale = 255.0 / top;
      face.colour = nearest_colour(rgb[0] * scale, rgb[1] * scale, rgb[2] * scale);
    } else if (colour_words == 1) {
      // An entry of a colour map the file does not hold: no colour.
      long index = 0;
      if (!parse_whole(words.back(), index, false))
        return r.fail(line, quoted(words.back()) + " is not a colour-map number");
    } else if (colour_words != 0) {
      return r.fail(line, "after its " + std::to_string(n) +
                              " corners a face takes a colour of 3 or 4 numbers (red, green, "
                              "blue, alpha) or none, not " +
                              std::to_string(colour_words) + " numbers");
    }
    solid.faces.push_back(std::move(face));
  }
  words = next_words(line);
  if (!words.empty())
    return r.fail(line, "more than the " +
                            plural(static_cast<std::size_t>(counts[0]), "vertex", "vertices") +
                            " and " + plural(static_cast<std::size_t>(counts[1]), "face", "faces") +
                            " its counts (line " + std::to_string(header_line) + ") give");
  return true;
}

// OBJ statements that make something other than faces: refused, since the
// solid would not be what the file shows elsewhere.
constexpr const char* obj_other_shapes[] = {"l",      "p",    "curv", "curv2", "surf", "vp",
                                            "cstype", "deg",  "bmat", "step",  "parm", "trim",
                                            "hole",   "scrv", "sp",   "end",   "con"};

bool read_obj(const std::vector<std::string_view>& lines, Reader& r, RawSolid& solid) {
  solid.first_number = 1;
  int colour = -1;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const int line = static_cast<int>(at + 1);
    const auto words = words_of(lines[at]);
    if (words.empty()) continue;
    const std::string_view what = words[0];
    if (words.back().back() == '\\')
      return r.fail(line, "a statement continued on the next line ('\\') is not taken");
    if (what == "v") {
      const std::size_t n = words.size() - 1;
      if (n != 3 && n != 4 && n != 6)
        return r.fail(line,
                      "a vertex takes x, y and z (then w = 1, or a colour of three "
                      "numbers), not " +
                          plural(n, "number", "numbers"));
      if (solid.vertices.size() == max_vertices)
        return r.fail(
            line, "a vertex more than the " + std::to_string(max_vertices) + " a solid can have");
      std::array<float, 3> p{};
      for (std::size_t i = 1; i <= n; ++i) {
        float value = 0;
        std::string why;
        if (!parse_float(words[i], value, why)) return r.fail(line, why);
        if (i <= 3) p[i - 1] = value;
        if (n == 4 && i == 4 && value != 1.0f)
          return r.fail(line, "a vertex's w must be 1 (a point given by x, y and z), not " +
                                  quoted(words[i]));
      }
      solid.vertices.push_back(p);
      solid.vertex_lines.push_back(line);
    } else if (what == "f" || what == "fo") {
      const std::size_t n = words.size() - 1;
      if (n > static_cast<std::size_t>(max_corners))
        return r.fail(line, "a face of " + std::to_string(n) + " corners: a face has at most " +
                                std::to_string(max_corners));
      if (n < 3) return r.fail(line, "a face needs three distinct corners or more");
      if (solid.faces.size() == max_faces)
        return r.fail(line,
                      "a face more than the " + std::to_string(max_faces) + " a solid can have");
      RawFace face;
      face.line = line;
      face.colour = colour;
      for (std::size_t k = 1; k <= n; ++k) {
        const std::string_view w = words[k];
        // v, v/vt, v//vn or v/vt/vn: only v counts, the others must be numbers.
        const std::size_t slash = w.find('/');
        const std::string_view v = w.substr(0, slash);
        bool ok = true;
        if (slash != std::string_view::npos) {
          std::string_view rest = w.substr(slash + 1);
          const std::size_t second = rest.find('/');
          const std::string_view vt = rest.substr(0, second);
          long dummy = 0;
          if (second == std::string_view::npos) {
            ok = parse_whole(vt, dummy, true);
          } else {
            const std::string_view vn = rest.substr(second + 1);
            ok = (vt.empty() || parse_whole(vt, dummy, true)) && parse_whole(vn, dummy, true);
          }
        }
        long index = 0;
        if (!ok || !parse_whole(v, index, true))
          return r.fail(
              line, quoted(w) + " is not a corner (v, v/vt, v//vn or v/vt/vn, in whole numbers)");
        const long so_far = static_cast<long>(solid.vertices.size());
        if (index == 0) return r.fail(line, "vertex 0 does not exist: OBJ counts vertices from 1");
        if (index < 0 && so_far + index < 0)
          return r.fail(
              line, "vertex " + std::to_string(index) + " counts back past the first: " +
                        plural(static_cast<std::size_t>(so_far), "vertex comes", "vertices come") +
                        " before this line");
        // A positive number may name a vertex written later; checked at the end.
        face.corners.push_back(index < 0 ? static_cast<int>(so_far + index)
                                         : static_cast<int>(index - 1));
        face.written.push_back(index);
      }
      solid.faces.push_back(std::move(face));
    } else if (what == "usemtl") {
      colour = words.size() > 1 ? colour_of_name(words[1]) : -1;
    } else {
      for (const char* other : obj_other_shapes)
        if (what == other)
          return r.fail(line, quoted(what) +
                                  " statements are not taken: a solid is made of vertices ('v') "
                                  "and faces ('f') only");
    }
  }
  // Numbers that named vertices later in the file.
  for (const RawFace& face : solid.faces)
    for (std::size_t k = 0; k < face.corners.size(); ++k)
      if (face.corners[k] >= static_cast<int>(solid.vertices.size()))
        return r.fail(face.line, "vertex " + std::to_string(face.written[k]) +
                                     " does not exist: the file has " +
                                     plural(solid.vertices.size(), "vertex", "vertices"));
  return true;
}

bool is_off(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    const auto words = words_of(line);
    if (words.empty()) continue;
    bool four = false;
    std::vector<int> extra;
    return off_header(words[0], four, extra);
  }
  return false;
}

// The fit: centred on the middle of the bounding box, the largest coordinate
// then 1, in double from the file's floats and rounded once to float; and a
// half turn about x, so that the file's +Y (up in the modelling programs)
// is up on the screen, whose y runs downward. The turn keeps the winding.
void fit_box(std::vector<std::array<float, 3>>& vertices) {
  double low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = high[a] = vertices[0][static_cast<std::size_t>(a)];
    for (const auto& p : vertices) {
      low[a] = std::min(low[a], static_cast<double>(p[static_cast<std::size_t>(a)]));
      high[a] = std::max(high[a], static_cast<double>(p[static_cast<std::size_t>(a)]));
    }
  }
  double middle[3], largest = 0;
  for (int a = 0; a < 3; ++a) {
    middle[a] = (low[a] + high[a]) / 2;
    largest = std::max({largest, high[a] - middle[a], middle[a] - low[a]});
  }
  if (!(largest > 0)) return;  // one point: the faces' checks say what is wrong
  for (auto& p : vertices) {
    const double x = (p[0] - middle[0]) / largest;
    const double y = (p[1] - middle[1]) / largest;
    const double z = (p[2] - middle[2]) / largest;
    p = {static_cast<float>(x), -static_cast<float>(y), -static_cast<float>(z)};
  }
}

// The solid's size: the largest distance of a coordinate from the middle of
// the bounding box; and that middle.
double size_of(const std::vector<D3>& points, D3& middle) {
  D3 low = points[0], high = points[0];
  for (const D3& p : points) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  middle = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  return std::max({high.x - middle.x, high.y - middle.y, high.z - middle.z});
}

std::string vertex_name(const RawSolid& solid, int v) {
  return "vertex " + std::to_string(v + solid.first_number);
}

std::string edge_name(const RawSolid& solid, int a, int b) {
  return "the edge from vertex " + std::to_string(a + solid.first_number) + " to vertex " +
         std::to_string(b + solid.first_number);
}

// One face's own checks, on the points the program will hold.
bool check_face(const RawSolid& solid, const RawFace& face, const std::vector<D3>& points,
                double size, Reader& r) {
  const std::vector<int>& c = face.corners;
  const std::size_t n = c.size();
  std::vector<int> sorted = c;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t distinct =
      static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  if (distinct < 3)
    return r.fail(face.line, "a face needs three distinct corners or more; this one has " +
                                 std::to_string(distinct));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (c[i] == c[j])
        return r.fail(face.line, vertex_name(solid, c[i]) + " is a corner of this face twice");
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (length(points[static_cast<std::size_t>(c[i])] - points[static_cast<std::size_t>(c[j])]) <=
          point_tolerance * size)
        return r.fail(face.line, vertex_name(solid, c[i]) + " and " + vertex_name(solid, c[j]) +
                                     ", corners of this face, are at the same point");
  // Newell's normal: twice the area, across the face's plane.
  D3 normal{0, 0, 0};
  D3 centre{0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const D3 p = points[static_cast<std::size_t>(c[i])];
    const D3 q = points[static_cast<std::size_t>(c[(i + 1) % n])];
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
    centre = {centre.x + p.x / static_cast<double>(n), centre.y + p.y / static_cast<double>(n),
              centre.z + p.z / static_cast<double>(n)};
  }
  const double twice_area = length(normal);
  if (twice_area <= 1e-8 * size * size) return r.fail(face.line, "the face has no area");
  const D3 unit{normal.x / twice_area, normal.y / twice_area, normal.z / twice_area};
  double off = 0;
  for (std::size_t i = 0; i < n; ++i)
    off = std::max(off, std::abs(dot(points[static_cast<std::size_t>(c[i])] - centre, unit)));
  if (off > flat_tolerance * size) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the face is not flat: a corner lies %.3g off its plane, more than the "
                  "1/10000 of the solid's size (%.3g) allowed",
                  off, size);
    return r.fail(face.line, text);
  }
  // Convex: every corner turns the same way (or goes straight on), and the
  // turns make one round, not two (a star).
  double turning = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const D3 a = points[static_cast<std::size_t>(c[i])];
    const D3 b = points[static_cast<std::size_t>(c[(i + 1) % n])];
    const D3 d = points[static_cast<std::size_t>(c[(i + 2) % n])];
    const D3 u = b - a, v = d - b;
    const double sine = dot(cross(u, v), unit) / (length(u) * length(v));
    const double cosine = dot(u, v) / (length(u) * length(v));
    if (sine < -line_tolerance)
      return r.fail(face.line, "the face is not convex (at " + vertex_name(solid, c[(i + 1) % n]) +
                                   "): split it into convex faces");
    turning += std::atan2(sine, cosine);
  }
  if (turning > 3 * pi)
    return r.fail(face.line,
                  "the face is not convex: its edges go round twice (a star); split it into "
                  "convex faces");
  // The back-face test takes the normal from the first three corners.
  {
    const D3 a = points[static_cast<std::size_t>(c[0])];
    const D3 b = points[static_cast<std::size_t>(c[1])];
    const D3 d = points[static_cast<std::size_t>(c[2])];
    const double from_line = length(cross(b - a, d - a)) / length(d - a);
    if (from_line <= line_tolerance * size)
      return r.fail(face.line, "the face's first three corners (" + vertex_name(solid, c[0]) +
                                   ", " + std::to_string(c[1] + solid.first_number) + " and " +
                                   std::to_string(c[2] + solid.first_number) +
                                   ") lie on a line, and the back-face test reads those three: "
                                   "start the face at another corner");
  }
  return true;
}

bool check_solid(const std::string& path, RawSolid& solid, Reader& r,
                 std::vector<std::string>& notes, bool& convex) {
  std::vector<D3> points;
  for (const auto& p : solid.vertices)
    points.push_back({p[0], p[1], p[2]});
  D3 middle{};
  const double size = size_of(points, middle);
  for (const RawFace& face : solid.faces)
    if (!check_face(solid, face, points, size, r)) return false;
  // Each edge, as it runs in a face, belongs to one face only, and the same
  // edge runs back in another.
  std::map<std::pair<int, int>, std::size_t> edges;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const RawFace& face = solid.faces[f];
    for (std::size_t i = 0; i < face.corners.size(); ++i) {
      const int a = face.corners[i], b = face.corners[(i + 1) % face.corners.size()];
      auto [it, added] = edges.emplace(std::make_pair(a, b), f);
      if (!added)
        return r.fail(face.line, edge_name(solid, a, b) +
                                     " runs the same way in this face and "
                                     "in the face of line " +
                                     std::to_string(solid.faces[it->second].line) +
                                     ": one of them is wound the other way round, or more than "
                                     "two faces meet at the edge");
    }
  }
  for (const RawFace& face : solid.faces)
    for (std::size_t i = 0; i < face.corners.size(); ++i) {
      const int a = face.corners[i], b = face.corners[(i + 1) % face.corners.size()];
      if (!edges.count({b, a}))
        return r.fail(face.line, edge_name(solid, a, b) +
                                     " belongs to this face only: the solid is open there (an "
                                     "edge joins two faces, which run it opposite ways)");
    }
  std::vector<bool> used(solid.vertices.size(), false);
  for (const RawFace& face : solid.faces)
    for (int v : face.corners)
      used[static_cast<std::size_t>(v)] = true;
  for (std::size_t v = 0; v < used.size(); ++v)
    if (!used[v])
      return r.fail(solid.vertex_lines[v],
                    vertex_name(solid, static_cast<int>(v)) + " is a corner of no face");
  // The volume, from fans of triangles about each face's first corner, about
  // the middle: positive when the faces run counter-clockwise seen from outside.
  double volume = 0;
  for (const RawFace& face : solid.faces) {
    const D3 a = points[static_cast<std::size_t>(face.corners[0])] - middle;
    for (std::size_t i = 1; i + 1 < face.corners.size(); ++i) {
      const D3 b = points[static_cast<std::size_t>(face.corners[i])] - middle;
      const D3 d = points[static_cast<std::size_t>(face.corners[i + 1])] - middle;
      volume += dot(a, cross(b, d)) / 6;
    }
  }
  if (std::abs(volume) <= 1e-9 * size * size * size)
    return r.fail_file("the faces enclose no volume");
  // Three faces can close only when one of them is bent (yet flat within the
  // tolerance, which grows with the solid): no solid of flat faces.
  if (solid.faces.size() < 4)
    return r.fail_file("only " + plural(solid.faces.size(), "face", "faces") +
                       ": a solid needs four faces or more, so one of these is not flat");
  if (volume < 0) {
    for (RawFace& face : solid.faces)
      std::reverse(face.corners.begin() + 1, face.corners.end());
    notes.push_back(path +
                    ": the solid is inside out (its faces run clockwise seen from outside): "
                    "each face is taken in reverse order from the same first corner");
  }
  // Convex when no vertex lies outside the plane of any face.
  for (const RawFace& face : solid.faces) {
    const D3 a = points[static_cast<std::size_t>(face.corners[0])];
    const D3 b = points[static_cast<std::size_t>(face.corners[1])];
    const D3 d = points[static_cast<std::size_t>(face.corners[2])];
    D3 normal = cross(b - a, d - a);
    const double l = length(normal);
    normal = {normal.x / l, normal.y / l, normal.z / l};
    for (const D3& p : points)
      if (dot(p - a, normal) > flat_tolerance * size) {
        notes.push_back(path +
                        ": the solid is not convex: the back-face test alone, the program's "
                        "method, can show faces that should be hidden behind others");
        convex = false;
        return true;
      }
  }
  return true;
}

// SHA-256 (FIPS 180-4).
struct Sha256 {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  void block(const uint8_t* p) {
    static constexpr uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
             static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
};

std::string shortest_float(float value) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ObjectModel LoadedModel::record() {
  faces_.resize(face_colour.size());
  for (std::size_t j = 0; j < faces_.size(); ++j)
    faces_[j] =
        Face{face_start[j + 1] - face_start[j], corners.data() + face_start[j], face_colour[j]};
  return ObjectModel{static_cast<int32_t>(vertices.size()),
                     vertices.data(),
                     face_count(),
                     faces_.data(),
                     static_cast<uint8_t>(closed),
                     static_cast<uint8_t>(convex)};
}

bool parse_solid(std::string_view bytes, const std::string& path, SolidFit fit, LoadedModel& model,
                 std::vector<std::string>& notes, std::string& error) {
  Reader r(path);
  notes.clear();
  const std::vector<std::string_view> lines = lines_of(bytes);
  RawSolid solid;
  const bool read = is_off(lines) ? read_off(lines, r, solid) : read_obj(lines, r, solid);
  if (read && solid.faces.empty())
    r.fail_file("no faces: a solid needs four faces or more, each a line of its own");
  if (!read || solid.faces.empty()) {
    error = r.error;
    return false;
  }
  // Every face has three corners or more, each a vertex: there are vertices.
  if (fit == SolidFit::box) fit_box(solid.vertices);
  bool convex = true;
  if (!check_solid(path, solid, r, notes, convex)) {
    error = r.error;
    notes.clear();
    return false;
  }
  model = LoadedModel{};
  model.convex = convex;
  model.vertices.reserve(solid.vertices.size());
  for (const auto& v : solid.vertices)
    model.vertices.push_back(Vec3{v[0], v[1], v[2]});
  model.face_start.push_back(0);
  std::size_t turn = 0;
  for (const RawFace& raw : solid.faces) {
    for (int corner : raw.corners)
      model.corners.push_back(corner);
    model.face_start.push_back(static_cast<int32_t>(model.corners.size()));
    model.face_colour.push_back(static_cast<int8_t>(
        raw.colour >= 0 ? raw.colour : colour_turns[turn++ % std::size(colour_turns)]));
  }
  return true;
}

bool read_solid_file(const std::string& path, SolidFit fit, SolidFile& solid, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::string bytes(max_solid_file_bytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > max_solid_file_bytes) {
    error = path + ": over 1 MB: a solid's file is 1 MB at most";
    return false;
  }
  solid.path = path;
  solid.name = file_name(path);
  solid.digest = sha256_hex(bytes);
  return parse_solid(bytes, path, fit, solid.model, solid.notes, error);
}

const std::vector<std::string>& builtin_solid_names() {
  static const std::vector<std::string> names = {"cube", "octahedron", "bipyramid", "prism"};
  return names;
}

bool builtin_solid_obj(std::string_view name, std::string& text) {
  const auto& names = builtin_solid_names();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return false;
  const int index = static_cast<int>(found - names.begin());
  const ObjectModel& model = object_model(index);
  text = "# solids --print-solid " + std::string(name) + ": object " + std::to_string(index) +
         " of the program, " + std::to_string(model.vertex_count) + " vertices and " +
         std::to_string(model.face_count) +
         " faces.\n"
         "# v X Y Z: a vertex (x right, y down the screen, z away from the viewer).\n"
         "# f A B C ...: a face, its corners by vertex number from 1, counter-clockwise seen\n"
         "# from outside; the back-face test reads the first three.\n"
         "# usemtl COLOUR: the colour of the faces after it.\n"
         "# Load it as it is with --solid FILE --solid-fit none.\n";
  for (int i = 0; i < model.vertex_count; ++i) {
    const Vec3& v = model.vertices[i];
    text +=
        "v " + shortest_float(v.x) + " " + shortest_float(v.y) + " " + shortest_float(v.z) + "\n";
  }
  int colour = -1;
  for (int j = 0; j < model.face_count; ++j) {
    const Face& face = model.faces[j];
    if (face.colour != colour) {
      colour = face.colour;
      text += std::string("usemtl ") + colour_names[colour & 15] + "\n";
    }
    text += "f";
    for (int k = 0; k < face.corner_count; ++k) {
      text += ' ';
      text += std::to_string(face.corner[k] + 1);
    }
    text += "\n";
  }
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64)
    sha.block(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
  uint8_t last[128] = {};
  const std::size_t rest = bytes.size() - whole;
  std::memcpy(last, bytes.data() + whole, rest);
  last[rest] = 0x80;
  const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i)
    last[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < blocks; ++b)
    sha.block(last + 64 * b);
  char hex[65];
  for (int i = 0; i < 8; ++i)
    std::snprintf(hex + 8 * i, 9, "%08x", sha.h[i]);
  return std::string(hex, 64);
}

namespace {
constexpr std::string_view note_start = "--solid ";
constexpr std::string_view note_digest = " sha256 ";
constexpr std::string_view saved_header = "# solids --save-keys:";
}  // namespace

std::string solid_key_note(const SolidFile& solid) {
  return std::string(note_start) + solid.name + std::string(note_digest) + solid.digest;
}

bool saved_solid_digests(std::string_view script, std::vector<std::string>& digests,
                         std::vector<std::string>& names) {
  digests.clear();
  names.clear();
  const std::vector<std::string_view> lines = lines_of(script);
  if (lines.empty() || lines[0].substr(0, saved_header.size()) != saved_header) return false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.substr(0, 2) != "# ") break;  // the notes come right after the first line
    line.remove_prefix(2);
    const std::size_t digest_at = line.rfind(note_digest);
    if (line.substr(0, note_start.size()) != note_start || digest_at == std::string_view::npos)
      continue;
    names.emplace_back(line.substr(note_start.size(), digest_at - note_start.size()));
    digests.emplace_back(line.substr(digest_at + note_digest.size()));
  }
  return true;
}

std::string replay_mismatch(std::string_view script, const std::string& keys_option,
                            const std::vector<SolidFile>& solids) {
  std::vector<std::string> digests, names;
  if (!saved_solid_digests(script, digests, names)) return {};
  bool same = digests.size() == solids.size();
  for (std::size_t i = 0; same && i < solids.size(); ++i)
    same = digests[i] == solids[i].digest;
  if (same) return {};
  auto listed = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& name : list)
      out += (out.empty() ? "" : ", ") + name;
    return out;
  };
  std::vector<std::string> ours;
  for (const SolidFile& solid : solids)
    ours.push_back(solid.name);
  const std::string saved =
      names.empty() ? "with no solid loaded" : "with --solid " + listed(names);
  const std::string now = ours.empty()    ? "loads none"
                          : ours == names ? "loads " + listed(ours) + " with other contents"
                                          : "loads " + listed(ours);
  return "--keys " + keys_option + " was saved " + saved + "; this run " + now +
         ", so the replay will not match";
}
