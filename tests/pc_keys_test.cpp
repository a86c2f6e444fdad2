// Keys as the PC delivers them: the window's key-down decisions, the
// terminal's byte decoder, the shared code tables and the typematic repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/pc_keys.h"
#include "host/terminal/keys.h"
#include "host/window/keys.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "tests/support_keys.h"

namespace {

class KeysTest : public KeyBufferTest {};

}  // namespace

TEST(KeyTables, ExtendedScanCodesFollowTheModifier) {
  struct Case {
    ExtendedKey key;
    Modifier modifier;
    int scan;
  };
  const Case cases[] = {
      {ExtendedKey::f1, Modifier::none, 59},        {ExtendedKey::f10, Modifier::none, 68},
      {ExtendedKey::f1, Modifier::shift, 84},       {ExtendedKey::f1, Modifier::ctrl, 94},
      {ExtendedKey::f1, Modifier::alt, 104},        {ExtendedKey::f11, Modifier::none, 133},
      {ExtendedKey::f12, Modifier::alt, 140},       {ExtendedKey::up, Modifier::none, 72},
      {ExtendedKey::down, Modifier::none, 80},      {ExtendedKey::left, Modifier::none, 75},
      {ExtendedKey::right, Modifier::none, 77},     {ExtendedKey::home, Modifier::none, 71},
      {ExtendedKey::end, Modifier::none, 79},       {ExtendedKey::page_up, Modifier::none, 73},
      {ExtendedKey::page_down, Modifier::none, 81}, {ExtendedKey::insert, Modifier::none, 82},
      {ExtendedKey::del, Modifier::none, 83},       {ExtendedKey::left, Modifier::ctrl, 115},
      {ExtendedKey::right, Modifier::ctrl, 116},    {ExtendedKey::page_up, Modifier::ctrl, 132},
      {ExtendedKey::up, Modifier::shift, 72},
  };
  for (const Case& c : cases)
    EXPECT_EQ(extended_scan(c.key, c.modifier), c.scan)
        << static_cast<int>(c.key) << " mod " << static_cast<int>(c.modifier);
}

TEST(KeyTables, AsciiScanCodesOfAUsKeyboard) {
  const std::pair<int, int> cases[] = {
      {'a', 0x1E}, {'A', 0x1E}, {'q', 0x10}, {'z', 0x2C}, {'1', 0x02}, {'!', 0x02}, {'0', 0x0B},
      {' ', 0x39}, {';', 0x27}, {':', 0x27}, {'/', 0x35}, {'~', 0x29}, {27, 0x01},  {13, 0x1C},
      {8, 0x0E},   {9, 0x0F},   {3, 0x2E},   {26, 0x2C},  {128, 0}};
  for (auto [c, scan] : cases)
    EXPECT_EQ(ascii_scan(static_cast<uint8_t>(c)), scan) << c;
}

TEST(KeyTables, UnicodeToCodePage437) {
  EXPECT_EQ(unicode_to_cp437('A'), 'A');
  EXPECT_EQ(unicode_to_cp437(0x00E9), 130);  // é
  EXPECT_EQ(unicode_to_cp437(0x00C7), 128);  // Ç
  EXPECT_EQ(unicode_to_cp437(0x00DF), 225);  // ß
  EXPECT_EQ(unicode_to_cp437(0x00A0), 255);  // no-break space
  EXPECT_EQ(unicode_to_cp437(0x20AC), -1);   // € was not on the PC
  // Every code 128..255 comes from exactly one character.
  std::vector<int> seen(256, 0);
  for (uint32_t cp = 0x80; cp < 0x2600; ++cp) {
    int code = unicode_to_cp437(cp);
    if (code >= 0) ++seen[code];
  }
  for (int code = 128; code < 256; ++code)
    EXPECT_EQ(seen[code], 1) << code;
}

TEST(KeyTables, Utf8Decoding) {
  uint32_t cp = 0;
  EXPECT_EQ(utf8_decode("", cp), 0);
  EXPECT_EQ(utf8_decode("x", cp), 1);
  EXPECT_EQ(cp, 'x');
  EXPECT_EQ(utf8_decode("\xc3\xa9!", cp), 2);
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_EQ(utf8_decode("\xe2\x82\xac", cp), 3);
  EXPECT_EQ(cp, 0x20ACu);
  EXPECT_EQ(utf8_decode("\xf0\x9f\x98\x80", cp), 4);
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(utf8_decode("\xe2\x82", cp), 0);  // incomplete: wait for more
  EXPECT_EQ(utf8_decode("\xff", cp), 1);
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(utf8_decode("\xc3x", cp), 1);  // a broken sequence
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(utf8_decode("\xe0\x80\xaf", cp), 3);  // overlong '/'
  EXPECT_EQ(cp, 0xFFFDu);
}

TEST_F(KeysTest, RepeatStartsAfterHalfASecondAndRunsAtThirtyASecond) {
  KeyRepeat repeat;
  repeat.press(7, PcKey{'x', 0x2D}, 1000);
  EXPECT_EQ(repeat.deliver_due(1499), 0);
  EXPECT_EQ(repeat.next_due_ms(), 1500);
  EXPECT_EQ(repeat.deliver_due(1500), 1);
  // One second of holding after the delay: 30 repeats in all.
  int total = 1;
  for (int64_t t = 1510; t <= 2499; t += 10)
    total += repeat.deliver_due(t);
  EXPECT_EQ(total, 30);
  std::vector<PcKey> keys = drain_buffer();
  ASSERT_EQ(keys.size(), 15u);  // the buffer holds 15; the rest were dropped, as on the PC
  EXPECT_EQ(keys[0].code, 'x');
  EXPECT_EQ(keys[0].scan, 0x2D);

  repeat.release(8);  // another key's release changes nothing
  EXPECT_GT(repeat.deliver_due(2600), 0);
  repeat.release(7);
  EXPECT_EQ(repeat.deliver_due(5000), 0);
  EXPECT_EQ(repeat.next_due_ms(), -1);
}

TEST_F(KeysTest, RepeatFollowsTheLastKeyAndWaitsForTextKeysCharacter) {
  KeyRepeat repeat;
  repeat.press(1, PcKey{'a', 0x1E}, 0);
  repeat.press(2, 1000);  // a text key: its character is not known yet
  EXPECT_EQ(repeat.deliver_due(1600), 0);
  repeat.set_key(1, PcKey{'q', 0x10});  // a key no longer held: ignored
  EXPECT_EQ(repeat.deliver_due(1610), 0);
  repeat.press(3, 2000);
  repeat.set_key(3, PcKey{'b', 0x30});
  EXPECT_EQ(repeat.deliver_due(2499), 0);
  EXPECT_EQ(repeat.deliver_due(2500), 1);
  repeat.release(1);  // an earlier key's release does not stop the held one
  EXPECT_EQ(repeat.deliver_due(2540), 1);
  std::vector<PcKey> keys = drain_buffer();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].code, 'b');
  EXPECT_EQ(keys[1].scan, 0x30);
  // After a long stall the rhythm restarts instead of pouring out repeats.
  EXPECT_EQ(repeat.deliver_due(60000), 1);
  EXPECT_EQ(repeat.deliver_due(60040), 1);
}

TEST(WindowKeys, KeyDownDecisions) {
  using Kind = WindowKey::Kind;
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    Kind kind;
    int code, scan;
    PlatformKey platform = PlatformKey::fullscreen;  // when kind is platform
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, 'a', KMOD_NONE, Kind::text, 0, 0x1E},
      {SDL_SCANCODE_A, 'a', KMOD_LSHIFT | KMOD_CAPS, Kind::text, 0, 0x1E},
      {SDL_SCANCODE_C, 'c', KMOD_LCTRL, Kind::deliver, 3, 0x2E},
      {SDL_SCANCODE_Z, 'z', KMOD_RCTRL, Kind::deliver, 26, 0x2C},
      // AZERTY: the key in Q's place types 'a'; Ctrl with it is Ctrl+A.
      {SDL_SCANCODE_Q, 'a', KMOD_LCTRL, Kind::deliver, 1, 0x10},
      // AltGr types characters (AltGr+Q is @ on a German keyboard).
      {SDL_SCANCODE_Q, 'q', KMOD_RALT | KMOD_LCTRL, Kind::text, 0, 0x10},
      {SDL_SCANCODE_X, 'x', KMOD_LALT, Kind::deliver, 0, 0x2D},
      {SDL_SCANCODE_1, '1', KMOD_LALT, Kind::deliver, 0, 120},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, Kind::deliver, 27, 1},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, Kind::deliver, 13, 28},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, Kind::deliver, 13, 28},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, Kind::deliver, 10, 28},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, Kind::deliver, 9, 15},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, Kind::deliver, 0, 15},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, Kind::deliver, 8, 14},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, Kind::deliver, 0, 72},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, Kind::deliver, 0, 115},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, Kind::deliver, 0, 83},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, Kind::deliver, 0, 59},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, Kind::deliver, 0, 84},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, Kind::deliver, 0, 134},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, Kind::deliver, 0, 72},  // Num Lock off
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, Kind::text, 0, 0x48},    // Num Lock on
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, Kind::ignore, 0, 0},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, Kind::ignore, 0, 0},
      // The platform keys.
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, Kind::platform, 0, 0, PlatformKey::fullscreen},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL, Kind::platform, 0, 0, PlatformKey::screenshot},
      {SDL_SCANCODE_F7, SDLK_F7, KMOD_RCTRL, Kind::platform, 0, 0, PlatformKey::record},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, Kind::deliver, 0, 63},
      // The run's controls: Ctrl+F8 to Ctrl+F12 and Alt+Pause; the same keys
      // otherwise modified still reach the program.
      {SDL_SCANCODE_F8, SDLK_F8, KMOD_LCTRL, Kind::platform, 0, 0, PlatformKey::overlay},
      {SDL_SCANCODE_F9, SDLK_F9, KMOD_RCTRL, Kind::platform, 0, 0, PlatformKey::pause},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LALT, Kind::platform, 0, 0, PlatformKey::pause},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, Kind::platform, 0, 0, PlatformKey::step},
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_LCTRL, Kind::platform, 0, 0, PlatformKey::slower},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL | KMOD_LSHIFT, Kind::platform, 0, 0,
       PlatformKey::faster},
      {SDL_SCANCODE_F9, SDLK_F9, KMOD_NONE, Kind::deliver, 0, 67},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT, Kind::deliver, 0, 113},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, Kind::deliver, 0, 136},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, Kind::ignore, 0, 0},
  };
  for (const Case& c : cases) {
    WindowKey key = decide_window_key(c.scancode, c.sym, c.mod);
    EXPECT_EQ(key.kind, c.kind) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
    if (key.kind == Kind::deliver || key.kind == Kind::text) {
      EXPECT_EQ(key.key.code, c.code) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
      EXPECT_EQ(key.key.scan, c.scan) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
    }
    if (key.kind == Kind::platform) {
      EXPECT_EQ(key.platform, c.platform) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
    }
  }
}

namespace {

std::vector<TerminalKey> decode(std::initializer_list<std::string_view> chunks,
                                bool time_out_at_end = true) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (std::string_view chunk : chunks) {
    decoder.feed(chunk);
    keys.insert(keys.end(), decoder.keys(), decoder.keys() + decoder.count());
    decoder.clear();
  }
  if (time_out_at_end) decoder.timeout();
  keys.insert(keys.end(), decoder.keys(), decoder.keys() + decoder.count());
  return keys;
}

std::string describe(const std::vector<TerminalKey>& keys) {
  std::string text;
  for (const TerminalKey& k : keys) {
    if (k.kind == TerminalKey::Kind::deliver) {
      text += '(' + std::to_string(k.key.code) + ',' + std::to_string(k.key.scan) + ')';
      continue;
    }
    constexpr const char* names[] = {"[fullscreen]", "[shot]", "[rec]",    "[overlay]",
                                     "[pause]",      "[step]", "[slower]", "[faster]"};
    text += names[static_cast<int>(k.platform)];
  }
  return text;
}

}  // namespace

TEST(TerminalKeys, SequencesAndBytesDecodeToPcKeys) {
  struct Case {
    std::string_view input;
    std::string expected;
  };
  const Case cases[] = {
      {"o", "(111,24)"},
      {"O", "(79,24)"},
      {"\r", "(13,28)"},
      {"\x7f", "(8,14)"},
      {"\t", "(9,15)"},
      {"\x03", "(3,46)"},  // Ctrl+C is a key, not a signal
      {"\x1b[A", "(0,72)"},
      {"\x1bOA", "(0,72)"},  // application cursor mode
      {"\x1b[D\x1b[C\x1b[B", "(0,75)(0,77)(0,80)"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", "(0,71)(0,79)(0,71)(0,79)"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "(0,82)(0,83)(0,73)(0,81)"},
      {"\x1bOP\x1bOS", "(0,59)(0,62)"},
      {"\x1b[11~\x1b[15~\x1b[21~\x1b[24~", "(0,59)(0,63)(0,68)(0,134)"},
      {"\x1b[[A\x1b[[E", "(0,59)(0,63)"},  // Linux console F1, F5
      {"\x1b[1;5D\x1b[1;5C", "(0,115)(0,116)"},
      {"\x1b[1;2P", "(0,84)"},  // Shift+F1
      {"\x1b[15;5~", "[shot]"},
      {"\x1b[18;5~", "[rec]"},
      {"\x1b[19;5~\x1b[20;5~\x1b[21;5~\x1b[23;5~\x1b[24;5~",
       "[overlay][pause][step][slower][faster]"},                // Ctrl+F8 to Ctrl+F12
      {"\x1b[20~\x1b[21;3~\x1b[24;2~", "(0,67)(0,113)(0,136)"},  // F9, Alt+F10, Shift+F12
      {"\x1b[Z", "(0,15)"},
      {"\x1bx", "(0,45)"},  // Alt+x
      {"\x1b", "(27,1)"},   // a lone ESC, after the timeout
      {"\x1b\x1b[A", "(27,1)(0,72)"},
      {"\xc3\xa9", "(130,0)"},  // é
      {"\xe2\x82\xac", ""},     // € has no code
      {"\xff"
       "a",
       "(97,30)"},  // an invalid byte is dropped
      {"\xc3"
       "a",
       "(97,30)"},                               // a broken character too, and what breaks it stays
      {"\x1b[?1;2c", ""},                        // a terminal's report is no key
      {"\x1b]0;title\x07k", "(107,37)"},         // nor is a title report, to BEL
      {"\x1b]11;rgb:0/0/0\x1b\\k", "(107,37)"},  // or to ESC backslash
      {"\x1bP1$r0m\x1b\\", ""},
      {"\x1b]0;t\x1b[A", "(0,72)"},        // ESC ends a string: a new sequence begins
      {"\x1b[<0;10;10M\x1b[I\x1b[O", ""},  // mouse and focus reports
      {"\x1b[1111111111111111111111111111111111111111;;;;;;A;", "(59,39)"},  // overlong
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(decode({c.input})), c.expected) << c.input;
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndTheEscapeTimeout) {
  EXPECT_EQ(describe(decode({"\x1b", "[", "A"})), "(0,72)");
  EXPECT_EQ(describe(decode({"\xc3", "\xa9"})), "(130,0)");
  // Without the timeout a lone ESC stays pending: it may begin a sequence.
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.count(), 0);
  decoder.timeout();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(describe(std::vector<TerminalKey>(decoder.keys(), decoder.keys() + decoder.count())),
            "(27,1)");
  // ESC [ with nothing after it was Alt+[ typed: ESC, then the character.
  EXPECT_EQ(describe(decode({"\x1b["})), "(27,1)(91,26)");
  // A string report cut short stops swallowing keys after the timeout.
  TerminalKeyDecoder strings;
  strings.feed("\x1b]0;ti");
  EXPECT_TRUE(strings.pending());
  strings.timeout();
  strings.feed("k");
  EXPECT_EQ(describe(std::vector<TerminalKey>(strings.keys(), strings.keys() + strings.count())),
            "(107,37)");
}
