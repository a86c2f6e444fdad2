// The terminal's answers at start, as the terminal back-end takes them: the
// detection rounds fed in reads of 1 to 16 bytes until every round asked is
// answered, then what the answers decide. The header: a byte of flags (the
// picture asked for in its low two bits, square pixels in bit 2, TMUX and STY
// set in bits 3 and 4, and in its top three bits the length of TERM, which
// follows: none when 0), then the terminal's columns and rows (1 to 256
// each). The rest is what the terminal sends. The second round is asked once
// at most, and only once the first is answered with sixel; what is not an
// answer comes back as keys, in order; the chosen picture is fitted to the
// terminal's cells as the answers give them, within the sixel size the
// terminal names and the largest picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/terminal/detect.h"
#include "host/terminal/keys.h"
#include "host/terminal/kitty.h"
#include "host/terminal/pixel_fit.h"
#include "host/terminal/sixel.h"

using fuzz::check;

namespace {

// What the terminal back-end assumes when the terminal does not say.
constexpr int unnamed_sixel_limit = 1000;
constexpr int common_cell_width = 10, common_cell_height = 20;

// Whether small is what is left of big when some bytes are taken out.
bool in_order_within(std::string_view small, std::string_view big) {
  std::size_t at = 0;
  for (char c : small) {
    at = big.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

void check_fit(const PixelFit& fit, int cols, int rows, int max_width, int max_height) {
  check(fit.width >= 1 && fit.height >= 1, "an empty picture");
  check(fit.left >= 0 && fit.left < cols && fit.top >= 0 && fit.top < rows,
        "the picture starts outside the terminal");
  if (max_width > 0 && fit.width > 1)
    check(fit.width <= max_width, "wider than the terminal takes");
  if (max_height > 0 && fit.height > 1)
    check(fit.height <= max_height, "taller than the terminal takes");
  check(fit.source_x.size() == static_cast<std::size_t>(fit.width) &&
            fit.source_y.size() == static_cast<std::size_t>(fit.height),
        "the picture's columns or rows have no page column or row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  fuzz::Header header(input);
  const uint8_t flags = header.byte();
  const auto forced = static_cast<TerminalGraphics>(flags % 4);
  const bool square = (flags & 4) != 0;
  const std::size_t term_length = std::min<std::size_t>(flags >> 5, input.size());
  const std::string term(input.substr(0, term_length));
  input.remove_prefix(term_length);
  const bool multiplexer = inside_multiplexer(term_length > 0 ? term.c_str() : nullptr,
                                              (flags & 8) != 0 ? "/tmp/tmux-0/default" : nullptr,
                                              (flags & 16) != 0 ? "4242.pts-0" : nullptr);
  const int cols = 1 + header.byte();
  const int rows = 1 + header.byte();
  static const bool round_ends_with_attributes =
      TerminalDetection::first_round().ends_with("\x1b[c");
  check(round_ends_with_attributes, "the first round does not end with the device attributes");

  TerminalDetection detection(forced);
  const TerminalReplies& replies = detection.replies();
  bool second_round = false;
  fuzz::Pieces pieces(input, 16);
  fuzz::Pieces::Piece piece;
  while (!detection.complete() && pieces.next(piece)) {
    const bool first_answered = replies.complete();
    const std::string_view more = detection.feed(piece.bytes);
    if (more.empty()) continue;
    check(!second_round, "the second round asked twice");
    check(!first_answered && replies.complete() && replies.sixel(),
          "the second round asked before the first is answered with sixel");
    check(forced == TerminalGraphics::automatic || forced == TerminalGraphics::sixel,
          "the sixel size asked for a picture that is not sixel");
    second_round = true;
  }
  check(detection.complete() == (replies.attribute_answers() >= (second_round ? 2 : 1)),
        "complete without every round answered");
  const std::string typed = replies.keys();
  check(in_order_within(typed, input), "the keys are not what was typed, in order");
  TerminalKeyDecoder decoder;
  decoder.feed(typed);
  decoder.timeout();

  int cell_width = replies.cell_width(cols), cell_height = replies.cell_height(rows);
  check(cell_width >= 0 && cell_height >= 0, "a negative cell");
  if (cell_width <= 0 || cell_height <= 0) cell_width = cell_height = 0;
  const TerminalGraphics graphics =
      choose_terminal_graphics(forced, multiplexer, replies, cell_width > 0);
  check(graphics != TerminalGraphics::automatic, "no picture chosen");
  check(forced == TerminalGraphics::automatic || graphics == forced, "not the picture forced");
  if (forced == TerminalGraphics::automatic && graphics != TerminalGraphics::blocks)
    check(!multiplexer && cell_width > 0, "a pixel picture without the cells' size");
  if (graphics == TerminalGraphics::blocks) return 0;
  if (cell_width == 0) {
    cell_width = common_cell_width;
    cell_height = common_cell_height;
  }
  if (graphics == TerminalGraphics::kitty) {
    KittyPicture kitty(square);
    kitty.resize(cols, rows, cell_width, cell_height);
    check_fit(kitty.fit(), cols, rows, largest_picture, largest_picture);
  } else {
    const int max_width =
        replies.sixel_max_width() > 0 ? replies.sixel_max_width() : unnamed_sixel_limit;
    const int max_height =
        replies.sixel_max_height() > 0 ? replies.sixel_max_height() : unnamed_sixel_limit;
    SixelPicture sixel(square, max_width, max_height);
    sixel.resize(cols, rows, cell_width, cell_height);
    check_fit(sixel.fit(), cols, rows, std::min(max_width, largest_picture),
              std::min(max_height, largest_picture));
  }
  return 0;
}
