// Parsing and feeding key scripts.
#include "launcher/key_script.h"

#include <algorithm>
#include <charconv>

#include "pc/keyboard.h"

namespace {

struct NamedKey {
  const char* name;
  uint8_t code;
  uint8_t scan;  // non-zero: an extended key, delivered as code 0 with this scan code
};

constexpr NamedKey named_keys[] = {
    {"ESC", 27, 0},   {"ENTER", 13, 0}, {"SPACE", 32, 0}, {"TAB", 9, 0},   {"BACKSPACE", 8, 0},
    {"CTRL-C", 3, 0}, {"UP", 0, 72},    {"DOWN", 0, 80},  {"LEFT", 0, 75}, {"RIGHT", 0, 77},
    {"HOME", 0, 71},  {"END", 0, 79},   {"PGUP", 0, 73},  {"PGDN", 0, 81}, {"INS", 0, 82},
    {"DEL", 0, 83},   {"F1", 0, 59},    {"F2", 0, 60},    {"F3", 0, 61},   {"F4", 0, 62},
    {"F5", 0, 63},    {"F6", 0, 64},    {"F7", 0, 65},    {"F8", 0, 66},   {"F9", 0, 67},
    {"F10", 0, 68},   {"F11", 0, 133},  {"F12", 0, 134},
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool parse_key(std::string_view text, uint8_t& code, uint8_t& scan) {
  scan = 0;
  if (text.size() == 1) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 33 || c > 126) return false;
    code = c;
    return true;
  }
  if (text.size() >= 2 && text[0] == '#') {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 255) return false;
    code = static_cast<uint8_t>(value);
    return true;
  }
  for (const NamedKey& key : named_keys) {
    if (text == key.name) {
      code = key.code;
      scan = key.scan;
      return true;
    }
  }
  return false;
}

}  // namespace

bool parse_key_script(std::string_view script, std::vector<KeyEvent>& events, std::string& error) {
  events.clear();
  std::size_t i = 0;
  while (i < script.size()) {
    if (is_space(script[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < script.size() && !is_space(script[i]))
      ++i;
    std::string_view event = script.substr(start, i - start);
    std::size_t colon = event.find(':');
    int64_t frame = 0;
    uint8_t code = 0;
    uint8_t scan = 0;
    bool ok = colon != std::string_view::npos && colon > 0;
    if (ok) {
      auto [end, ec] = std::from_chars(event.data(), event.data() + colon, frame);
      ok = ec == std::errc() && end == event.data() + colon && frame >= 1;
    }
    if (ok) ok = parse_key(event.substr(colon + 1), code, scan);
    if (!ok) {
      std::string shown(event.substr(0, 40));
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
      }
      error = "bad key event '" + shown +
              "' (expected FRAME:KEY, FRAME from 1, KEY a character, a key name or #0..#255)";
      events.clear();
      return false;
    }
    events.push_back(KeyEvent{frame, code, scan});
  }
  return true;
}

KeyScript::KeyScript(std::vector<KeyEvent> events) : events_(std::move(events)) {
  // Events of one frame keep their script order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
}

void KeyScript::feed(int64_t frame) {
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    key_push(events_[next_].code, events_[next_].scan);
    ++next_;
  }
}

bool KeyScript::take_next() {
  if (next_ >= events_.size()) return false;
  key_push(events_[next_].code, events_[next_].scan);
  ++next_;
  return true;
}

std::vector<std::string_view> key_script_names() {
  std::vector<std::string_view> names;
  for (const NamedKey& key : named_keys)
    names.push_back(key.name);
  return names;
}
