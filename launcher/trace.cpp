// Writing one trace line. Reads the scene and the driver state; changes
// nothing but the scratch vectors of the visibility test, which no caller
// keeps across a frame.
#include "launcher/trace.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "program/driver.h"
#include "program/render/depth.h"
#include "program/render/erase.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "program/scene/visibility.h"

namespace {

// %.9g of the float widened to double reads back as the same float. JSON has
// no non-finite numbers; such values are written as the tokens that common
// readers (Python's json among them) accept.
int format_float(char* out, std::size_t size, float value) {
  // Left to %.9g these values would come out as nan or inf in lower case, at times with a sign
  // before nan, which JSON readers do not take.
  if (std::isnan(value)) return std::snprintf(out, size, "NaN");
  if (std::isinf(value)) return std::snprintf(out, size, value > 0 ? "Infinity" : "-Infinity");
  // Nine significant digits tell any two floats apart: 0.1f is written 0.100000001. The longest
  // result has 15 characters, as in -1.17549435e-38, so a buffer needs 16 with the closing zero.
  return std::snprintf(out, size, "%.9g", static_cast<double>(value));
}

void put_float(std::FILE* out, float value) {
  char text[32];
  format_float(text, sizeof text, value);
  std::fputs(text, out);
}

void put_vec(std::FILE* out, const Vec3& v) {
  std::fputc('[', out);
  put_float(out, v.x);
  std::fputc(',', out);
  put_float(out, v.y);
  std::fputc(',', out);
  put_float(out, v.z);
  std::fputc(']', out);
}

// As many points as the largest solid has: the built-in ones' 14, or more
// when a loaded solid has more vertices; at most trace_most_items.
int traced_points() {
  // The screen lists keep this length whichever object is on show, so entries past that object's
  // own vertex_count are not points of its vertices.
  return std::min<int32_t>(scene_most_vertices(), trace_most_items);
}

void put_points(std::FILE* out, const char* name, const ScreenPoint* points, int count) {
  // The comma comes first, so a field must already stand before this one in the line. A count of 0
  // still gives a valid empty list.
  std::fprintf(out, ",\"%s\":[", name);
  for (int i = 0; i < count; ++i) {
    std::fprintf(out, "%s[%d,%d]", i ? "," : "", points[i].x, points[i].y);
  }
  std::fputc(']', out);
}

// A JSON string.
void put_string(std::FILE* out, const std::string& text) {
  std::fputc('"', out);
  for (char c : text) {
    // Where char is signed, bytes of 0x80 and up are negative and would pass the test against
    // 0x20. Taken as unsigned they go out unchanged, so a UTF-8 name stays UTF-8.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
    } else if (u < 0x20) {
      std::fprintf(out, "\\u%04x", u);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}

}  // namespace

const char* hidden_method_in_force() {
  return depth_order_in_force() ? "depth" : "back-face";
}

void trace_frame(std::FILE* out, int64_t frame, const std::vector<std::string>& object_names,
                 bool hidden_fields) {
  std::fprintf(out,
               "{\"frame\":%lld,\"command\":%d,\"banner_x\":%d,\"banner_dx\":%d,\"page\":%d,"
               "\"object_index\":%d,",
               static_cast<long long>(frame), command, banner_x, banner_dx, page, object_index);
  // The field before this ends with its comma, so the name can be left out and the line stays
  // valid. An empty list of names fails the test at index 0.
  if (object_index >= 0 && static_cast<std::size_t>(object_index) < object_names.size()) {
    std::fputs("\"object\":", out);
    put_string(out, object_names[static_cast<std::size_t>(object_index)]);
    std::fputc(',', out);
  }
  std::fputs("\"rot_speed\":", out);
  put_float(out, rot_speed);
  std::fputs(",\"rot_cos\":", out);
  put_float(out, rot_cos);
  std::fputs(",\"rot_sin\":", out);
  put_float(out, rot_sin);
  std::fputs(",\"size_factor\":", out);
  put_float(out, size_factor);
  std::fputs(",\"eye\":", out);
  put_vec(out, eye);
  std::fprintf(out, ",\"wire_mode\":%d,\"net_mode\":%d,\"vertex_count\":%d,\"face_count\":%d",
               wire_mode, net_mode, vertex_count, face_count);
  // A large model's line stops its lists at trace_most_items and says so.
  const int32_t vertices = std::min<int32_t>(vertex_count, trace_most_items);
  const int32_t faces = std::min<int32_t>(face_count, trace_most_items);
  // The test takes the largest solid's vertices, not this object's, because the screen lists are
  // sized by it. With a solid of 5000 vertices loaded and a cube on show, the cube's 8 vertices
  // are all listed but the screen lists stop at 1000, so the line must say so.
  if (scene_most_vertices() > trace_most_items || face_count > trace_most_items)
    std::fprintf(out, ",\"lists_cut_at\":%d", trace_most_items);
  std::fputs(",\"vertices\":[", out);
  for (int i = 0; i < vertices; ++i) {
    if (i) std::fputc(',', out);
    put_vec(out, *vertex_table[i]);
  }
  std::fputs("],\"visible\":[", out);
  for (int j = 0; j < faces; ++j) {
    std::fprintf(out, "%s%d", j ? "," : "", face_visible(face_list[j]));
  }
  std::fputc(']', out);
  const int points = traced_points();
  put_points(out, "screen_now", screen_now, points);
  put_points(out, "screen_prev", screen_prev, points);
  put_points(out, "screen_old", screen_old, points);
  if (hidden_fields) {
    std::fprintf(out, ",\"hidden\":\"%s\"", hidden_method_in_force());
    if (depth_order_in_force()) {
      const int32_t drawn = depth_drawn_count();
      // The digest is a string because many JSON readers keep numbers as doubles, which cannot
      // hold all 64-bit values; the zero padding keeps it at 16 digits.
      std::fprintf(out, ",\"drawn\":%d,\"order\":\"%016llx\"", drawn,
                   static_cast<unsigned long long>(depth_order_digest()));
      if (drawn <= trace_order_faces) {
        const int32_t* order = depth_drawn_order();
        const uint8_t* back = depth_back_sides();
        std::fputs(",\"faces\":[", out);
        // The back flags are looked up by face number, not by place in the order. Subtracting from
        // -1 keeps face 0 distinct: its back side is -1, where a plain minus would give 0 again;
        // face 5 gives -6.
        for (int32_t k = 0; k < drawn; ++k)
          std::fprintf(out, "%s%d", k ? "," : "", back[order[k]] ? -1 - order[k] : order[k]);
        std::fputc(']', out);
      }
    }
  }
  std::fputs("}\n", out);
}

namespace {

void add_box(Overlay& overlay, const ScreenPoint* points, OverlayInk ink) {
  EraseBox box = erase_box(points);
  overlay.boxes[overlay.box_count++] = OverlayBox{box.left, box.top, box.right, box.bottom, ink};
}

OverlayText& add_text(Overlay& overlay, int line, int column, OverlayInk ink) {
  // Takes the next free slot and hands it back with empty text for the caller to fill. The number
  // of calls after a clear must stay within max_texts, which trace_overlay checks at compile time.
  OverlayText& text = overlay.texts[overlay.text_count++];
  text.at = OverlayPoint{4, 4};
  text.line = static_cast<int8_t>(line);
  text.column = static_cast<int8_t>(column);
  text.ink = ink;
  text.text[0] = '\0';
  return text;
}

// "name value" with the float as the trace writes it.
void float_line(Overlay& overlay, int line, const char* name, float value) {
  char number[32];
  format_float(number, sizeof number, value);
  OverlayText& text = add_text(overlay, line, 0, OverlayInk::white);
  std::snprintf(text.text, sizeof text.text, "%s %s", name, number);
}

}  // namespace

void trace_overlay(Overlay& overlay) {
  overlay.clear();
  add_box(overlay, screen_old, OverlayInk::cyan);
  add_box(overlay, screen_now, OverlayInk::orange);
  // Room for the largest model, taken once: the first filling after a model
  // loads, never again for it (a smaller object keeps the room).
  overlay.polygons.reserve(static_cast<std::size_t>(scene_most_faces()));
  overlay.marks.reserve(static_cast<std::size_t>(scene_most_vertices()));
  // The corners of all faces share one array, so their sum is needed before it is sized: six faces
  // of four corners take 24 entries.
  int64_t corners = 0;
  for (int j = 0; j < face_count; ++j)
    corners += face_list[j].corner_count;
  overlay.polygons.resize(static_cast<std::size_t>(face_count));
  overlay.marks.resize(static_cast<std::size_t>(vertex_count));
  overlay.corners.resize(static_cast<std::size_t>(corners));
  const bool face_numbers = face_count <= overlay_most_numbers;
  const bool vertex_numbers = vertex_count <= overlay_most_numbers;
  int32_t used = 0;
  for (int j = 0; j < face_count; ++j) {
    const Face& face = face_list[j];
    OverlayPolygon& polygon = overlay.polygons[static_cast<std::size_t>(j)];
    // The polygon records where its corners start before the loop below moves used on: with four
    // corners a face, the starts are 0, 4, 8. The empty label clears a number left from an earlier
    // frame. The colour is the back-face test's answer even under depth order.
    polygon = OverlayPolygon{
        used, face.corner_count, face_visible(face) ? OverlayInk::green : OverlayInk::red, {}};
    for (int k = 0; k < face.corner_count; ++k) {
      const ScreenPoint& p = screen_now[face.corner[k]];
      overlay.corners[static_cast<std::size_t>(used++)] = OverlayPoint{p.x, p.y};
    }
    if (face_numbers)
      std::snprintf(polygon.label, sizeof polygon.label, "%hu", static_cast<unsigned short>(j));
  }
  for (int i = 0; i < vertex_count; ++i) {
    OverlayMark& mark = overlay.marks[static_cast<std::size_t>(i)];
    mark = OverlayMark{OverlayPoint{screen_now[i].x, screen_now[i].y}, OverlayInk::yellow, {}};
    if (vertex_numbers)
      std::snprintf(mark.label, sizeof mark.label, "%hu", static_cast<unsigned short>(i));
  }
  OverlayText& command_line = add_text(overlay, 0, 0, OverlayInk::white);
  const int c = static_cast<unsigned char>(command);
  // Only printable characters above the space are shown in quotes: 79 gives "command 79 'O'", 13
  // gives "command 13". The shorter format leaves the last argument unused, which printf allows.
  std::snprintf(command_line.text, sizeof command_line.text,
                c > 32 && c < 127 ? "command %d '%c'" : "command %d", command, c);
  float_line(overlay, 1, "rot_speed", rot_speed);
  float_line(overlay, 2, "size_factor", size_factor);
  char x[17], y[17], z[17];  // %.9g of a double: at most 16 characters
  format_float(x, sizeof x, eye.x);
  format_float(y, sizeof y, eye.y);
  format_float(z, sizeof z, eye.z);
  OverlayText& eye_line = add_text(overlay, 3, 0, OverlayInk::white);
  std::snprintf(eye_line.text, sizeof eye_line.text, "eye %s %s %s", x, y, z);
  // What the inks mean, each word in its own.
  struct Legend {
    int line, column;
    OverlayInk ink;
    const char* text;
  };
  // Each column is the end of the word before it plus one space: "kept" fills 0 to 3, so "culled"
  // starts at 5 and "vertices" at 12. Changing a word moves those after it.
  constexpr Legend legend[] = {{4, 0, OverlayInk::green, "kept"},
                               {4, 5, OverlayInk::red, "culled"},
                               {4, 12, OverlayInk::yellow, "vertices"},
                               {5, 0, OverlayInk::cyan, "erased"},
                               {5, 7, OverlayInk::orange, "this frame"}};
  // The 5 stands for the texts outside the legend: command, rot_speed, size_factor, eye and the
  // hidden line. Another add_text call here must raise it.
  static_assert(5 + std::size(legend) <= Overlay::max_texts);
  for (const Legend& l : legend) {
    OverlayText& text = add_text(overlay, l.line, l.column, l.ink);
    std::snprintf(text.text, sizeof text.text, "%s", l.text);
  }
  // How hidden faces go for the object on show (--hidden).
  OverlayText& hidden_line = add_text(overlay, 6, 0, OverlayInk::white);
  std::snprintf(hidden_line.text, sizeof hidden_line.text, "hidden %s",
                depth_order_in_force() ? "depth order" : "back-face test");
}
