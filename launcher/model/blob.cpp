// A loaded model as one block of bytes; see blob.h.
#include "launcher/model/blob.h"

#include <cstring>

namespace {

constexpr char magic[4] = {'S', 'L', 'D', '2'};

template <typename T>
void put(std::string& out, const T* values, std::size_t n) {
  out.append(reinterpret_cast<const char*>(values), n * sizeof(T));
}

}  // namespace

// The header is five int32 after the four-byte mark. One triangle (V 3, F 1, C 3) makes 4 + 20 +
// 36 + 8 + 12 + 1 = 81 bytes, the sum model_view works out again.
std::string model_blob(const LoadedModel& model) {
  std::string out(magic, sizeof magic);
  const int32_t head[5] = {static_cast<int32_t>(model.vertices.size()), model.face_count(),
                           static_cast<int32_t>(model.corners.size()), model.closed ? 1 : 0,
                           model.convex ? 1 : 0};
  put(out, head, 5);
  put(out, model.vertices.data(), model.vertices.size());
  put(out, model.face_start.data(), model.face_start.size());
  put(out, model.corners.data(), model.corners.size());
  // Single bytes go last, so the four-byte arrays before them stay at offsets that are multiples
  // of four.
  put(out, model.face_colour.data(), model.face_colour.size());
  return out;
}

bool model_view(std::string& bytes, std::unique_ptr<Face[]>& faces, ObjectModel& record) {
  if (bytes.size() < sizeof magic + 20 || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
    return false;
  int32_t head[5];
  std::memcpy(head, bytes.data() + sizeof magic, sizeof head);
  const int32_t v = head[0], f = head[1], c = head[2];
  // The two flags are joined by | so that one mask finds a bit other than the lowest in either.
  if (v < 1 || f < 1 || c < 3 || (head[3] | head[4]) & ~1) return false;
  // The counts must be those of the bytes that follow, before anything is read.
  const uint64_t need = sizeof magic + sizeof head + uint64_t{sizeof(Vec3)} * uint64_t(v) +
                        4 * (uint64_t(f) + 1) + 4 * uint64_t(c) + uint64_t(f);
  if (need != bytes.size()) return false;
  char* at = bytes.data() + sizeof magic + sizeof head;
  auto* vertices = reinterpret_cast<Vec3*>(at);
  const auto* starts = reinterpret_cast<const int32_t*>(at + sizeof(Vec3) * std::size_t(v));
  const int32_t* corners = starts + f + 1;
  const auto* colours = reinterpret_cast<const int8_t*>(corners + c);
  // With these two ends fixed and every step below at least 3, the starts climb from 0 to c, so
  // each face's corners lie inside the block.
  if (starts[0] != 0 || starts[f] != c) return false;
  for (int32_t j = 0; j < f; ++j)
    if (int64_t{starts[j + 1]} - starts[j] < 3 || colours[j] < 0 || colours[j] > 15) return false;
  for (int32_t k = 0; k < c; ++k)
    if (corners[k] < 0 || corners[k] >= v) return false;
  // The record borrows this array through faces.get(), so resetting faces later leaves the record
  // dangling.
  faces.reset(new Face[static_cast<std::size_t>(f)]);
  for (int32_t j = 0; j < f; ++j)
    faces[static_cast<std::size_t>(j)] =
        Face{starts[j + 1] - starts[j], corners + starts[j], colours[j]};
  record = ObjectModel{
      v, vertices, f, faces.get(), static_cast<uint8_t>(head[3]), static_cast<uint8_t>(head[4])};
  return true;
}
