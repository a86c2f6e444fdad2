// A loaded model as one block of bytes, as the page hands it between its
// wasms: it comes back bit for bit, and a block that is not whole and
// consistent is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "launcher/model/blob.h"

namespace {

// A square pyramid with a non-trivial float and colours, open at the base.
LoadedModel pyramid() {
  LoadedModel m;
  m.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0.866f, 0}};
  m.corners = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  m.face_start = {0, 3, 6, 9, 12};
  m.face_colour = {9, 10, 11, 12};
  m.closed = false;
  m.convex = false;
  return m;
}

TEST(ModelBlob, ComesBackBitForBit) {
  LoadedModel a = pyramid();
  std::string bytes = model_blob(a);
  std::unique_ptr<Face[]> faces;
  ObjectModel b{};
  ASSERT_TRUE(model_view(bytes, faces, b));
  ASSERT_EQ(b.vertex_count, 5);
  EXPECT_EQ(std::memcmp(b.vertices, a.vertices.data(), sizeof(Vec3) * a.vertices.size()), 0);
  ASSERT_EQ(b.face_count, 4);
  for (int j = 0; j < 4; ++j) {
    ASSERT_EQ(b.faces[j].corner_count, 3) << j;
    EXPECT_EQ(b.faces[j].colour, a.face_colour[static_cast<std::size_t>(j)]) << j;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(b.faces[j].corner[k], a.corners[static_cast<std::size_t>(3 * j + k)]) << j;
  }
  EXPECT_EQ(b.closed, 0);
  EXPECT_EQ(b.convex, 0);
}

TEST(ModelBlob, RefusesWhatIsNotAWholeConsistentModel) {
  const std::string good = model_blob(pyramid());
  // Offsets into the block: magic 4, head 5 int32, 5 vertices of 12 bytes,
  // 5 face starts, 12 corners, 4 colours.
  constexpr std::size_t head = 4, vertices = head + 20, starts = vertices + 60,
                        corners = starts + 20, colours = corners + 48;
  auto int_at = [](std::string& b, std::size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); }},
      {"another magic", [](std::string& b) { b[3] = '1'; }},
      {"one byte short", [](std::string& b) { b.pop_back(); }},
      {"one byte more", [](std::string& b) { b.push_back('\0'); }},
      {"a vertex count over what follows", [&](std::string& b) { int_at(b, head, 1 << 30); }},
      {"no faces", [&](std::string& b) { int_at(b, head + 4, 0); }},
      {"a closed flag of 2", [&](std::string& b) { int_at(b, head + 12, 2); }},
      {"a corner beyond the vertices", [&](std::string& b) { int_at(b, corners + 8, 5); }},
      {"a negative corner", [&](std::string& b) { int_at(b, corners, -1); }},
      {"a face of two corners", [&](std::string& b) { int_at(b, starts + 4, 2); }},
      {"face starts not from 0", [&](std::string& b) { int_at(b, starts, 1); }},
      {"a colour of 16", [](std::string& b) { b[colours + 1] = 16; }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.spoil(bytes);
    std::unique_ptr<Face[]> faces;
    ObjectModel record{};
    record.vertex_count = 77;
    EXPECT_FALSE(model_view(bytes, faces, record)) << c.what;
    EXPECT_EQ(record.vertex_count, 77) << c.what << ": the record changed";
    EXPECT_EQ(faces, nullptr) << c.what;
  }
}

}  // namespace
