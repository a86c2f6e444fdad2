// A loaded model as one block of bytes; see blob.h.
#include "launcher/model/blob.h"

#include <cstring>

namespace {

constexpr char magic[4] = {'S', 'L', 'D', '2'};

template <typename T>
void put(std::string& out, const T* values, std::size_t n) {
  out.append(reinterpret_cast<const char*>(values), n * sizeof(T));
}

struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;
  template <typename T>
  bool take(T* values, std::size_t n) {
    if (n > (bytes.size() - at) / sizeof(T)) return false;
    std::memcpy(values, bytes.data() + at, n * sizeof(T));
    at += n * sizeof(T);
    return true;
  }
};

}  // namespace

std::string model_blob(const LoadedModel& model) {
  std::string out(magic, sizeof magic);
  const int32_t head[5] = {static_cast<int32_t>(model.vertices.size()), model.face_count(),
                           static_cast<int32_t>(model.corners.size()), model.closed ? 1 : 0,
                           model.convex ? 1 : 0};
  put(out, head, 5);
  put(out, model.vertices.data(), model.vertices.size());
  put(out, model.face_start.data(), model.face_start.size());
  put(out, model.corners.data(), model.corners.size());
  put(out, model.face_colour.data(), model.face_colour.size());
  return out;
}

bool model_from_blob(std::string_view bytes, LoadedModel& model) {
  if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
    return false;
  Cursor in{bytes, sizeof magic};
  int32_t head[5];
  if (!in.take(head, 5)) return false;
  const int32_t v = head[0], f = head[1], c = head[2];
  if (v < 1 || f < 1 || c < 3 || (head[3] | head[4]) & ~1) return false;
  // The counts must be those of the bytes that follow, before any room is taken.
  const uint64_t need = sizeof magic + sizeof head + uint64_t{sizeof(Vec3)} * uint64_t(v) +
                        4 * (uint64_t(f) + 1) + 4 * uint64_t(c) + uint64_t(f);
  if (need != bytes.size()) return false;
  LoadedModel m;
  m.vertices.resize(static_cast<std::size_t>(v));
  m.face_start.resize(static_cast<std::size_t>(f) + 1);
  m.corners.resize(static_cast<std::size_t>(c));
  m.face_colour.resize(static_cast<std::size_t>(f));
  if (!in.take(m.vertices.data(), m.vertices.size()) ||
      !in.take(m.face_start.data(), m.face_start.size()) ||
      !in.take(m.corners.data(), m.corners.size()) ||
      !in.take(m.face_colour.data(), m.face_colour.size()) || in.at != bytes.size())
    return false;
  if (m.face_start.front() != 0 || m.face_start.back() != c) return false;
  for (std::size_t j = 0; j + 1 < m.face_start.size(); ++j)
    if (int64_t{m.face_start[j + 1]} - m.face_start[j] < 3) return false;
  for (int32_t corner : m.corners)
    if (corner < 0 || corner >= v) return false;
  for (int8_t colour : m.face_colour)
    if (colour < 0 || colour > 15) return false;
  m.closed = head[3] != 0;
  m.convex = head[4] != 0;
  model = std::move(m);
  return true;
}
