// The web page's keys and display, natively: keydown fields to PC codes
// through the shared tables, platform keys and keys left to the browser, the
// typematic repeat in place of the browser's, the page converted to the
// canvas's RGBA pixels, the host's pause, steps and rate, and the overlay as
// the page reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/web/display.h"
#include "host/web/keys.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "tests/support_keys.h"

namespace {

using Kind = WebKey::Kind;
constexpr unsigned shift = web_mod::shift, ctrl = web_mod::ctrl, alt = web_mod::alt;

// What key_down() tells the page for a key of that kind, or a platform key.
int action(Kind kind) {
  return page_action(WebKey{kind, {0, 0}});
}
int action(PlatformKey key) {
  return page_action(WebKey{Kind::platform, {0, 0}, key});
}

class WebDisplayTest : public KeyBufferTest {
 protected:
  WebDisplay web;
};

}  // namespace

TEST(WebKeys, KeydownFieldsBecomeThePcCodes) {
  struct Case {
    const char* code;
    const char* key;
    unsigned mods;
    int pc_code, scan;
  };
  const Case cases[] = {
      // Characters as the layout types them, with the scan code of the physical key.
      {"KeyO", "o", 0, 'o', 0x18},
      {"KeyO", "O", shift, 'O', 0x18},
      {"KeyZ", "y", 0, 'y', 0x2C},  // a German layout: the key marked Y sits where Z is
      {"Semicolon", ";", 0, ';', 0x27},
      {"Digit3", "#", shift, '#', 0x04},
      {"Slash", "/", 0, '/', 0x35},
      {"Space", " ", 0, ' ', 0x39},
      {"Quote", "\xC3\xA9", 0, 0x82, 0x28},  // é, code page 437's 130
      {"Numpad5", "5", web_mod::numlock, '5', 0x4C},
      // The named keys.
      {"Escape", "Escape", 0, 27, 0x01},
      {"Enter", "Enter", 0, 13, 0x1C},
      {"NumpadEnter", "Enter", 0, 13, 0x1C},
      {"Enter", "Enter", ctrl, 10, 0x1C},
      {"Backspace", "Backspace", 0, 8, 0x0E},
      {"Backspace", "Backspace", ctrl, 127, 0x0E},
      {"Tab", "Tab", 0, 9, 0x0F},
      {"Tab", "Tab", shift, 0, 0x0F},
      // Ctrl+letter, the letter as the layout has it.
      {"KeyC", "c", ctrl, 3, 0x2E},
      {"KeyQ", "q", ctrl, 17, 0x10},
      {"KeyR", "p", ctrl, 16, 0x13},       // Dvorak: P where R is, so not the browser's reload
      {"KeyR", "r", ctrl | alt, 0, 0x13},  // Alt as well: the program's Alt+R
      {"KeyZ", "y", ctrl, 25, 0x2C},
      {"BracketLeft", "[", ctrl, 27, 0x1A},
      // Cursor and function keys: 0 and the scan code for the modifier held.
      {"ArrowUp", "ArrowUp", 0, 0, 72},
      {"ArrowUp", "ArrowUp", ctrl, 0, 141},
      {"ArrowLeft", "ArrowLeft", alt, 0, 155},
      {"F1", "F1", 0, 0, 59},
      {"F5", "F5", 0, 0, 63},
      {"F5", "F5", shift, 0, 88},
      {"F12", "F12", 0, 0, 134},
      {"Numpad8", "ArrowUp", 0, 0, 72},  // Num Lock off: the keypad's cursor keys
      {"Delete", "Delete", 0, 0, 83},
      // Alt with a letter or digit.
      {"KeyX", "x", alt, 0, 0x2D},
      {"Digit1", "1", alt, 0, 120},
      {"Equal", "=", alt, 0, 131},
  };
  for (const Case& c : cases) {
    WebKey decision = decide_web_key(c.code, c.key, c.mods);
    EXPECT_EQ(decision.kind, Kind::deliver) << c.code << " " << c.key;
    EXPECT_EQ(decision.key.code, c.pc_code) << c.code << " " << c.key;
    EXPECT_EQ(decision.key.scan, c.scan) << c.code << " " << c.key;
  }
}

TEST(WebKeys, PlatformKeysAndKeysLeftToTheBrowser) {
  struct Case {
    const char* code;
    const char* key;
    unsigned mods;
    Kind kind;
    PlatformKey platform = PlatformKey::fullscreen;  // when kind is platform
  };
  const Case cases[] = {
      {"Enter", "Enter", alt, Kind::platform, PlatformKey::fullscreen},
      {"NumpadEnter", "Enter", alt, Kind::platform, PlatformKey::fullscreen},
      {"F5", "F5", ctrl, Kind::platform, PlatformKey::screenshot},
      {"F7", "F7", ctrl, Kind::platform, PlatformKey::record},
      {"F8", "F8", ctrl, Kind::platform, PlatformKey::overlay},
      {"Pause", "Pause", alt, Kind::platform, PlatformKey::pause},
      {"F9", "F9", ctrl, Kind::platform, PlatformKey::pause},
      {"F10", "F10", ctrl, Kind::platform, PlatformKey::step},
      {"F11", "F11", ctrl, Kind::platform, PlatformKey::slower},
      {"F12", "F12", ctrl, Kind::platform, PlatformKey::faster},
      // With Alt as well they are the program's keys again, as in the window.
      {"F9", "F9", ctrl | alt, Kind::deliver},
      {"F12", "F12", ctrl | alt, Kind::deliver},
      // Modifiers alone, system keys and Meta combinations: the browser's.
      {"ShiftLeft", "Shift", shift, Kind::ignore},
      {"ControlRight", "Control", ctrl, Kind::ignore},
      {"MetaLeft", "Meta", web_mod::meta, Kind::ignore},
      {"KeyC", "c", web_mod::meta, Kind::ignore},
      {"Quote", "Dead", 0, Kind::ignore},
      // The browser's tabs, windows, reload and address bar, Shift or not:
      // by the letter the layout types, else the key's (a Cyrillic layout).
      {"KeyW", "w", ctrl, Kind::ignore},
      {"KeyW", "W", ctrl | shift, Kind::ignore},
      {"KeyT", "t", ctrl, Kind::ignore},
      {"KeyT", "T", ctrl | shift, Kind::ignore},
      {"KeyN", "n", ctrl, Kind::ignore},
      {"KeyN", "N", ctrl | shift, Kind::ignore},
      {"KeyR", "r", ctrl, Kind::ignore},
      {"KeyR", "R", ctrl | shift, Kind::ignore},
      {"KeyL", "l", ctrl, Kind::ignore},
      {"KeyL", "L", ctrl | shift, Kind::ignore},
      {"KeyO", "r", ctrl, Kind::ignore},         // Dvorak's R
      {"KeyR", "\xD0\xBA", ctrl, Kind::ignore},  // к
      {"Tab", "Tab", ctrl, Kind::ignore},
      {"Tab", "Tab", ctrl | shift, Kind::ignore},
      // Neither the program's nor the browser's: Alt alone (the menu bar),
      // characters the PC has no code for.
      {"AltLeft", "Alt", alt, Kind::swallow},
      {"KeyE", "\xE2\x82\xAC", web_mod::altgraph, Kind::swallow},  // €
  };
  for (const Case& c : cases) {
    const WebKey decision = decide_web_key(c.code, c.key, c.mods);
    EXPECT_EQ(decision.kind, c.kind) << c.code << " " << c.key;
    if (decision.kind == Kind::platform) {
      EXPECT_EQ(decision.platform, c.platform) << c.code;
    }
  }
  // AltGr is neither Ctrl nor Alt: it types the layout's character.
  WebKey at = decide_web_key("KeyQ", "@", ctrl | alt | web_mod::altgraph);
  EXPECT_EQ(at.kind, Kind::deliver);
  EXPECT_EQ(at.key.code, '@');
}

TEST(WebKeys, ScanCodesOfPhysicalKeys) {
  EXPECT_EQ(pc_scan_of_code("KeyA"), 0x1E);
  EXPECT_EQ(pc_scan_of_code("Digit0"), 0x0B);
  EXPECT_EQ(pc_scan_of_code("F10"), 0x44);
  EXPECT_EQ(pc_scan_of_code("NumpadAdd"), 0x4E);
  EXPECT_EQ(pc_scan_of_code("F13"), 0);
  EXPECT_EQ(pc_scan_of_code("Fn"), 0);
  EXPECT_EQ(pc_scan_of_code("Key"), 0);
  EXPECT_EQ(pc_scan_of_code(""), 0);
}

TEST_F(WebDisplayTest, KeysGoIntoTheBufferAndRepeatOnOurOwnRhythm) {
  host_display_install(&web);
  // Pressed 600 ms ago and held: the first repeat came at 500 ms, then one
  // every 1/30 s; pump() (bioskey(1)) delivers what is due.
  const int64_t pressed = now_ms() - 600;
  EXPECT_EQ(web.key_down("KeyM", "m", 0, false, pressed), action(Kind::deliver));
  // The browser's own auto-repeat is not used.
  EXPECT_EQ(web.key_down("KeyM", "m", 0, true, pressed + 10), action(Kind::deliver));
  EXPECT_EQ(key_buffer_count(), 1);
  bioskey(1);
  std::vector<PcKey> held = drain_buffer();
  ASSERT_GE(held.size(), 1u + 1 + 2);  // the press, the first repeat, two or more at 30 a second
  ASSERT_LE(held.size(), 1u + 1 + 6);
  for (const PcKey& key : held) {
    EXPECT_EQ(key.code, 'm');
    EXPECT_EQ(key.scan, 0x32);
  }
  // Released: no more.
  web.key_up("KeyM");
  bioskey(1);
  EXPECT_EQ(key_buffer_count(), 0);
  // Another key going down, even one for nobody, stops the held one repeating.
  web.key_down("KeyN", "n", 0, false, now_ms() - 600);
  web.key_down("ShiftLeft", "Shift", shift, false, now_ms());
  bioskey(1);
  EXPECT_EQ(drain_buffer().size(), 1u);
  // Platform keys and ignored keys push nothing.
  EXPECT_EQ(web.key_down("F5", "F5", ctrl, false, 0), action(PlatformKey::screenshot));
  EXPECT_EQ(web.key_down("ShiftLeft", "Shift", shift, false, 0), action(Kind::ignore));
  EXPECT_EQ(key_buffer_count(), 0);
  // The on-screen keys type characters with their scan codes.
  web.type('o');
  web.type(27);
  std::vector<PcKey> typed = drain_buffer();
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].code, 'o');
  EXPECT_EQ(typed[0].scan, 0x18);
  EXPECT_EQ(typed[1].code, 27);
  EXPECT_EQ(typed[1].scan, 0x01);
}

TEST_F(WebDisplayTest, PresentConvertsThePageToRgbaAndKeepsItsColourNumbers) {
  std::vector<uint8_t> pixels(screen_width * screen_height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i * 7 + i / screen_width) % 16);
  EXPECT_EQ(web.presents(), 0u);
  web.present(pixels.data());
  EXPECT_EQ(web.presents(), 1u);
  for (size_t i = 0; i < pixels.size(); i += 997) {
    ASSERT_EQ(web.page()[i], pixels[i]);
    const uint32_t rgb = ega_palette_rgb[pixels[i]];
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(web.rgba() + i);
    EXPECT_EQ(rgba[0], rgb >> 16 & 0xFF) << i;
    EXPECT_EQ(rgba[1], rgb >> 8 & 0xFF) << i;
    EXPECT_EQ(rgba[2], rgb & 0xFF) << i;
    EXPECT_EQ(rgba[3], 0xFF) << i;
  }
  web.reset();
  EXPECT_EQ(web.presents(), 0u);
  EXPECT_EQ(web.page()[1], 0);
}

TEST_F(WebDisplayTest, PauseStepsAndTheRateAreTheHostsAndReachNoProgram) {
  host_display_install(&web);
  web.start_fps(70);
  EXPECT_FALSE(web.control().holding());
  EXPECT_EQ(web.key_down("F9", "F9", ctrl, false, 0), action(PlatformKey::pause));
  EXPECT_TRUE(web.control().holding());
  // A step lets exactly one frame through; the browser's repeat of the key
  // is not a second step.
  EXPECT_EQ(web.key_down("F10", "F10", ctrl, false, 0), action(PlatformKey::step));
  EXPECT_EQ(web.key_down("F10", "F10", ctrl, true, 10), action(PlatformKey::step));
  EXPECT_FALSE(web.control().holding());
  EXPECT_TRUE(web.take_step());
  EXPECT_FALSE(web.take_step());
  EXPECT_TRUE(web.control().holding());
  EXPECT_EQ(web.key_down("Pause", "Pause", alt, false, 0), action(PlatformKey::pause));
  EXPECT_FALSE(web.control().paused());
  // The window's ladder, from wherever ?fps= started it.
  EXPECT_EQ(web.key_down("F12", "F12", ctrl, false, 0), action(PlatformKey::faster));
  EXPECT_EQ(web.control().fps(), 140);
  web.start_fps(50);
  web.key_down("F11", "F11", ctrl, false, 0);
  EXPECT_EQ(web.control().fps(), 35);
  EXPECT_EQ(web.key_down("F8", "F8", ctrl, false, 0), action(PlatformKey::overlay));
  EXPECT_TRUE(web.overlay_on());
  EXPECT_EQ(key_buffer_count(), 0);
  // A fresh run goes on unpaused, at the rate and with the overlay chosen.
  web.key_down("F9", "F9", ctrl, false, 0);
  web.reset();
  EXPECT_FALSE(web.control().paused());
  EXPECT_EQ(web.control().fps(), 35);
  EXPECT_TRUE(web.overlay_on());
}
