// Key scripts: what the parser takes and refuses, the text written back for
// a key, and feeding the events to the keyboard by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "launcher/key_script.h"
#include "pc/keyboard.h"
#include "tests/support.h"

namespace {

// Runs the key-script parser and both of its writers over tables of cases, then feeds parsed
// events to the emulated keyboard. Most tests go through parse(), which gathers the parser's
// outputs in one value, so that a case can check the events, the stop frame and the error
// together. The writers are checked against fixed text and by reading their output back, which
// ties the long form, the compact form and the saved-file layout to one parser. The feeding tests
// share the keyboard's global buffer, so they sit in a fixture that resets it around each test.
struct Parsed {
  bool ok = false;
  std::vector<KeyEvent> events;
  // Starts at -1 because the parser reports "no stop" as 0: a test that expects 0 then also shows
  // that the parser wrote the value, on refusal as well as on success.
  int64_t stop = -1;
  std::string error;
};

Parsed parse(std::string_view script) {
  Parsed p;
  p.ok = parse_key_script(script, p.events, p.stop, p.error);
  return p;
}

// The scan code comes from the key, so "A" and "a" differ in code but share 0x1E. A lone '#' is
// the key itself, while '#' with digits is a decimal code, where leading zeros count for nothing:
// "#007" is 7. A bare code has scan code 0, and "/n" sets it: "#0/141" is code 0 with scan 141.
// Extended keys such as UP have code 0 and are told apart by the scan code alone.
TEST(KeyScriptTest, EachFormOfKeyGivesItsCodeAndScanCode) {
  struct Case {
    const char* key;
    int code, scan;
  } cases[] = {
      {"A", 'A', 0x1E},
      {"a", 'a', 0x1E},
      {"~", '~', 0x29},
      {":", ':', 0x27},
      {"#", '#', 0x04},
      {"ESC", 27, 0x01},
      {"ENTER", 13, 0x1C},
      {"SPACE", 32, 0x39},
      {"TAB", 9, 0x0F},
      {"BACKSPACE", 8, 0x0E},
      {"CTRL-C", 3, 0x2E},
      {"UP", 0, 72},
      {"DOWN", 0, 80},
      {"LEFT", 0, 75},
      {"RIGHT", 0, 77},
      {"HOME", 0, 71},
      {"END", 0, 79},
      {"PGUP", 0, 73},
      {"PGDN", 0, 81},
      {"INS", 0, 82},
      {"DEL", 0, 83},
      {"F1", 0, 59},
      {"F10", 0, 68},
      {"F11", 0, 133},
      {"F12", 0, 134},
      {"#0", 0, 0},
      {"#255", 255, 0},
      {"#007", 7, 0},
      {"#0/141", 0, 141},
      {"#97/0", 'a', 0},
      {"#255/255", 255, 255},
      // Names in any case; a single character is the key as typed.
      {"esc", 27, 0x01},
      {"Enter", 13, 0x1C},
      {"ctrl-c", 3, 0x2E},
      {"Ctrl-C", 3, 0x2E},
      {"f1", 0, 59},
      {"f12", 0, 134},
      {"PgUp", 0, 73},
      {"bAcKsPaCe", 8, 0x0E},
      {"z", 'z', 0x2C},
      {"Z", 'Z', 0x2C},
  };
  for (const Case& c : cases) {
    Parsed p = parse(std::string("7:") + c.key);
    ASSERT_TRUE(p.ok) << c.key << ": " << p.error;
    // Fatal, as the lines below index events[0], which an empty vector does not have.
    ASSERT_EQ(p.events.size(), 1u) << c.key;
    EXPECT_EQ(p.events[0].frame, 7) << c.key;
    EXPECT_EQ(p.events[0].code, c.code) << c.key;
    EXPECT_EQ(p.events[0].scan, c.scan) << c.key;
    EXPECT_EQ(p.stop, 0) << c.key;
  }
}

// Codes and frames are compared separately, so a case shows both which keys came out and that they
// kept the script's order. The byte-order mark stands in a literal of its own before "10:ESC"
// because a hex escape takes in every hex digit that follows it: joined, \xBF would swallow the
// "10".
TEST(KeyScriptTest, WhitespaceCommentsAndStopShapeTheEvents) {
  struct Case {
    const char* script;
    // A C string, so a case here cannot expect a key of code 0: the comparison would end at it.
    // Extended keys belong in the table of the test above.
    const char* keys;  // the events' codes in order, as characters
    std::vector<int64_t> frames;
    // 0 when the script has no STOP; frames count from 1, so 0 is never a real stop.
    int64_t stop;
  } cases[] = {
      {"", "", {}, 0},
      {" \t\r\n\f\v", "", {}, 0},
      {"1:a\t2:b\n3:c\r\n4:d", "abcd", {1, 2, 3, 4}, 0},
      {"3:c 1:a 3:d", "cad", {3, 1, 3}, 0},  // script order, not frame order
      {"# 1:a 2:b\n3:c", "c", {3}, 0},
      {"3:c # 4:d\n5:e", "ce", {3, 5}, 0},
      {"3:c #4:d 5:e\n6:f", "cf", {3, 6}, 0},
      {"#", "", {}, 0},
      {"5:# 6:#", "##", {5, 6}, 0},           // '#' inside a token is the key
      {"5:#120 # x", "x", {5}, 0},            // a code, then a comment
      {"1:a 9:STOP 12:b", "ab", {1, 12}, 9},  // keys after the stop are the notice's
      {"9:STOP", "", {}, 9},
      {"# saved\n2:q\n1:STOP", "q", {2}, 1},
      {"2:q 7:stop", "q", {2}, 7},
      {"7:Stop", "", {}, 7},
      // UTF-8's byte-order mark, as some editors begin a file: nothing.
      {"\xEF\xBB\xBF"
       "10:ESC",
       "\x1b",
       {10},
       0},
      {"\xEF\xBB\xBF"
       ".sBBa",
       "a",
       {1},
       44},  // the compact form too
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.script);
    ASSERT_TRUE(p.ok) << c.script << ": " << p.error;
    std::string keys;
    std::vector<int64_t> frames;
    for (const KeyEvent& e : p.events) {
      keys += static_cast<char>(e.code);
      frames.push_back(e.frame);
    }
    EXPECT_EQ(keys, c.keys) << c.script;
    EXPECT_EQ(frames, c.frames) << c.script;
    EXPECT_EQ(p.stop, c.stop) << c.script;
  }
}

// Covers a missing part, frames below 1 or too large for 64 bits, unknown names, codes and scan
// codes above 255, signs, and stray characters after a valid key.
TEST(KeyScriptTest, RefusesMalformedEventsNamingThem) {
  const char* bad[] = {
      "x",      "1:",    ":a",     "0:a",      "-1:a",     "1:ab",
      "1:#256", "1:##",  "1:#-1",  "1:escape", "a:b",      "1:#1x",
      "1:a#",   "1:#/5", "1:#0/",  "1:#0/256", "1:#0/1/2", "1:#256/0",
      "1:#+1",  "1: ",   "0:STOP", "1:stopp",  "1:STOP:",  "99999999999999999999:a"};
  for (const char* script : bad) {
    // The good event in front shows that a refusal is all or nothing: q has been read by the time
    // the bad word is met, yet no event may be left in the output.
    std::string text = std::string("1:q ") + script;
    Parsed p = parse(text);
    EXPECT_FALSE(p.ok) << script;
    // Looks for the bad word up to its first space, since "1: " reaches the parser as the word
    // "1:". Without a space, find gives npos and substr keeps the whole word.
    EXPECT_NE(p.error.find(std::string(script).substr(0, std::string(script).find(' '))),
              std::string::npos)
        << p.error;
    EXPECT_TRUE(p.events.empty()) << script;
    EXPECT_EQ(p.stop, 0) << script;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line: " << p.error;
  }
  // Two stops are refused whatever their order or what lies between them, and the message names
  // the second one.
  Parsed twice = parse("4:STOP 1:a 6:STOP");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.error.find("6:STOP"), std::string::npos) << twice.error;
  // Bytes that are not printable are shown as '?', so the message stays one line.
  Parsed control = parse("1:\x01\x02");
  EXPECT_FALSE(control.ok);
  EXPECT_NE(control.error.find("1:??"), std::string::npos) << control.error;
}

TEST(KeyScriptTest, AnErrorSaysWhereTheEventIsAndWhetherTheFrameOrTheKeyIsWrong) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"1:esx", "word 1 of line 1, '1:esx': the key 'esx' is not a character, a key name"},
      {"1:a 2:b\n  3:c 4:Fl", "word 2 of line 2, '4:Fl': the key 'Fl' is not a character"},
      {"# a comment: 1 2 3\n5:x:", "word 1 of line 2, '5:x:': the key 'x:' is not"},
      {"1:a\n\n\tx:a", "word 1 of line 3, 'x:a': the frame 'x' is not a whole number from 1"},
      {"0:ESC", "word 1 of line 1, '0:ESC': the frame '0' is not a whole number from 1"},
      {":a", "word 1 of line 1, ':a': the frame '' is not a whole number from 1"},
      {"1:a ESC", "word 2 of line 1, 'ESC': no colon: an event is FRAME:KEY or FRAME:STOP"},
      {"1:", "word 1 of line 1, '1:': no key after the colon"},
      {"1:#300", "word 1 of line 1, '1:#300': the code '300' in '#300' is not a number from 0"},
      {"1:#0/x", "word 1 of line 1, '1:#0/x': the scan code 'x' in '#0/x' is not a number"},
      {"1:\x01", "word 1 of line 1, '1:?': the key is no printable character"},
      {"4:stop\n1:a 6:STOP",
       "word 2 of line 2, '6:STOP': a second STOP, after 4:STOP at word 1 of line 1"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.script);
    EXPECT_FALSE(p.ok) << c.script;
    // rfind from position 0 can match only at the start, so this is a test for a prefix: the table
    // may leave off the end of a long message, but nothing may come before it.
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.script << "\n  said: " << p.error;
  }
}

// The overload without a stop argument has nowhere to report one, so it refuses the word instead
// of dropping it silently.
TEST(KeyScriptTest, TheParserForScriptsThatCannotStopRefusesStop) {
  std::vector<KeyEvent> events;
  std::string error;
  EXPECT_TRUE(parse_key_script("1:a 2:b", events, error)) << error;
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(parse_key_script("1:a 5:STOP", events, error));
  EXPECT_NE(error.find("5:STOP"), std::string::npos) << error;
  // The vector held two events from the first call, so a refusal clears what the caller passed in
  // as well as what was just read.
  EXPECT_TRUE(events.empty());
}

// A name or character is used only when reading it would give back the same scan code. 'a' with
// 0x1E is "a", but with scan 0 it must be "#97", and with 0x1F "#97/31". Code 10 with ENTER's scan
// code is "#10/28", because ENTER reads as 13. A space is written by name, since the character
// itself would separate words. Scan 0 is left off after a code.
TEST(KeyScriptTest, AKeyIsWrittenInItsMostReadableFormThatReadsBack) {
  struct Case {
    int code, scan;
    const char* text;
  } cases[] = {
      {'a', 0x1E, "5:a"},    {'A', 0x1E, "5:A"},     {'#', 0x04, "5:#"},
      {':', 0x27, "5::"},    {'a', 0, "5:#97"},      {'a', 0x1F, "5:#97/31"},
      {27, 0x01, "5:ESC"},   {27, 0, "5:#27"},       {32, 0x39, "5:SPACE"},
      {13, 0x1C, "5:ENTER"}, {10, 0x1C, "5:#10/28"}, {3, 0x2E, "5:CTRL-C"},
      {0, 72, "5:UP"},       {0, 134, "5:F12"},      {0, 141, "5:#0/141"},  // Ctrl+Up
      {0, 0, "5:#0"},        {130, 0, "5:#130"},     {255, 255, "5:#255/255"},
  };
  for (const Case& c : cases) {
    // The casts are needed: braces refuse to narrow an int that is not a constant to uint8_t.
    KeyEvent event{5, static_cast<uint8_t>(c.code), static_cast<uint8_t>(c.scan)};
    EXPECT_EQ(key_event_text(event), c.text) << c.code << "/" << c.scan;
  }
}

TEST(KeyScriptTest, EveryCodeWithEveryScanCodeReadsBackAsItself) {
  // The smallest and the largest frame a script can hold; the largest has 19 digits and so gives
  // the longest text.
  const int64_t frames[] = {1, std::numeric_limits<int64_t>::max()};
  for (int64_t frame : frames) {
    for (int code = 0; code < 256; ++code) {
      for (int scan = 0; scan < 256; ++scan) {
        KeyEvent event{frame, static_cast<uint8_t>(code), static_cast<uint8_t>(scan)};
        std::string text = key_event_text(event);
        // The longest text is 28 characters, 19 for the frame and 9 for ":#255/255". Being
        // strictly less leaves at least one byte of the size over, for a terminating null.
        ASSERT_LT(text.size(), key_event_text_size);
        std::vector<KeyEvent> back;
        std::string error;
        ASSERT_TRUE(parse_key_script(text, back, error)) << text << ": " << error;
        ASSERT_EQ(back.size(), 1u) << text;
        ASSERT_EQ(back[0].frame, frame) << text;
        ASSERT_EQ(back[0].code, code) << text;
        ASSERT_EQ(back[0].scan, scan) << text;
      }
    }
  }
}

class KeyScriptFeedTest : public ::testing::Test {
 protected:
  // The keyboard functions take no object, so keys left by an earlier test would be counted and
  // read here. Resetting afterwards as well keeps this test's keys from the next one.
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }
};

// feed(1) pushes a and b, feed(2) nothing, feed(3) c and d. Events are taken by frame, and those
// of one frame in the order written, which gives "abcd" from "3:c 1:a 3:d 1:b".
TEST_F(KeyScriptFeedTest, ScriptFeedsEventsByFrameInScriptOrder) {
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(parse_key_script("3:c 1:a 3:d 1:b", events, error));
  KeyScript script(events);
  script.feed(1);
  EXPECT_EQ(key_buffer_count(), 2);
  script.feed(2);
  EXPECT_EQ(key_buffer_count(), 2);
  script.feed(3);
  std::string got;
  // bioskey(1) only looks whether a key waits, and getch() removes it; asking first keeps getch()
  // from being called on an empty buffer.
  while (bioskey(1))
    got += static_cast<char>(getch());
  EXPECT_EQ(got, "abcd");
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(script.take_next());
}

// take_next() goes by the same order as feed() but does not wait for the frame: after feed(1) it
// gives y of frame 2, and after feed(9) it gives x of frame 50. Both move one shared position, so
// a key taken by one is not pushed again by the other.
TEST_F(KeyScriptFeedTest, TakeNextPushesTheNextEventWhateverItsFrame) {
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(parse_key_script("9:z 2:y 50:x", events, error));
  KeyScript script(events);
  script.feed(1);
  EXPECT_EQ(key_buffer_count(), 0);
  ASSERT_TRUE(script.take_next());
  // Read at once, so that the count after feed(9) is of newly pushed keys alone.
  EXPECT_EQ(getch(), 'y');
  script.feed(9);  // y is not pushed twice
  EXPECT_EQ(key_buffer_count(), 1);
  EXPECT_EQ(getch(), 'z');
  ASSERT_TRUE(script.take_next());
  EXPECT_EQ(getch(), 'x');
  EXPECT_TRUE(script.done());
}

// The compact form of addresses: what a few events are written as, and that
// they read back as themselves.
std::string compact(const std::vector<KeyEvent>& events, int64_t stop) {
  std::string out, error;
  // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function returning a
  // string cannot do. On failure the caller goes on to compare whatever is in out.
  EXPECT_TRUE(compact_key_script(events, stop, out, error)) << error;
  return out;
}

bool same_events(const std::vector<KeyEvent>& a, const std::vector<KeyEvent>& b) {
  // Must come first, as the loop indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].frame != b[i].frame || a[i].code != b[i].code || a[i].scan != b[i].scan) return false;
  }
  return true;
}

// After the dot come the stop frame, then for each key the gap from the key before (the first from
// 0) and the key. Digits run A-Z, a-z, 0-9, '-', '_' for 0 to 63. In a frame number each digit
// gives 5 bits, lowest first, and adding 32 means more follow: "sB" is (44 - 32) + 1 x 32 = 44,
// and "kD" is 4 + 3 x 32 = 100. Letters and digits are keys as they stand, and '-' brings in a
// named key.
TEST(CompactKeyScriptTest, EventsAreWrittenAsDocumentedAndReadBack) {
  // 63 one-bits: twelve digits '_' carry 60 of them and a final 'H', which is 7, the other three.
  // The case using it has this number twice, as the stop and as the first gap.
  constexpr int64_t last = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    int64_t stop;
    // A key written with '_' packs code x 256 + scan into three plain 6-bit digits, highest first.
    // Code 0 with scan 141 is "ACN": 0 x 4096 + 2 x 64 + 13. 'a' with scan 0 is 97 x 256 = 24832,
    // "GEA": 6 x 4096 + 4 x 64 + 0.
    const char* text;
  } cases[] = {
      {"nothing", {}, 0, ".A"},
      {"a stop only", {}, 44, ".sB"},
      {"a letter at frame 1", {{1, 'a', 0x1E}}, 0, ".ABa"},
      {"a gap of 20, upper case, a digit", {{20, 'O', 0x18}, {40, '7', 0x08}}, 0, ".AUOU7"},
      {"keys of one frame keep their order", {{5, 'x', 0x2D}, {5, 'a', 0x1E}}, 0, ".AFxAa"},
      {"ESC and ;", {{3, 27, 0x01}, {4, ';', 0x27}}, 4, ".ED-gB-Q"},
      {"punctuation first and last: ! and ~", {{1, '!', 0x02}, {2, '~', 0x29}}, 0, ".AB-AB-f"},
      {"SPACE and CTRL-C", {{1, 32, 0x39}, {1, 3, 0x2E}}, 0, ".AB-iA-l"},
      {"extended keys, two codes each: UP, F11, F12",
       {{1, 0, 72}, {2, 0, 133}, {3, 0, 134}},
       0,
       ".AB-mB-6B-7"},
      {"a code no name covers: Ctrl+Up", {{1, 0, 141}}, 0, ".AB_ACN"},
      {"a letter with another scan code", {{1, 'a', 0}}, 0, ".AB_GEA"},
      {"the largest code and scan code", {{1, 255, 255}}, 0, ".AB_P__"},
      {"code 0 with scan 0", {{1, 0, 0}}, 0, ".AB_AAA"},
      {"a gap of 100 and one of 1024", {{100, 'k', 0x25}, {1124, 'l', 0x26}}, 0, ".AkDkggBl"},
      {"the largest frame", {{last, 'z', 0x2C}}, last, ".____________H____________Hz"},
      {"keys after the stop", {{10, 'o', 0x18}}, 5, ".FKo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compact(c.events, c.stop), c.text);
    Parsed p = parse(c.text);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(same_events(p.events, c.events));
    EXPECT_EQ(p.stop, c.stop);
  }
}

// The manual's example of the compact form ("`.X…` is `5:o …`") is what
// the writer makes of the script it names, and reads back as it.
TEST(CompactKeyScriptTest, TheManualsExampleIsTheWritersForm) {
  // If the manual cannot be opened the text stays empty, no example is found, and the count at the
  // end fails the test.
  std::ifstream file(std::string(SOLIDS_SOURCE_DIR) + "/docs/manual.md");
  std::stringstream manual;
  manual << file.rdbuf();
  const std::string text = manual.str();
  // "`.X…` is `F:KEY …`": the backquoted words around each " is ".
  int examples = 0;
  for (std::size_t is = text.find("` is `"); is != std::string::npos;
       is = text.find("` is `", is + 1)) {
    // is points at the backquote that closes the first word, and the pattern is 6 characters long,
    // so the second word begins at is + 6. In "`.ABa` is `1:a`", open is 0, is is 5 and close is
    // 14, giving lengths of 4 and 3.
    const std::size_t open = text.rfind('`', is - 1), close = text.find('`', is + 6);
    // The manual may use the same phrase for other things; a first word that does not begin with a
    // dot is no compact script and is not counted.
    if (open == std::string::npos || close == std::string::npos || text[open + 1] != '.') continue;
    ++examples;
    const std::string code = text.substr(open + 1, is - open - 1);
    const std::string script = text.substr(is + 6, close - is - 6);
    Parsed plain = parse(script);
    ASSERT_TRUE(plain.ok) << script << ": " << plain.error;
    EXPECT_EQ(compact(plain.events, plain.stop), code) << script;
    Parsed back = parse(code);
    ASSERT_TRUE(back.ok) << code << ": " << back.error;
    EXPECT_TRUE(same_events(back.events, plain.events)) << code;
    EXPECT_EQ(back.stop, plain.stop) << code;
  }
  EXPECT_GT(examples, 0)
      << "docs/manual.md gives no example of the compact form as this test reads them";
}

TEST(CompactKeyScriptTest, EveryCodeWithEveryScanCodeReadsBackAsItself) {
  // Frames never go down, because the writer orders keys by frame and same_events() compares by
  // position. scan / 3 puts up to three keys in one frame, so gaps of 0 and 1 occur, and the step
  // from one code to the next is a gap of 171, which needs two digits.
  std::vector<KeyEvent> events;
  for (int code = 0; code < 256; ++code)
    for (int scan = 0; scan < 256; ++scan)
      events.push_back(KeyEvent{1 + code * 256 + scan / 3, static_cast<uint8_t>(code),
                                static_cast<uint8_t>(scan)});
  Parsed p = parse(compact(events, 0));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(same_events(p.events, events));
}

// Gaps cannot be negative, so the writer has to sort by frame, keeping the written order within a
// frame. The result is compared with a list spelled out here, since it rightly differs from the
// order of text.events.
TEST(CompactKeyScriptTest, EventsOutOfOrderAreWrittenInTheOrderTheyGoIn) {
  // The order a script's keys go into the buffer: by frame, then as written.
  Parsed text = parse("9:b 2:a 9:c 2:d");
  ASSERT_TRUE(text.ok);
  Parsed back = parse(compact(text.events, 0));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(
      same_events(back.events, {{2, 'a', 0x1E}, {2, 'd', 0x20}, {9, 'b', 0x30}, {9, 'c', 0x2E}}));
}

// The form is told by the first character that is not whitespace. A dot later on, as the key in
// "5:.", does not count, and empty text is an ordinary script without events.
TEST(CompactKeyScriptTest, WhitespaceAroundItIsAllowedAndTodaysScriptsAreNotCompact) {
  EXPECT_TRUE(parse("  .ABa\n").ok);
  EXPECT_TRUE(is_compact_key_script("\n.A"));
  // Whatever a script of events starts with, it is no '.': a frame, a
  // comment or whitespace.
  for (const char* text : {"1:a", "# .A\n1:a", " 5:.", "1:. 2:STOP", ""})
    EXPECT_FALSE(is_compact_key_script(text)) << text;
}

// Characters are counted from 1 with the dot as the first. In ".AB_QAA" the 'Q' is 16, and 16 x
// 4096 = 65536 is one more than 16 bits hold. ".g" ends early because 'g' is 32, a digit that
// promises another. The last two cases overflow in different places: one within a single number,
// at its thirteenth digit, the other when a gap of 1 is added to the largest frame.
TEST(CompactKeyScriptTest, RefusesWhatIsNoCompactScriptSayingWhere) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {".", "the compact script ends early: the stop frame is missing"},
      {".AAa",
       "character 3 of the compact script, 'A': the first key's frame is 0 (frames count "
       "from 1)"},
      {".AB", "the compact script ends early: a key is missing after its frame"},
      {".ABa*", "character 5 of the compact script, '*': not a character of the compact form"},
      {".AB*", "character 4 of the compact script, '*': not a key"},
      {".AB-", "the compact script ends early: a named key is missing"},
      {".AB-8", "character 5 of the compact script, '8': there are 60 named keys"},
      {".AB_AA", "the compact script ends early: a key code is missing"},
      {".AB_QAA", "character 5 of the compact script, 'Q': the key code is more than 16 bits"},
      {".ABa Ba", "character 5 of the compact script, ' ': not a character of the compact form"},
      {".g", "the compact script ends early: the stop frame is missing"},
      {".A___________________Ba",
       "character 15 of the compact script, '_': a frame is past the "
       "largest one a script can hold"},
      {".A____________HaBa",
       "character 17 of the compact script, 'B': the frame is past the "
       "largest one a script can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    // Compares only as much of the message as the table gives; a message shorter than that still
    // fails.
    EXPECT_EQ(p.error.substr(0, std::string_view(c.error).size()), c.error);
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(p.stop, 0);
  }
}

// The writer refuses what the parser would not read back: a key at frame 0, or a negative stop. A
// stop of 0 is accepted, as it means none.
TEST(CompactKeyScriptTest, AKeyBeforeFrameOneCannotBeWritten) {
  std::string out, error;
  EXPECT_FALSE(compact_key_script({{0, 'a', 0x1E}}, 0, out, error));
  EXPECT_EQ(error, "a key at frame 0: frames count from 1, so no script holds it");
  EXPECT_FALSE(compact_key_script({}, -1, out, error));
}

// Keys of one frame share a line, separated by spaces, and the stop comes on a line of its own at
// the end. With no events and a stop of 0 only the header line remains. Since the text must read
// back to exactly these events, the header may not itself read as an event.
TEST(CompactKeyScriptTest, TheFileLayoutIsTheSavedKeysOneAndReadsBack) {
  const std::vector<KeyEvent> events = {{5, 'o', 0x18}, {41, 0, 141}, {41, ';', 0x27}};
  const std::string text = key_script_file(events, 44);
  EXPECT_EQ(text, std::string(key_script_file_header) + "\n5:o\n41:#0/141 41:;\n44:STOP\n");
  Parsed p = parse(text);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(same_events(p.events, events));
  EXPECT_EQ(p.stop, 44);
  EXPECT_EQ(key_script_file({}, 0), std::string(key_script_file_header) + "\n");
}

}  // namespace
