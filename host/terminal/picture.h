// What the three terminal pictures (half blocks, kitty graphics, sixel) have in
// common: they are fitted to the terminal's cells and turn a page into the
// bytes that bring the terminal from the picture it last got to this one.
// Pure: they produce bytes and never touch the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // A terminal of cols x rows cells of cell_width x cell_height pixels (0
  // when the terminal does not say). Forgets what is on the screen: the next
  // paint sends everything.
  virtual void resize(int cols, int rows, int cell_width, int cell_height) = 0;
  // The bytes that show page (640x350 colour numbers), covering everything
  // that changed since the last paint; empty when nothing did. Valid until
  // the next call.
  virtual const std::string& paint(const uint8_t* page) = 0;
  // What takes the picture off the screen besides clearing the text (kitty's
  // images are not text); async-signal-safe to write, constant.
  virtual std::string_view clear_sequence() const { return {}; }
};
