// The terminal's answers at start; see detect.h.
#include "host/terminal/detect.h"

#include <cstring>
#include <vector>

namespace {

// Numbers parted by ';' (an empty one is 0).
std::vector<int> numbers(std::string_view text) {
  // Starting with one zero keeps out.back() valid and the result never empty: "6;;8" gives 6, 0,
  // 8.
  std::vector<int> out(1, 0);
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Digits past this bound are dropped, so a value stops at 999999 at most and cannot overflow
      // an int.
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

}  // namespace

std::string_view TerminalDetection::first_round() {
  // A 1x1 RGB image queried, not stored (a=q), by number 31.
  static constexpr char queries[] =
      "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
      "\x1b[16t\x1b[14t"
      "\x1b[c";
  // The size leaves out the literal's closing NUL, which must not reach the terminal.
  return {queries, sizeof queries - 1};
}

std::string_view TerminalDetection::feed(std::string_view bytes) {
  replies_.feed(bytes);
  // The test of rounds_ lets the second round go out only once, however many reads follow.
  if (rounds_ != 1 || !replies_.complete() || !replies_.sixel()) return {};
  const bool sixel_may_be_drawn = forced_ == TerminalGraphics::sixel ||
                                  (forced_ == TerminalGraphics::automatic && !replies_.kitty());
  if (!sixel_may_be_drawn) return {};
  // complete() turns false again here until a second device attributes answer is counted.
  rounds_ = 2;
  static constexpr char sixel_size[] = "\x1b[?2;1S\x1b[c";
  return {sixel_size, sizeof sixel_size - 1};
}

// A state machine over single bytes: pending_ outlives the call, so an answer split between two
// reads is still recognised.
void TerminalReplies::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (pending_.empty()) {
      if (c == '\x1b')
        pending_ += c;
      else
        keys_ += c;
      continue;
    }
    pending_ += c;
    const char kind = pending_.size() > 1 ? pending_[1] : 0;
    bool done = false, answer = false;
    if (pending_.size() == 2) {
      if (kind != '[' && kind != '_') done = true;  // not an answer: keys
    } else if (kind == '[') {
      // CSI: parameters, then a final byte.
      if (c >= 0x40 && c <= 0x7E) {
        done = true;
        answer = c == 'c' || c == 't' || c == 'S';
      }
    } else {  // APC: up to ESC backslash
      if (c == '\\' && pending_[pending_.size() - 2] == '\x1b') done = answer = true;
    }
    // Without this limit an unterminated sequence would swallow everything typed after it.
    if (pending_.size() > 256) done = true;  // no answer is this long
    if (!done) continue;
    if (answer)
      sequence(pending_);
    else
      keys_ += pending_;
    pending_.clear();
  }
}

void TerminalReplies::sequence(std::string_view seq) {
  // feed() passes only finished sequences, at least 4 bytes for APC and 3 for CSI, so the
  // subtractions below cannot wrap.
  if (seq[1] == '_') {
    // ESC _ G i=31;OK ESC \ (an error says something else after the ';').
    std::string_view body = seq.substr(2, seq.size() - 4);
    if (body.substr(0, 1) == "G" && body.find("i=31") != std::string_view::npos &&
        body.substr(body.find(';') + 1) == "OK")
      kitty_ = true;
    return;
  }
  std::string_view params = seq.substr(2, seq.size() - 3);
  const char final_byte = seq.back();
  if (final_byte == 'c' && !params.empty() && params[0] == '?') {
    ++attributes_;
    std::vector<int> list = numbers(params.substr(1));
    // ESC [ ? 62 ; 4 c gives 62, 4, and the 4 at index 1 sets sixel_; a 4 in first place does not.
    for (size_t i = 1; i < list.size(); ++i)  // the first is the terminal's class
      if (list[i] == 4) sixel_ = true;
  } else if (final_byte == 'S' && !params.empty() && params[0] == '?') {
    // CSI ? 2 ; 0 ; width ; height S: the graphics size's limit (0: success).
    std::vector<int> list = numbers(params.substr(1));
    if (list.size() == 4 && list[0] == 2 && list[1] == 0) {
      sixel_w_ = list[2];
      sixel_h_ = list[3];
    }
  } else if (final_byte == 't') {
    std::vector<int> list = numbers(params);
    // Height comes before width: 6;16;8 means a cell 8 wide and 16 high. A leading 4 marks the
    // text area instead.
    if (list.size() == 3 && list[0] == 6) {
      cell_h_ = list[1];
      cell_w_ = list[2];
    } else if (list.size() == 3 && list[0] == 4) {
      area_h_ = list[1];
      area_w_ = list[2];
    }
  }
}

int TerminalReplies::cell_width(int cols) const {
  if (cell_w_ > 0) return cell_w_;
  // The division rounds down, so 1283 pixels over 80 columns give 16; a zero column count gives 0
  // rather than dividing.
  return area_w_ > 0 && cols > 0 ? area_w_ / cols : 0;
}

int TerminalReplies::cell_height(int rows) const {
  if (cell_h_ > 0) return cell_h_;
  return area_h_ > 0 && rows > 0 ? area_h_ / rows : 0;
}

TerminalGraphics choose_terminal_graphics(TerminalGraphics forced, bool multiplexer,
                                          const TerminalReplies& replies, bool cell_size_known) {
  // A forced choice wins even inside a multiplexer or with the cell size unknown.
  if (forced != TerminalGraphics::automatic) return forced;
  if (multiplexer || !cell_size_known) return TerminalGraphics::blocks;
  if (replies.kitty()) return TerminalGraphics::kitty;
  if (replies.sixel()) return TerminalGraphics::sixel;
  return TerminalGraphics::blocks;
}

bool inside_multiplexer(const char* term, const char* tmux, const char* sty) {
  return which_multiplexer(term, tmux, sty) != Multiplexer::none;
}

Multiplexer which_multiplexer(const char* term, const char* tmux, const char* sty) {
  // A variable set but empty counts as unset. The order matters: with TMUX set and TERM
  // "screen-256color" the result is tmux, not screen.
  if (tmux && *tmux) return Multiplexer::tmux;
  if (sty && *sty) return Multiplexer::screen;
  if (term && std::strncmp(term, "tmux", 4) == 0) return Multiplexer::tmux_elsewhere;
  if (term && std::strncmp(term, "screen", 6) == 0) return Multiplexer::screen;
  return Multiplexer::none;
}
