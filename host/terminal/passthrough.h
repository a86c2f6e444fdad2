// Pictures through tmux. tmux keeps a screen of its own for each pane and
// draws only text on the terminal outside; what it is given inside its
// passthrough sequence (ESC P tmux; ... ESC \, every ESC inside doubled) it
// hands to that terminal as it is, when its allow-passthrough option is on.
// A kitty or sixel picture goes out whole that way, the cursor moves with
// it, so that it lands where it would on the terminal itself: in a pane that
// fills the window. GNU screen's passthrough holds a few hundred bytes at a
// time and ends at the first ESC \ inside, which every kitty chunk and sixel
// image has: pictures are not passed through screen.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/terminal/picture.h"

// bytes in tmux's passthrough, appended to out: in pieces of at most
// tmux_piece bytes of bytes each, so that no piece is near the most tmux
// takes in one sequence.
constexpr std::size_t tmux_piece = 32768;
void append_tmux_passthrough(std::string& out, std::string_view bytes);

// Whether tmux's answer for #{allow-passthrough} lets pictures through: "1"
// or "on" (a pane on show), "all" or "2" (any pane).
bool tmux_answer_allows(std::string_view answer);

// Asks the tmux of this session (the TMUX variable's) whether the pane
// (TMUX_PANE; null: the current one) passes pictures on: false when it says
// no, cannot be run or does not answer within a second.
bool tmux_allows_passthrough(const char* pane);

// A kitty or sixel picture, each paint and the clear sequence in tmux's
// passthrough.
class TmuxPassthrough : public TerminalPicture {
 public:
  explicit TmuxPassthrough(std::unique_ptr<TerminalPicture> inner);
  void resize(int cols, int rows, int cell_width, int cell_height) override {
    inner_->resize(cols, rows, cell_width, cell_height);
  }
  const std::string& paint(const uint8_t* page) override;
  std::string_view clear_sequence() const override { return clear_; }

 private:
  std::unique_ptr<TerminalPicture> inner_;
  std::string clear_;
  std::string out_;
};
