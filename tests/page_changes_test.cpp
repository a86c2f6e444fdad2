// The changed rectangles of a page: exact rectangles for pages made to show
// each rule (one pixel, a box, bands joined or apart, the fifth band joined
// to its nearest), and on random pages the two promises every back-end
// relies on: each pixel that differs is inside a rectangle, and each
// rectangle's edges hold a change (nothing sent that need not be).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/page_changes.h"

namespace {

constexpr int width = 640, height = 350;

struct Dot {
  int x, y;
};

}  // namespace

// Rectangles in failures as x,y wxh.
void PrintTo(const PageRect& r, std::ostream* out) {
  *out << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

namespace {

// The pixels of `before` that differ from `after` and lie in no rectangle,
// and the rectangles whose first or last row or column holds no change.
std::string broken_promises(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                            const PageChanges& changes) {
  std::ostringstream said;
  auto differs = [&](int x, int y) { return before[y * width + x] != after[y * width + x]; };
  auto inside = [&](int x, int y) {
    for (int i = 0; i < changes.count; ++i) {
      const PageRect& r = changes.rects[i];
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    }
    return false;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (differs(x, y) && !inside(x, y) && said.tellp() < 200)
        said << "(" << x << "," << y << ") is in no rectangle; ";
  for (int i = 0; i < changes.count; ++i) {
    const PageRect& r = changes.rects[i];
    bool top = false, bottom = false, left = false, right = false;
    for (int x = r.x; x < r.x + r.w; ++x) {
      top = top || differs(x, r.y);
      bottom = bottom || differs(x, r.y + r.h - 1);
    }
    for (int y = r.y; y < r.y + r.h; ++y) {
      left = left || differs(r.x, y);
      right = right || differs(r.x + r.w - 1, y);
    }
    if (!(top && bottom && left && right))
      said << "rectangle " << i << " has an edge without a change; ";
    if (i > 0 && r.y < changes.rects[i - 1].y + changes.rects[i - 1].h)
      said << "rectangle " << i << " shares rows with the one above; ";
  }
  return said.str();
}

std::vector<uint8_t> changed(const std::vector<uint8_t>& page, const std::vector<Dot>& dots) {
  std::vector<uint8_t> after = page;
  for (const Dot& d : dots)
    after[d.y * width + d.x] ^= 5;
  return after;
}

// The pixels of boxes, as bar() fills them.
std::vector<Dot> boxes(const std::vector<PageRect>& rects) {
  std::vector<Dot> dots;
  for (const PageRect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        dots.push_back(Dot{x, y});
  return dots;
}

TEST(PageChanges, EachRuleGivesItsRectangles) {
  // A page with something everywhere, so that a change is a change of colour.
  std::vector<uint8_t> before(width * height);
  for (int i = 0; i < width * height; ++i)
    before[i] = static_cast<uint8_t>((i * 7 + i / width) % 16);
  struct Case {
    const char* what;
    std::vector<Dot> dots;
    std::vector<PageRect> rects;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{3, 5}}, {{3, 5, 1, 1}}},
      {"a box", boxes({{100, 40, 120, 70}}), {{100, 40, 120, 70}}},
      {"a diagonal", {{100, 40}, {101, 41}, {102, 42}, {103, 43}}, {{100, 40, 4, 4}}},
      {"the last pixel of the page", {{639, 349}}, {{639, 349, 1, 1}}},
      {"the first pixel and one in the eighth byte", {{0, 0}, {7, 0}}, {{0, 0, 8, 1}}},
      {"bands eight rows apart are one", {{10, 10}, {20, 19}}, {{10, 10, 11, 10}}},
      {"nine rows apart they are two", {{10, 10}, {20, 20}}, {{10, 10, 1, 1}, {20, 20, 1, 1}}},
      {"the object's box and the banner's rows",
       boxes({{260, 150, 81, 51}, {10, 300, 311, 9}}),
       {{260, 150, 81, 51}, {10, 300, 311, 9}}},
      {"two boxes side by side are one wide rectangle",
       boxes({{0, 10, 5, 5}, {600, 12, 40, 20}}),
       {{0, 10, 640, 22}}},
      {"five bands: the two nearest joined",
       {{0, 0}, {1, 20}, {2, 60}, {3, 75}, {4, 120}},
       {{0, 0, 1, 1}, {1, 20, 1, 1}, {2, 60, 2, 16}, {4, 120, 1, 1}}},
      {"five bands: the last the nearest to the one above",
       {{0, 0}, {1, 30}, {2, 60}, {3, 90}, {4, 101}},
       {{0, 0, 1, 1}, {1, 30, 1, 1}, {2, 60, 1, 1}, {3, 90, 2, 12}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> after = changed(before, c.dots);
    PageChanges changes;
    find_page_changes(before.data(), after.data(), width, height, changes);
    std::vector<PageRect> got(changes.rects, changes.rects + changes.count);
    EXPECT_EQ(got, c.rects) << c.what;
    EXPECT_EQ(broken_promises(before, after, changes), "") << c.what;
  }
}

TEST(PageChanges, TheCheckOfThePromisesSeesARectangleOneRowOrColumnShort) {
  std::vector<uint8_t> before(width * height, 1);
  std::vector<uint8_t> after = changed(before, boxes({{100, 40, 120, 70}}));
  PageChanges changes;
  find_page_changes(before.data(), after.data(), width, height, changes);
  ASSERT_EQ(changes.count, 1);
  EXPECT_EQ(broken_promises(before, after, changes), "");
  for (PageRect shorter : {PageRect{100, 40, 120, 69}, PageRect{100, 41, 120, 69},
                           PageRect{100, 40, 119, 70}, PageRect{101, 40, 119, 70}}) {
    PageChanges wrong = changes;
    wrong.rects[0] = shorter;
    EXPECT_NE(broken_promises(before, after, wrong).find("is in no rectangle"), std::string::npos);
  }
  PageChanges wider = changes;
  wider.rects[0].h += 1;
  EXPECT_NE(broken_promises(before, after, wider).find("edge without a change"), std::string::npos);
}

TEST(PageChanges, RandomPagesKeepBothPromises) {
  std::mt19937 random(2024);
  std::vector<uint8_t> before(width * height);
  for (uint8_t& p : before)
    p = static_cast<uint8_t>(random() % 16);
  for (int round = 0; round < 200; ++round) {
    std::vector<Dot> dots;
    const int count = static_cast<int>(random() % 40);
    // Clusters of changes, as boxes and rows change, and single pixels.
    for (int i = 0; i < count; ++i) {
      int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
      const int spread = static_cast<int>(random() % 30) + 1;
      for (int k = static_cast<int>(random() % 5); k >= 0; --k)
        dots.push_back(Dot{std::min(width - 1, x + static_cast<int>(random() % spread)),
                           std::min(height - 1, y + static_cast<int>(random() % spread))});
    }
    std::vector<uint8_t> after = changed(before, dots);
    PageChanges changes;
    find_page_changes(before.data(), after.data(), width, height, changes);
    ASSERT_LE(changes.count, PageChanges::max_rects);
    ASSERT_EQ(broken_promises(before, after, changes), "") << "round " << round;
    before = after;
  }
}

}  // namespace
