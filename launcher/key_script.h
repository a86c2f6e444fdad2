// Scripted keys for headless runs and tests: "F:KEY" events, separated by
// whitespace (newlines too). Before frame F starts (frames count from 1) KEY
// goes into the keyboard buffer; events of one frame go in in script order.
// KEY is one of
//   a printable character, as typed on a US keyboard: its code and the scan
//     code of its key;
//   a name: ESC, ENTER, SPACE, TAB, BACKSPACE, CTRL-C, or one of the extended
//     keys UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, F1..F12,
//     which go in as code 0 with their scan code; names in any case ("esc",
//     "Esc"), where a single character stays as typed ("a" is not "A");
//   #N: the code N (0..255) with scan code 0;
//   #N/S: the code N with the scan code S (0..255), for the keys no name
//     covers, such as Ctrl+Up (#0/141).
// "F:STOP" (any case) ends the run after frame F, as --frames F does; a
// script has at most one. A token that starts with '#' begins a comment that runs to the
// end of its line ("5:#27" is a code, "# 5:x" a comment).
#pragma once

#include <cstddef>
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
// a line naming it, where it stands and what is wrong with it ("word 2 of
// line 1, '1:esx': the key 'esx' is not ...", or the frame). Events come out in script order;
// stop_frame is the frame of F:STOP, or 0 when the script has none.
bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, int64_t& stop_frame,
                      std::string& error);
// The same for a script that may not stop the run: F:STOP is refused.
bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, std::string& error);

// An event as script text, "F:KEY", in the first of these forms that reads
// back as the same code and scan code: a character, a name, #N, #N/S.
// Writes into `out` without allocating; returns the length.
constexpr std::size_t key_event_text_size = 40;  // 19 digits, ':', "#255/255" or a name, NUL
std::size_t key_event_text(const KeyEvent& event, char (&out)[key_event_text_size]);
std::string key_event_text(const KeyEvent& event);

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
