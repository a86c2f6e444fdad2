// Parsing, writing and feeding key scripts.
#include "launcher/key_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <limits>

#include "host/core/pc_keys.h"
#include "pc/keyboard.h"

namespace {

// Reads key scripts in two forms, FRAME:KEY words and a compact string, writes both, and pushes
// their events to the keyboard as frames pass. parse_key_script tells the forms apart by the first
// character that is no space and returns the events in script order; the writers and KeyScript
// sort them by frame with a stable sort, so keys of one frame keep their order. Frames count from
// 1, which leaves a stop frame of 0 to mean no stop. A failed parse leaves the event list empty.
struct NamedKey {
  const char* name;
  uint8_t code;                       // 0: an extended key,
  ExtendedKey key = ExtendedKey::up;  // ... this one, with no modifier held
};

// The order is part of the compact form, which stores a key's place in this table: moving or
// removing an entry changes what existing compact scripts mean, so new keys go at the end. Names
// must be in capitals, as same_name raises only the script's side.
constexpr NamedKey named_keys[] = {
    {"ESC", 27},
    {"ENTER", 13},
    {"SPACE", 32},
    {"TAB", 9},
    {"BACKSPACE", 8},
    {"CTRL-C", 3},
    {"UP", 0, ExtendedKey::up},
    {"DOWN", 0, ExtendedKey::down},
    {"LEFT", 0, ExtendedKey::left},
    {"RIGHT", 0, ExtendedKey::right},
    {"HOME", 0, ExtendedKey::home},
    {"END", 0, ExtendedKey::end},
    {"PGUP", 0, ExtendedKey::page_up},
    {"PGDN", 0, ExtendedKey::page_down},
    {"INS", 0, ExtendedKey::insert},
    {"DEL", 0, ExtendedKey::del},
    {"F1", 0, ExtendedKey::f1},
    {"F2", 0, ExtendedKey::f2},
    {"F3", 0, ExtendedKey::f3},
    {"F4", 0, ExtendedKey::f4},
    {"F5", 0, ExtendedKey::f5},
    {"F6", 0, ExtendedKey::f6},
    {"F7", 0, ExtendedKey::f7},
    {"F8", 0, ExtendedKey::f8},
    {"F9", 0, ExtendedKey::f9},
    {"F10", 0, ExtendedKey::f10},
    {"F11", 0, ExtendedKey::f11},
    {"F12", 0, ExtendedKey::f12},
};

uint8_t named_scan(const NamedKey& key) {
  return key.code == 0 ? extended_scan(key.key, Modifier::none) : ascii_scan(key.code);
}

bool is_printable(uint8_t c) {
  // Space (32) is left out: it separates events, so a script has to write it as SPACE.
  return c >= 33 && c <= 126;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The whole of text as a number from 0 to 255.
bool parse_byte(std::string_view text, uint8_t& value) {
  unsigned number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "12x". On false, value is not touched.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number > 255)
    return false;
  value = static_cast<uint8_t>(number);
  return true;
}

// Names match whatever their case: "esc", "Esc" and "ESC" are one key.
bool same_name(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  return true;
}

// Shown in a message: at most 40 characters, anything not printable as '?'.
std::string shown(std::string_view text) {
  std::string out(text.substr(0, 40));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  if (text.size() > 40) out += "...";
  return out;
}

// The key of an event; false with why set to what is wrong with it.
bool parse_key(std::string_view text, uint8_t& code, uint8_t& scan, std::string& why) {
  if (text.empty()) {
    why = "no key after the colon";
    return false;
  }
  // Tested before the '#' form, so that "5:#" is the key '#' itself and not a code with its number
  // missing.
  if (text.size() == 1) {
    auto c = static_cast<uint8_t>(text[0]);
    if (!is_printable(c)) {
      why = "the key is no printable character (#CODE gives any code)";
      return false;
    }
    code = c;
    scan = ascii_scan(c);
    return true;
  }
  if (text[0] == '#') {
    std::string_view number = text.substr(1);
    std::size_t slash = number.find('/');
    // The scan code stays 0 when no slash follows: "#27" is code 27 with scan 0, "#27/1" has scan
    // 1.
    scan = 0;
    if (!parse_byte(number.substr(0, slash), code)) {
      why = "the code '" + shown(number.substr(0, slash)) + "' in '" + shown(text) +
            "' is not a number from 0 to 255";
      return false;
    }
    if (slash != std::string_view::npos && !parse_byte(number.substr(slash + 1), scan)) {
      why = "the scan code '" + shown(number.substr(slash + 1)) + "' in '" + shown(text) +
            "' is not a number from 0 to 255";
      return false;
    }
    return true;
  }
  for (const NamedKey& key : named_keys) {
    if (same_name(text, key.name)) {
      code = key.code;
      scan = named_scan(key);
      return true;
    }
  }
  // The names in full, F1 to F12 in short: the page has no --help to list them.
  std::string names;
  for (const NamedKey& key : named_keys) {
    const std::string_view name = key.name;
    // Skips F2 to F12, since the entry for F1 stands for the whole range.
    if (name.size() > 1 && name[0] == 'F' && name[1] >= '0' && name[1] <= '9' && name != "F1")
      continue;
    names += names.empty() ? "" : ", ";
    names += name == "F1" ? "F1 to F12" : name;
  }
  why = "the key '" + shown(text) + "' is not a character, a key name (" + names +
        "), #CODE or #CODE/SCAN";
  return false;
}

// Where an event stands in the script, counted from 1: "word 3 of line 2".
std::string position(std::string_view script, std::size_t at) {
  std::size_t line = 1, word = 0;
  bool in_word = false;
  // Runs up to and including `at`, so the word that starts there is counted.
  for (std::size_t i = 0; i <= at && i < script.size(); ++i) {
    if (script[i] == '\n') {
      ++line;
      word = 0;
      in_word = false;
    } else if (is_space(script[i])) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++word;
    }
  }
  return "word " + std::to_string(word) + " of line " + std::to_string(line);
}

// Returns false so that a caller can return its result directly. It empties the events but does
// not know the stop frame, which callers reset themselves.
bool refuse(std::string_view script, std::size_t at, std::string_view event, const std::string& why,
            std::vector<KeyEvent>& events, std::string& error) {
  error = position(script, at) + ", '" + shown(event) + "': " + why;
  events.clear();
  return false;
}

// The compact form (see key_script.h).
constexpr std::string_view compact_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char compact_mark = '.';
constexpr char compact_named = '-';
constexpr char compact_code = '_';
// Of the 94 printable characters from 33 to 126, 62 are letters or digits, which leaves 32; the 28
// names make it 60. The number is written as one digit of 64, so only four more names fit.
constexpr std::size_t compact_named_count = 32 + std::size(named_keys);

bool is_alnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The named key n of the compact form: a printable character that is no
// letter or digit, by code, then the names.
void compact_named_key(std::size_t n, uint8_t& code, uint8_t& scan) {
  // n must be below compact_named_count, or this reads past the table.
  if (n >= 32) {
    const NamedKey& key = named_keys[n - 32];
    code = key.code;
    scan = named_scan(key);
    return;
  }
  for (int c = 33; c <= 126; ++c) {
    if (is_alnum(static_cast<uint8_t>(c))) continue;
    // Counts n down over the characters that qualify: 0 is '!' (33) and 2 is '#' (35).
    if (n-- == 0) {
      code = static_cast<uint8_t>(c);
      scan = ascii_scan(code);
      return;
    }
  }
}

// Writes five bits per digit, the lowest first; a digit of 32 or more says that another follows.
// 40 is 8 + 1 * 32, so it becomes digit 40 ('o'), then digit 1 ('B'): "oB".
void append_compact_number(uint64_t n, std::string& out) {
  while (n >= 32) {
    out += compact_digits[32 + (n & 31)];
    n >>= 5;
  }
  out += compact_digits[n];
}

// Tries the shortest form first: one character for a letter or digit with its usual scan code, two
// for a named key, four for any other pair.
void append_compact_key(uint8_t code, uint8_t scan, std::string& out) {
  if (is_alnum(code) && scan == ascii_scan(code)) {
    out += static_cast<char>(code);
    return;
  }
  for (std::size_t n = 0; n < compact_named_count; ++n) {
    uint8_t named_code = 0, named_scan_code = 0;
    compact_named_key(n, named_code, named_scan_code);
    if (named_code == code && named_scan_code == scan) {
      out += compact_named;
      out += compact_digits[n];
      return;
    }
  }
  // Sixteen bits go into three digits of six bits, the highest first. Code 27 with scan 0 is 6912,
  // which splits into 1, 44 and 0: "_BsA".
  const unsigned both = static_cast<unsigned>(code) << 8 | scan;
  out += compact_code;
  out += compact_digits[both >> 12];
  out += compact_digits[(both >> 6) & 63];
  out += compact_digits[both & 63];
}

// Reads the compact form of script, which starts at `at` with the mark.
class CompactReader {
 public:
  // Keeps only a view, so the script's text must outlive the reader. Trailing spaces are cut off
  // because a file's last newline would otherwise be read as a digit.
  CompactReader(std::string_view script, std::size_t at) : script_(script), at_(at + 1) {
    end_ = script_.size();
    while (end_ > at_ && is_space(script_[end_ - 1]))
      --end_;
  }

  // The stop frame comes first, then pairs of a frame step and a key up to the end. On failure,
  // events and stop_frame may already be partly filled; parse_key_script clears them.
  bool read(std::vector<KeyEvent>& events, int64_t& stop_frame, std::string& error) {
    uint64_t stop = 0;
    if (!number("the stop frame", stop, error)) return false;
    stop_frame = static_cast<int64_t>(stop);
    int64_t frame = 0;
    while (at_ < end_) {
      const std::size_t start = at_;
      uint64_t delta = 0;
      if (!number("a frame", delta, error)) return false;
      // Compared before the addition, as the sum could overflow a signed number.
      if (delta > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - frame))
        return fail(start, "the frame is past the largest one a script can hold", error);
      frame += static_cast<int64_t>(delta);
      // Only the first step can fail here: a later step of 0 means the same frame as the key
      // before.
      if (frame < 1) return fail(start, "the first key's frame is 0 (frames count from 1)", error);
      uint8_t code = 0, scan = 0;
      if (!key(code, scan, error)) return false;
      events.push_back(KeyEvent{frame, code, scan});
    }
    return true;
  }

 private:
  // "character 7 of the compact script, 'x': why".
  bool fail(std::size_t at, const std::string& why, std::string& error) const {
    const char c = at < end_ ? script_[at] : ' ';
    error = at < end_ ? "character " + std::to_string(at + 1) + " of the compact script, '" +
                            shown(std::string_view(&c, 1)) + "': " + why
                      : "the compact script ends early: " + why;
    return false;
  }

  bool digit(const char* what, std::size_t& value, std::string& error) {
    // at_ moves on only after a valid digit, so a message points at the character that failed.
    if (at_ >= end_) return fail(at_, std::string(what) + " is missing", error);
    value = compact_digits.find(script_[at_]);
    if (value == std::string_view::npos)
      return fail(at_, "not a character of the compact form (A-Z, a-z, 0-9, - and _)", error);
    ++at_;
    return true;
  }

  // The reverse of append_compact_number: "oB" gives 8 from 'o', which goes on, and 1 << 5 from
  // 'B', together 40.
  bool number(const char* what, uint64_t& value, std::string& error) {
    value = 0;
    for (int shift = 0;; shift += 5) {
      const std::size_t start = at_;
      std::size_t d = 0;
      if (!digit(what, d, error)) return false;
      const uint64_t part = d & 31;
      // The first test keeps the shift below 64, the second finds bits pushed out at the top, and
      // the third keeps the total within int64_t, so that the caller's cast cannot turn negative.
      if (shift > 60 || (part << shift) >> shift != part ||
          (part << shift) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - value)
        return fail(start, std::string(what) + " is past the largest one a script can hold", error);
      value |= part << shift;
      if (d < 32) return true;
    }
  }

  bool key(uint8_t& code, uint8_t& scan, std::string& error) {
    if (at_ >= end_) return fail(at_, "a key is missing after its frame", error);
    const auto c = static_cast<uint8_t>(script_[at_]);
    const std::size_t start = at_++;
    if (is_alnum(c)) {
      code = c;
      scan = ascii_scan(c);
      return true;
    }
    std::size_t n = 0;
    if (c == compact_named) {
      if (!digit("a named key", n, error)) return false;
      // Digits 60 to 63 are valid characters but name no key.
      if (n >= compact_named_count)
        return fail(at_ - 1, "there are " + std::to_string(compact_named_count) + " named keys",
                    error);
      compact_named_key(n, code, scan);
      return true;
    }
    if (c == compact_code) {
      std::size_t both = 0;
      for (int i = 0; i < 3; ++i) {
        if (!digit("a key code", n, error)) return false;
        both = both << 6 | n;
      }
      // Three digits can hold 18 bits, two more than a code and a scan code fill.
      if (both > 0xFFFF) return fail(at_ - 3, "the key code is more than 16 bits", error);
      code = static_cast<uint8_t>(both >> 8);
      scan = static_cast<uint8_t>(both);
      return true;
    }
    return fail(start,
                "not a key (a letter or digit, - and a named key, or _ and a code and scan code)",
                error);
  }

  std::string_view script_;
  std::size_t at_;
  std::size_t end_;
};

std::size_t first_non_space(std::string_view script) {
  std::size_t i = 0;
  while (i < script.size() && is_space(script[i]))
    ++i;
  return i;
}

}  // namespace

bool is_compact_key_script(std::string_view script) {
  const std::size_t i = first_non_space(script);
  // The mark cannot be confused with the other form, where an event starts with its frame number
  // and a comment with '#'.
  return i < script.size() && script[i] == compact_mark;
}

bool compact_key_script(const std::vector<KeyEvent>& events, int64_t stop_frame, std::string& out,
                        std::string& error) {
  out.clear();
  // Sorted in a copy: each frame is written as the step from the one before, and a step backwards
  // would wrap to a huge unsigned number.
  std::vector<KeyEvent> sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  // The list is sorted, so checking its first frame covers the rest.
  if (!sorted.empty() && sorted.front().frame < 1) {
    error = "a key at frame " + std::to_string(sorted.front().frame) +
            ": frames count from 1, so no script holds it";
    return false;
  }
  if (stop_frame < 0) {
    error = "a stop at frame " + std::to_string(stop_frame) + ": frames count from 1";
    return false;
  }
  out += compact_mark;
  // Written even when there is no stop, as the reader expects a number here. Keys a and b, both at
  // frame 3 with their usual scan codes and no stop, give ".ADaAb".
  append_compact_number(static_cast<uint64_t>(stop_frame), out);
  int64_t frame = 0;
  for (const KeyEvent& event : sorted) {
    append_compact_number(static_cast<uint64_t>(event.frame - frame), out);
    append_compact_key(event.code, event.scan, out);
    frame = event.frame;
  }
  return true;
}

// Starts with '#', so the parser skips it as a comment. saved_hidden recognizes a saved script by
// this exact text, so files saved under a different wording would lose their note.
const char key_script_file_header[] =
    "# solids --save-keys: each key before the frame that first saw it; replay with "
    "--headless --keys @FILE";

std::string key_script_file(const std::vector<KeyEvent>& events, int64_t stop_frame) {
  std::vector<KeyEvent> sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  std::string out = key_script_file_header;
  // No valid frame is 0, so the first event begins a new line and does not end up inside the
  // header's comment.
  int64_t line_frame = 0;
  for (const KeyEvent& event : sorted) {
    // Keys of one frame share a line: "3:a 3:b", then "5:ESC" on the next.
    out += line_frame == event.frame ? ' ' : '\n';
    out += key_event_text(event);
    line_frame = event.frame;
  }
  if (stop_frame > 0) {
    out += '\n';
    out += std::to_string(stop_frame);
    out += ":STOP";
  }
  out += '\n';
  return out;
}

bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, int64_t& stop_frame,
                      std::string& error) {
  events.clear();
  stop_frame = 0;
  // A file saved by an editor that marks UTF-8 reads as without the mark.
  constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
  if (script.substr(0, utf8_mark.size()) == utf8_mark) script.remove_prefix(utf8_mark.size());
  if (is_compact_key_script(script)) {
    CompactReader reader(script, first_non_space(script));
    if (reader.read(events, stop_frame, error)) return true;
    // The reader may have stored some events and the stop frame before it met the fault.
    events.clear();
    stop_frame = 0;
    return false;
  }
  std::size_t stop_at = 0;
  std::size_t i = 0;
  while (i < script.size()) {
    if (is_space(script[i])) {
      ++i;
      continue;
    }
    // Only a '#' where an event would start opens a comment; the one in "5:#27" is part of its
    // key.
    if (script[i] == '#') {  // a comment, to the end of the line
      while (i < script.size() && script[i] != '\n')
        ++i;
      continue;
    }
    std::size_t start = i;
    while (i < script.size() && !is_space(script[i]))
      ++i;
    std::string_view event = script.substr(start, i - start);
    // The first colon divides, so "5::" is the colon key at frame 5.
    std::size_t colon = event.find(':');
    if (colon == std::string_view::npos) {
      stop_frame = 0;
      return refuse(script, start, event, "no colon: an event is FRAME:KEY or FRAME:STOP", events,
                    error);
    }
    int64_t frame = 0;
    auto [end, ec] = std::from_chars(event.data(), event.data() + colon, frame);
    // Refuses an empty frame, one too large for int64_t, one with other characters in it, and 0 or
    // less.
    if (colon == 0 || ec != std::errc() || end != event.data() + colon || frame < 1) {
      stop_frame = 0;
      return refuse(script, start, event,
                    "the frame '" + shown(event.substr(0, colon)) +
                        "' is not a whole number from 1 (frames count from 1)",
                    events, error);
    }
    std::string_view key = event.substr(colon + 1);
    if (same_name(key, "STOP")) {
      // A frame is at least 1 here, so a nonzero stop_frame shows that a STOP came before, and
      // stop_at then says where.
      if (stop_frame != 0) {
        const std::string first = std::to_string(stop_frame) + ":STOP";
        stop_frame = 0;
        return refuse(script, start, event,
                      "a second STOP, after " + first + " at " + position(script, stop_at) +
                          ": a script stops once",
                      events, error);
      }
      stop_frame = frame;
      stop_at = start;
      continue;
    }
    uint8_t code = 0;
    uint8_t scan = 0;
    std::string why;
    if (!parse_key(key, code, scan, why)) {
      stop_frame = 0;
      return refuse(script, start, event, why, events, error);
    }
    events.push_back(KeyEvent{frame, code, scan});
  }
  return true;
}

bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, std::string& error) {
  int64_t stop_frame = 0;
  if (!parse_key_script(script, events, stop_frame, error)) return false;
  // For callers that cannot act on a stop: the script is refused whole, and the STOP is not
  // silently dropped.
  if (stop_frame != 0) {
    events.clear();
    error = "this key script may not stop the run (" + std::to_string(stop_frame) + ":STOP)";
    return false;
  }
  return true;
}

// Writes the first form that parse_key reads back as the same code and scan code: the character, a
// name, #CODE, then #CODE/SCAN. The length returned does not count the closing zero.
std::size_t key_event_text(const KeyEvent& event, char (&out)[key_event_text_size]) {
  int length = std::snprintf(out, sizeof out, "%lld:", static_cast<long long>(event.frame));
  char* key = out + length;
  std::size_t room = sizeof out - static_cast<std::size_t>(length);
  if (is_printable(event.code) && event.scan == ascii_scan(event.code)) {
    return static_cast<std::size_t>(length + std::snprintf(key, room, "%c", event.code));
  }
  for (const NamedKey& named : named_keys) {
    if (named.code == event.code && named_scan(named) == event.scan)
      return static_cast<std::size_t>(length + std::snprintf(key, room, "%s", named.name));
  }
  // The scan code can be left out here because parse_key takes a missing one as 0.
  if (event.scan == 0)
    return static_cast<std::size_t>(length + std::snprintf(key, room, "#%u", event.code));
  return static_cast<std::size_t>(length +
                                  std::snprintf(key, room, "#%u/%u", event.code, event.scan));
}

std::string key_event_text(const KeyEvent& event) {
  char text[key_event_text_size];
  return std::string(text, key_event_text(event, text));
}

KeyScript::KeyScript(std::vector<KeyEvent> events) : events_(std::move(events)) {
  // Events of one frame keep their script order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
}

void KeyScript::feed(int64_t frame) {
  // Takes overdue events as well as this frame's, so none is lost when frame numbers are skipped.
  // next_ only moves forward and is shared with take_next, so each event is pushed once.
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    key_push(events_[next_].code, events_[next_].scan);
    ++next_;
  }
}

// Pushes the next event whatever its frame; false means that none is left.
bool KeyScript::take_next() {
  if (next_ >= events_.size()) return false;
  key_push(events_[next_].code, events_[next_].scan);
  ++next_;
  return true;
}

// The views point at string literals, so they stay valid for the whole run.
std::vector<std::string_view> key_script_names() {
  std::vector<std::string_view> names;
  for (const NamedKey& key : named_keys)
    names.push_back(key.name);
  return names;
}
