// The closing notice in process: the window's pixels on the active page, the
// stored text and its layout in the panel, the single key it reads, and the
// line reader against damaged tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/render/notice.h"
#include "tests/support.h"

namespace {

// The seven lines as they are meant to read.
const char* const wording[notice_line_count] = {
    "Thank you for watching",  "the solids: four shapes", "turning in perspective",
    "with hidden faces gone.", "Come back any time.",     "",
    "Press any key to leave.",
};

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    start_graphics();
  }
  void TearDown() override { reset_all_state(); }

  // Page p filled with a colour the window never uses, made the active page
  // while the other page stays on show.
  static void backdrop(int p) {
    setvisualpage(p ^ 1);
    setactivepage(p);
    setfillstyle(SOLID_FILL, BLUE);
    bar(0, 0, screen_width - 1, screen_height - 1);
  }
  static uint8_t at(int p, int x, int y) { return graphics_page_pixels(p)[y * screen_width + x]; }
};

// Every pixel of a box is this colour, or (with `except`) lies in that box.
void expect_box(int p, Box box, uint8_t colour, const char* what, Box except = {1, 1, 0, 0}) {
  int wrong = 0, fx = -1, fy = -1;
  for (int y = box.top; y <= std::min(box.bottom, screen_height - 1); ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      if (except.contains(x, y)) continue;
      if (graphics_page_pixels(p)[y * screen_width + x] != colour && wrong++ == 0) {
        fx = x;
        fy = y;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what << ": first wrong pixel at " << fx << "," << fy;
}

TEST_F(NoticeTest, WindowFramePanelTitleBarAndShadowStandWhereTheyShould) {
  backdrop(1);
  draw_window(397, 230, 627, 345);
  const Box title{488, 238, 535, 245};  // "NOTICE": 6 characters of 8 x 8
  // Outer black outline, the dark-grey band two pixels wide, the panel's outline.
  expect_box(1, {397, 230, 627, 230}, BLACK, "outer top");
  expect_box(1, {397, 345, 627, 345}, BLACK, "outer bottom");
  expect_box(1, {397, 230, 397, 345}, BLACK, "outer left");
  expect_box(1, {627, 230, 627, 345}, BLACK, "outer right");
  expect_box(1, {398, 231, 626, 232}, DARKGRAY, "band top");
  expect_box(1, {398, 343, 626, 344}, DARKGRAY, "band bottom");
  expect_box(1, {398, 231, 399, 344}, DARKGRAY, "band left");
  expect_box(1, {625, 231, 626, 344}, DARKGRAY, "band right");
  expect_box(1, {400, 233, 624, 233}, BLACK, "panel top");
  expect_box(1, {400, 342, 624, 342}, BLACK, "panel bottom");
  expect_box(1, {400, 233, 400, 342}, BLACK, "panel left");
  expect_box(1, {624, 233, 624, 342}, BLACK, "panel right");
  // Red title bar with its black closing line, the title in white inside it.
  expect_box(1, {401, 234, 623, 248}, RED, "title bar", title);
  expect_box(1, {401, 249, 623, 249}, BLACK, "title bar line");
  int white = 0;
  for (int y = title.top; y <= title.bottom; ++y) {
    for (int x = title.left; x <= title.right; ++x) {
      uint8_t c = at(1, x, y);
      EXPECT_TRUE(c == WHITE || c == RED) << x << "," << y;
      white += c == WHITE;
    }
  }
  EXPECT_GT(white, 60);
  expect_box(1, {401, 250, 623, 341}, LIGHTGRAY, "panel");
  // The shadow: right strip from row 240, bottom strip from column 407, both
  // clipped at the last row 349.
  expect_box(1, {628, 240, 637, 349}, BLACK, "right shadow");
  expect_box(1, {407, 346, 627, 349}, BLACK, "bottom shadow");
  // Nothing else of the page is touched.
  Box window{397, 230, 627, 345}, right{628, 240, 637, 355}, bottom{407, 346, 627, 355};
  int outside = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (!window.contains(x, y) && !right.contains(x, y) && !bottom.contains(x, y))
        outside += at(1, x, y) != BLUE;
    }
  }
  EXPECT_EQ(outside, 0);
  // The page on show is not drawn on.
  for (int i = 0; i < screen_width * screen_height; ++i)
    ASSERT_EQ(graphics_page_pixels(0)[i], BLACK) << i;
  // Left in force: white, solid black fill, the 8 x 8 font.
  EXPECT_EQ(getcolor(), WHITE);
  EXPECT_EQ(textwidth("NOTICE"), 48);
  EXPECT_EQ(textheight("NOTICE"), 8);
  bar(10, 10, 12, 12);
  EXPECT_EQ(at(1, 11, 11), BLACK);
}

// Leftmost white column of the title row band of a window at (left, top).
int title_left(int p, int left, int top, int right) {
  for (int x = left; x <= right; ++x) {
    for (int y = top + 8; y < top + 16; ++y) {
      if (graphics_page_pixels(p)[y * screen_width + x] == WHITE) return x;
    }
  }
  return -1;
}

TEST_F(NoticeTest, TitleIsCentredWithDivisionsTruncatingTowardZero) {
  backdrop(1);
  draw_window(397, 230, 627, 345);
  int offset = title_left(1, 397, 230, 627) - 488;  // blank columns of the first glyph
  ASSERT_GE(offset, 0);
  ASSERT_LT(offset, 8);
  // Odd room: (101 - 48) / 2 = 26. Too narrow: (29 - 48) / 2 = -9, not -10.
  backdrop(1);
  draw_window(10, 20, 111, 80);
  EXPECT_EQ(title_left(1, 10, 20, 111), 36 + offset);
  backdrop(1);
  draw_window(100, 100, 129, 150);
  EXPECT_EQ(title_left(1, 60, 100, 129), 91 + offset);
}

// The stored table read as draw_notice reads it.
std::vector<std::string> stored_lines() {
  uint16_t copy[notice_words];
  std::memcpy(copy, notice_text, sizeof copy);
  std::vector<std::string> lines;
  char line[notice_line_size];
  int k = 0;
  for (int i = 0;
       i < notice_line_count && notice_next_line(copy, notice_words, notice_mask, k, line); ++i)
    lines.emplace_back(line);
  return lines;
}

TEST(NoticeTextTest, StoredTextHoldsSevenWellFormedLines) {
  EXPECT_NE(notice_mask, 0);
  std::vector<std::string> lines = stored_lines();
  ASSERT_EQ(lines.size(), 7u);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(lines[i], wording[i]) << i;
  // Word by word: every word of a line is non-zero as stored and carries two
  // characters, except the odd line's last word, whose second is 0; after the
  // seventh zero word every word is 0.
  int k = 0;
  for (int i = 0; i < 7; ++i) {
    std::size_t n = std::strlen(wording[i]);
    for (std::size_t w = 0; w < (n + 1) / 2; ++w, ++k) {
      ASSERT_LT(k, notice_words);
      uint16_t plain = static_cast<uint16_t>(notice_text[k] ^ notice_mask);
      EXPECT_NE(notice_text[k], 0) << "line " << i << " word " << w;
      EXPECT_EQ(plain & 0xFF, static_cast<uint8_t>(wording[i][2 * w]));
      EXPECT_EQ(plain >> 8, 2 * w + 1 < n ? static_cast<uint8_t>(wording[i][2 * w + 1]) : 0);
    }
    ASSERT_LT(k, notice_words);
    EXPECT_EQ(notice_text[k++], 0) << "end of line " << i;
  }
  for (; k < notice_words; ++k)
    EXPECT_EQ(notice_text[k], 0) << k;
}

TEST_F(NoticeTest, EveryLineFitsThePanelInTheSmallFont) {
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  for (const std::string& line : stored_lines()) {
    EXPECT_LE(line.size(), 38u) << line;
    EXPECT_LE(textwidth(line.c_str()), 623 - 412 + 1) << line;
    for (char c : line)
      EXPECT_TRUE(c >= 32 && c <= 126) << line;
  }
}

TEST_F(NoticeTest, TheShutDownDrawsTheSevenLinesOnTheActivePageAndReadsOneKey) {
  backdrop(1);
  key_push('a', 30);
  key_push('b', 48);
  shut_down(true);
  EXPECT_EQ(key_buffer_count(), 1) << "exactly one key read";
  EXPECT_EQ(getcolor(), BLACK);
  EXPECT_EQ(textheight("I"), 8);
  EXPECT_NE(textwidth("NOTICE"), 48) << "the small font stays in force";

  // The panel holds only light grey and the black text, which starts at x =
  // 412 and stays in the row band of its line; the sixth line is empty.
  for (int y = 250; y <= 341; ++y) {
    for (int x = 401; x <= 623; ++x) {
      uint8_t c = at(1, x, y);
      ASSERT_TRUE(c == LIGHTGRAY || c == BLACK) << x << "," << y;
      if (c == BLACK) {
        EXPECT_GE(x, 412) << y;
        EXPECT_GE(y, 262) << x;
        EXPECT_LE(y, 322 + 7) << x;
      }
    }
  }
  for (int i = 0; i < 7; ++i) {
    int dark = 0;
    for (int y = 262 + 10 * i; y < 270 + 10 * i; ++y) {
      for (int x = 412; x <= 623; ++x)
        dark += at(1, x, y) == BLACK;
    }
    if (i == 5) {
      EXPECT_EQ(dark, 0) << "line " << i;
    } else {
      EXPECT_GT(dark, 40) << "line " << i;
    }
  }

  // The same pixels as the wording drawn directly at the listed places.
  std::vector<uint8_t> drawn(graphics_page_pixels(1), graphics_page_pixels(1) + 640 * 350);
  backdrop(1);
  draw_window(397, 230, 627, 345);
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(BLACK);
  for (int i = 0; i < 7; ++i)
    outtextxy(412, 262 + 10 * i, wording[i]);
  EXPECT_EQ(std::memcmp(drawn.data(), graphics_page_pixels(1), drawn.size()), 0);
  // The page on show is not drawn on.
  for (int i = 0; i < screen_width * screen_height; ++i)
    ASSERT_EQ(graphics_page_pixels(0)[i], BLACK) << i;
}

TEST_F(NoticeTest, EveryCallStartsFromTheStoredTextAfresh) {
  backdrop(1);
  draw_notice();
  std::vector<uint8_t> first(graphics_page_pixels(1), graphics_page_pixels(1) + 640 * 350);
  backdrop(1);
  draw_notice();
  EXPECT_EQ(std::memcmp(first.data(), graphics_page_pixels(1), first.size()), 0);
}

// Tables for the line reader: lines scrambled as stored, zero word after each.
std::vector<uint16_t> scramble(const std::vector<std::string>& lines, uint16_t mask) {
  std::vector<uint16_t> words;
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < line.size(); i += 2) {
      uint16_t plain = static_cast<uint8_t>(line[i]);
      if (i + 1 < line.size()) plain = static_cast<uint16_t>(plain | uint8_t(line[i + 1]) << 8);
      words.push_back(static_cast<uint16_t>(plain ^ mask));
    }
    words.push_back(0);
  }
  return words;
}

constexpr uint16_t test_mask = 0x1D2B;
constexpr char sentinel = '\x7E';

// An output buffer with a guard band behind its 40 bytes.
struct Out {
  char bytes[notice_line_size + 16];
  Out() { std::memset(bytes, sentinel, sizeof bytes); }
  bool guard_intact() const {
    for (std::size_t i = notice_line_size; i < sizeof bytes; ++i) {
      if (bytes[i] != sentinel) return false;
    }
    return true;
  }
};

TEST(NoticeLineTest, ReadsLinesInOrderIncludingAnEmptyOneAndAnOddEnd) {
  std::vector<uint16_t> table = scramble({"Ab", "", "odd"}, test_mask);
  Out out;
  int k = 0;
  ASSERT_TRUE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "Ab");
  EXPECT_EQ(k, 2);
  ASSERT_TRUE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "");
  EXPECT_EQ(k, 3);
  ASSERT_TRUE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "odd");
  EXPECT_EQ(k, 6);
  EXPECT_FALSE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "");
  EXPECT_EQ(k, 6);
}

TEST(NoticeLineTest, ALineOverNineteenWordsIsCutAndTheNextLineStillReads) {
  std::string longest(38, 'm'), too_long = std::string(50, 'w') + "XYZ";
  std::vector<uint16_t> table = scramble({longest, too_long, "next"}, test_mask);
  Out out;
  int k = 0;
  int n = int(table.size());
  ASSERT_TRUE(notice_next_line(table.data(), n, test_mask, k, out.bytes));
  EXPECT_EQ(std::string(out.bytes), longest);
  ASSERT_TRUE(notice_next_line(table.data(), n, test_mask, k, out.bytes));
  EXPECT_EQ(std::string(out.bytes), std::string(38, 'w'));
  EXPECT_TRUE(out.guard_intact());
  ASSERT_TRUE(notice_next_line(table.data(), n, test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "next");
  EXPECT_EQ(k, n);
}

TEST(NoticeLineTest, ATableWithoutZeroWordsStopsAtItsEnd) {
  // Six words of text, then words beyond the table that would be read as
  // more of the line, and changed, if the reader ran past it.
  std::vector<uint16_t> words(20, static_cast<uint16_t>(('q' | 'r' << 8) ^ test_mask));
  const std::vector<uint16_t> beyond = words;
  Out out;
  int k = 0;
  ASSERT_TRUE(notice_next_line(words.data(), 6, test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "qrqrqrqrqrqr");
  EXPECT_EQ(k, 6);
  EXPECT_FALSE(notice_next_line(words.data(), 6, test_mask, k, out.bytes));
  EXPECT_TRUE(std::equal(words.begin() + 6, words.end(), beyond.begin() + 6));

  // A whole notice-sized table without a zero word: one cut line, then nothing.
  std::vector<uint16_t> full(notice_words, static_cast<uint16_t>(('a' | 'b' << 8) ^ test_mask));
  k = 0;
  ASSERT_TRUE(notice_next_line(full.data(), notice_words, test_mask, k, out.bytes));
  EXPECT_EQ(std::strlen(out.bytes), 38u);
  EXPECT_TRUE(out.guard_intact());
  EXPECT_EQ(k, notice_words);
  EXPECT_FALSE(notice_next_line(full.data(), notice_words, test_mask, k, out.bytes));
}

TEST(NoticeLineTest, FewerThanSevenLinesEndTheReadingEarly) {
  // Three lines, then a fourth that runs to the end of the table unended.
  std::vector<uint16_t> table = scramble({"one", "two", "three"}, test_mask);
  table.push_back(static_cast<uint16_t>(('e' | 'n' << 8) ^ test_mask));
  table.push_back(static_cast<uint16_t>(('d' | 0 << 8) ^ test_mask));
  std::vector<std::string> got;
  Out out;
  int k = 0;
  for (int i = 0; i < 7; ++i) {
    if (!notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes)) break;
    got.emplace_back(out.bytes);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three", "end"}));
  EXPECT_EQ(k, int(table.size()));
}

TEST(NoticeLineTest, AWordThatUnscramblesToZeroEndsTheTextButNotTheLine) {
  // As stored, a word equal to the mask gives two 0 characters: the drawn text
  // stops there, the reading goes on to the line's zero word.
  std::vector<uint16_t> table = scramble({"abcdef", "gh"}, test_mask);
  table[1] = test_mask;
  Out out;
  int k = 0;
  ASSERT_TRUE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "ab");
  EXPECT_EQ(k, 4);
  ASSERT_TRUE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes));
  EXPECT_STREQ(out.bytes, "gh");

  // A word of text that scrambles to 0 is a line end as stored: the line
  // splits and the rest of the table shifts one line down.
  uint16_t pair = static_cast<uint16_t>('c' | 'd' << 8);
  table = scramble({"abcdef", "gh"}, pair);
  k = 0;
  std::vector<std::string> got;
  while (notice_next_line(table.data(), int(table.size()), pair, k, out.bytes))
    got.emplace_back(out.bytes);
  EXPECT_EQ(got, (std::vector<std::string>{"ab", "ef", "gh"}));
}

TEST(NoticeLineTest, APositionOutsideTheTableReadsNothing) {
  std::vector<uint16_t> table = scramble({"abc"}, test_mask);
  Out out;
  for (int start : {-1, -100, 3, 4, 1000}) {
    int k = start;
    EXPECT_FALSE(notice_next_line(table.data(), int(table.size()), test_mask, k, out.bytes))
        << start;
    EXPECT_STREQ(out.bytes, "");
    EXPECT_EQ(k, start);
  }
}

}  // namespace
