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
//
// The compact form, for addresses (?keys=), says the same in few characters,
// every one of them left as it is in an address: a script whose first
// character (after any whitespace) is '.', which no script of the form above
// can start with. After the '.' comes S, then D K for each event in frame
// order (events of one frame in script order), and nothing else but trailing
// whitespace:
//   S  the frame of F:STOP (0: none);
//   D  the event's frame less the one of the event before it (the first: less 0);
//   K  its key.
// S and D are numbers in base 32, lowest digit first, each digit a character
// of "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_": the
// digit itself (A to f: 0 to 31) for the last, the digit plus 32 (g to _)
// for each with more after it. 20 is "U", 100 "kD" (4 and more, then 3 x 32).
// K is one of
//   A-Z a-z 0-9: that character, with the scan code of its key;
//   '-' and one character of the alphabet above, N its place (from 0): the
//     named key N of the 60 in this order: the 32 printable characters that
//     are no letter or digit, by code ("!" to "~"), then ESC ENTER SPACE TAB
//     BACKSPACE CTRL-C UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL F1..F12
//     ("-g" is ESC, "-Q" is ';');
//   '_' and three characters of the alphabet: the code times 256 plus the
//     scan code, in base 64 with the highest digit first ("_ACN" is Ctrl+Up,
//     #0/141).
// Each key takes the first of these forms that reads back as its code and
// scan code. A run of 10,000 frames with one of the program's keys every 20
// frames is about 1,000 characters.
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

// Whether script is in the compact form (its first character after any
// whitespace is '.'); parse_key_script reads either form.
bool is_compact_key_script(std::string_view script);
// Events and a stop frame (0: none) in the compact form; the events go in
// frame order, those of one frame in the order given. False with error set
// for an event before frame 1, which no script can hold.
bool compact_key_script(const std::vector<KeyEvent>& events, int64_t stop_frame, std::string& out,
                        std::string& error);

// The first line of a script --save-keys writes, without its newline.
extern const char key_script_file_header[];
// Events and a stop frame (0: none) as --save-keys writes them: the header,
// then one line for each frame with keys, in frame order, and F:STOP.
std::string key_script_file(const std::vector<KeyEvent>& events, int64_t stop_frame);

// The key names a script may use, in table order (for --help).
std::vector<std::string_view> key_script_names();
