// Writing one trace line. Reads the scene and the driver state; changes
// nothing but the scratch vectors of the visibility test, which no caller
// keeps across a frame.
#include "launcher/trace.h"

#include <cmath>

#include "program/driver.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "program/scene/visibility.h"

namespace {

// %.9g of the float widened to double reads back as the same float. JSON has
// no non-finite numbers; such values are written as the tokens that common
// readers (Python's json among them) accept.
void put_float(std::FILE* out, float value) {
  if (std::isnan(value)) {
    std::fputs("NaN", out);
  } else if (std::isinf(value)) {
    std::fputs(value > 0 ? "Infinity" : "-Infinity", out);
  } else {
    std::fprintf(out, "%.9g", static_cast<double>(value));
  }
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

void put_points(std::FILE* out, const char* name, const ScreenPoint* points) {
  std::fprintf(out, ",\"%s\":[", name);
  for (int i = 0; i < max_vertices; ++i) {
    std::fprintf(out, "%s[%d,%d]", i ? "," : "", points[i].x, points[i].y);
  }
  std::fputc(']', out);
}

}  // namespace

void trace_frame(std::FILE* out, int64_t frame) {
  std::fprintf(out,
               "{\"frame\":%lld,\"command\":%d,\"banner_x\":%d,\"banner_dx\":%d,\"page\":%d,"
               "\"object_index\":%d,\"rot_speed\":",
               static_cast<long long>(frame), command, banner_x, banner_dx, page, object_index);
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
  std::fputs(",\"vertices\":[", out);
  for (int i = 0; i < vertex_count; ++i) {
    if (i) std::fputc(',', out);
    put_vec(out, *vertex_table[i]);
  }
  std::fputs("],\"visible\":[", out);
  for (int j = 0; j < face_count; ++j) {
    std::fprintf(out, "%s%d", j ? "," : "", face_visible(face_list[j]));
  }
  std::fputc(']', out);
  put_points(out, "screen_now", screen_now);
  put_points(out, "screen_prev", screen_prev);
  put_points(out, "screen_old", screen_old);
  std::fputs("}\n", out);
}
