// The web back-end; see display.h.
#include "host/web/display.h"

#include <cstring>

#include "pc/graphics.h"
#include "pc/keyboard.h"

namespace {

// Keeps the page last presented both as colour numbers and as RGBA pixels, and feeds the browser's
// key events to the key intake. key_down() and key_up() hash the event's code to the same number,
// which pairs a release with its press; pump() hands the intake the time for its repeats. type()
// goes past the intake, straight to the key buffer.
uint32_t fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text)
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// KeyRepeat tells physical keys apart by number: the event's code, hashed.
int key_id(std::string_view code) {
  // The mask drops the top bit, so the number is never negative as an int.
  return static_cast<int>(fnv1a(code) & 0x7FFFFFFF);
}

}  // namespace

void web_colours(uint32_t (&colours)[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = ega_palette_rgb[i];
    // Red and blue change places under a full alpha: 0xAA5500 becomes 0xFF0055AA.
    colours[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
}

WebDisplay::WebDisplay()
    : converter_([] {
        uint32_t colours[16];
        web_colours(colours);
        return PageConverter(colours);
      }()) {}

void WebDisplay::present(const uint8_t* pixels) {
  std::memcpy(page_, pixels, sizeof page_);
  converter_.convert(pixels, screen_width, screen_height, rgba_, screen_width * 4);
  ++presents_;
}

void WebDisplay::pump() {
  intake_.deliver_due(now_ms());
}

int WebDisplay::key_down(std::string_view code, std::string_view key, unsigned mods, bool repeat,
                         int64_t now) {
  const WebKey decision = decide_web_key(code, key, mods);
  if (!repeat) intake_.press(key_id(code), host_key(decision), now);  // the repeat is ours (pump)
  return page_action(decision);
}

void WebDisplay::key_up(std::string_view code) {
  intake_.release(key_id(code));
}

void WebDisplay::type(uint8_t code) {
  key_push(code, ascii_scan(code));
}

void WebDisplay::reset() {
  intake_.release_all();
  // Tested first, because the toggle would pause a run that is going.
  if (controls_.run().paused()) controls_.run().toggle_pause();
  presents_ = 0;
  std::memset(page_, 0, sizeof page_);
  std::memset(rgba_, 0, sizeof rgba_);
}
