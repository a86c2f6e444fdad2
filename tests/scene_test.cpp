// The scene: the built-in solids and the current object that references them.
#include <gtest/gtest.h>

#include "program/scene/model.h"
#include "tests/support.h"

namespace {

// Checks how load_object fills the program-wide tables from a model: vertex_table gets pointers
// into the model, while face_list gets copies of its faces. The tests write into the models
// themselves, which outlive a single test, so each one starts from reset_all_state().
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
};

TEST_F(SceneTest, LoadingTheCubeReferencesItsVerticesAndCopiesItsFaces) {
  EXPECT_EQ(vertex_count, 0);
  EXPECT_EQ(face_count, 0);
  load_object(cube_model);
  EXPECT_EQ(vertex_count, 8);
  EXPECT_EQ(face_count, 6);
  EXPECT_EQ(face_list[0].corner_count, 4);
  EXPECT_EQ(face_list[0].corner[0], 0);
  EXPECT_EQ(face_list[0].corner[3], 3);
  EXPECT_EQ(face_list[0].colour, 14);
  // Compares addresses, so a table of copied vertices would fail here even with equal coordinates.
  EXPECT_EQ(vertex_table[7], &cube_model.vertices[7]);
  EXPECT_EQ(vertex_table[7]->x, -0.5f);
  EXPECT_EQ(vertex_table[7]->y, 0.5f);
  EXPECT_EQ(vertex_table[7]->z, -0.5f);
  // Faces are copies: changing the model's face afterwards leaves the list alone.
  cube_model.faces[0].colour = 1;
  EXPECT_EQ(face_list[0].colour, 14);
}

TEST_F(SceneTest, ChangesThroughTheTableStayWithTheModel) {
  load_object(bipyramid_model);
  vertex_table[3]->x = 7.25f;
  EXPECT_EQ(bipyramid_model.vertices[3].x, 7.25f);
  load_object(cube_model);
  // Loading the cube in between makes this a real change back to the bipyramid, and 7.25 must
  // survive both loads.
  load_object(bipyramid_model);
  EXPECT_EQ(vertex_table[3]->x, 7.25f) << "a load never restores a model";
  EXPECT_EQ(octahedron_model.vertices[2].x, 1.0f) << "a solid never current keeps its values";
}

TEST_F(SceneTest, ASmallerObjectLeavesTheEntriesBeyondItsCounts) {
  load_object(prism_model);
  load_object(octahedron_model);
  EXPECT_EQ(vertex_count, 6);
  EXPECT_EQ(face_count, 8);
  // The prism filled 18 faces and 14 vertices; the octahedron overwrites the first 8 and 6, so
  // faces 8 to 17 and vertices 6 to 13 are still the prism's.
  for (int j = 8; j < 18; ++j) {
    EXPECT_EQ(face_list[j].colour, prism_model.faces[j].colour) << j;
    EXPECT_EQ(face_list[j].corner[0], prism_model.faces[j].corner[0]) << j;
  }
  for (int i = 6; i < 14; ++i)
    EXPECT_EQ(vertex_table[i], &prism_model.vertices[i]) << i;
}

TEST_F(SceneTest, ModelsKeepTheirListedShapes) {
  struct Want {
    const ObjectModel& model;
    int vertices, faces, triangles;
  } want[] = {
      {cube_model, 8, 6, 0},
      {octahedron_model, 6, 8, 8},
      {bipyramid_model, 8, 12, 12},
      {prism_model, 14, 18, 12},
  };
  for (const Want& w : want) {
    EXPECT_EQ(w.model.vertex_count, w.vertices);
    EXPECT_EQ(w.model.face_count, w.faces);
    int triangles = 0;
    for (int j = 0; j < w.model.face_count; ++j) {
      const Face& f = w.model.faces[j];
      triangles += f.corner_count == 3;
      if (f.corner_count == 3) {
        // A repeated corner would flatten the triangle to a line.
        EXPECT_TRUE(f.corner[0] != f.corner[1] && f.corner[1] != f.corner[2] &&
                    f.corner[2] != f.corner[0]);
      }
      // Corners index the model's vertices, so with the octahedron's 6 the highest allowed is 5.
      for (int k = 0; k < f.corner_count; ++k)
        EXPECT_LT(f.corner[k], w.model.vertex_count);
      EXPECT_GE(f.colour, 0);
      EXPECT_LE(f.colour, 15);
    }
    EXPECT_EQ(triangles, w.triangles);
  }
  // 0.866 is the float nearest to it, not sqrt(3) / 2.
  EXPECT_EQ(prism_model.vertices[1].y, -0.866f);
  EXPECT_EQ(bipyramid_model.vertices[4].y, 0.866f);
  // Equal addresses mean object_model returns the model itself, not a copy.
  EXPECT_EQ(&object_model(0), &cube_model);
  EXPECT_EQ(&object_model(3), &prism_model);
}

}  // namespace
