// What the terminal says about itself at start, and the picture chosen from
// it. The queries go in one round or two. The first: the kitty graphics
// query (a=q, answered only by terminals that speak that protocol), the cell
// size in pixels (CSI 16 t) and the text area's (CSI 14 t), and last the
// primary device attributes (CSI c), which every terminal answers and whose
// 4 means sixel: once that answer is in, nothing more of the round will
// come. The second, only when the attributes say sixel and a sixel picture
// may be drawn: the largest sixel image (xterm's XTSMGRAPHICS, CSI ? 2 ; 1 S),
// which a terminal that does not speak sixel may take for an error, and the
// device attributes again to end the wait. Standard library.
#pragma once

#include <string>
#include <string_view>

#include "host/backend.h"

// The answers, as they come in among any keys typed meanwhile.
class TerminalReplies {
 public:
  // Takes the bytes read; the answers are noted, everything else is kept as
  // keys (in order).
  void feed(std::string_view bytes);
  // The device attributes have come: every answer of a round is in.
  bool complete() const { return attributes_ > 0; }
  // How many times they came.
  int attribute_answers() const { return attributes_; }

  bool kitty() const { return kitty_; }
  bool sixel() const { return sixel_; }
  // Pixels of a cell, from CSI 16 t's answer or CSI 14 t's with cols x rows;
  // 0 when neither came.
  int cell_width(int cols) const;
  int cell_height(int rows) const;
  // The largest sixel image the terminal takes, in pixels; 0 when it did not
  // say.
  int sixel_max_width() const { return sixel_w_; }
  int sixel_max_height() const { return sixel_h_; }
  // What was typed meanwhile; an unfinished sequence counts as typed once
  // the answers are given up on.
  std::string keys() const { return keys_ + pending_; }

 private:
  void sequence(std::string_view seq);

  std::string pending_;  // an answer not yet whole
  std::string keys_;
  int attributes_ = 0;
  bool kitty_ = false, sixel_ = false;
  int cell_w_ = 0, cell_h_ = 0, area_w_ = 0, area_h_ = 0, sixel_w_ = 0, sixel_h_ = 0;
};

// The questions and the answers at start, round by round. Nothing of the
// questions shows on the screen.
class TerminalDetection {
 public:
  // The sixel size is asked only where the sixel picture may come of it:
  // chosen automatically (and the kitty query not answered), or forced.
  explicit TerminalDetection(TerminalGraphics forced) : forced_(forced) {}
  // The first round's bytes.
  static std::string_view first_round();
  // Takes the bytes read: the next round's bytes when its time has come
  // (the first round answered and the sixel size wanted), else empty.
  std::string_view feed(std::string_view bytes);
  // Every round asked has been answered.
  bool complete() const { return replies_.attribute_answers() >= rounds_; }
  const TerminalReplies& replies() const { return replies_; }

 private:
  TerminalGraphics forced_;
  TerminalReplies replies_;
  int rounds_ = 1;  // asked so far
};

// The picture to use: the forced one, else (automatic) none but half blocks
// inside tmux or screen, else kitty graphics, sixel, half blocks in that
// order of what the terminal says it speaks; a pixel picture needs the cell
// size, which must be known.
TerminalGraphics choose_terminal_graphics(TerminalGraphics forced, bool multiplexer,
                                          const TerminalReplies& replies, bool cell_size_known);

// Whether the environment says we run inside tmux or screen, which pass
// neither graphics protocol on by default.
bool inside_multiplexer(const char* term, const char* tmux, const char* sty);

// Which one: tmux when TMUX is set (a tmux we can ask), GNU screen when STY
// is; else by TERM (tmux* or screen*, as over ssh from inside one), where no
// multiplexer of this machine can be asked.
enum class Multiplexer { none, tmux, tmux_elsewhere, screen };
Multiplexer which_multiplexer(const char* term, const char* tmux, const char* sty);
