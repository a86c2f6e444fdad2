// Scripted keys for headless runs and tests: "F:KEY" events, whitespace
// separated. Before frame F starts (frames count from 1) KEY goes into the
// keyboard buffer; events of one frame go in in script order. KEY is one
// printable character as typed, a name (ESC, ENTER, SPACE, TAB, BACKSPACE,
// CTRL-C, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, F1..F12) or
// #N for the code N from 0 to 255. Extended keys go in as code 0 with their
// scan code. Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyEvent {
  int64_t frame;
  uint8_t code;
  uint8_t scan;
};

// Parses a whole script; on a malformed event returns false and sets error to
// a line naming it. Events come out in script order.
bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, std::string& error);

// Feeds parsed events to the keyboard as the frames go by.
class KeyScript {
 public:
  explicit KeyScript(std::vector<KeyEvent> events);
  // Pushes every not yet delivered event whose frame is at most `frame`.
  void feed(int64_t frame);
  // Pushes the next undelivered event whatever its frame; false when none is left.
  bool take_next();
  bool done() const { return next_ >= events_.size(); }

 private:
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

// The key names a script may use, in table order (for --help).
std::vector<std::string_view> key_script_names();
