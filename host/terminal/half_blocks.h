// The terminal picture: the page fitted with its aspect into a grid of
// character cells, two picture cells per character (the upper half block),
// each in 24-bit colour the average colour of the pixels under it, in the 16
// colours the one covering most of it, and the escape sequences
// that bring the terminal from the last picture to this one. Pure: it
// produces text and never touches the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TerminalPainter {
 public:
  TerminalPainter(bool square, bool truecolor) : square_(square), truecolor_(truecolor) {}

  // A terminal of cols x rows cells; xpixel and ypixel are its size in
  // pixels when the terminal says (0 when not: cells are taken as twice as
  // tall as wide). Forgets what is on the screen.
  void resize(int cols, int rows, int xpixel = 0, int ypixel = 0);

  // The output that shows page (640x350 colour numbers): only the cells that
  // changed since the last paint, inside synchronized-output marks; empty
  // when nothing changed. Valid until the next call.
  const std::string& paint(const uint8_t* page);

  // Where the picture lies, in cells (0-based), and its size in picture
  // cells (half rows).
  int left() const { return left_; }
  int top() const { return top_; }
  int columns() const { return columns_; }
  int half_rows() const { return half_rows_; }
  // The colour of picture cell (column, half row) in the last paint: 0xRRGGBB
  // in truecolor, else the EGA colour number.
  uint32_t cell(int column, int half_row) const;

 private:
  void sample(const uint8_t* page);
  void sample_colour_numbers(const uint8_t* page);
  void put_colour(bool foreground, uint32_t colour);
  void put_number(int n);

  bool square_;
  bool truecolor_;
  int cols_ = 0, rows_ = 0;
  int left_ = 0, top_ = 0, columns_ = 0, half_rows_ = 0;
  std::vector<int> x_from_, x_to_, y_from_, y_to_;  // source range of each picture cell
  std::vector<uint32_t> sum_r_, sum_g_, sum_b_;     // one row of picture cells (24-bit)
  std::vector<uint32_t> counts_;  // one row of picture cells, pixels of each colour (16 colours)
  std::vector<uint32_t> cells_;   // this paint, half_rows x columns
  std::vector<uint64_t> shown_;   // on the screen: top << 32 | bottom per char
  std::string out_;
};
