// The launcher's doors: whole-number options and --shot told in words, key
// scripts from files and standard input, the check that a headless run can
// end, every output path tried before the first frame, and --help listing the
// key names and the exit statuses. In process where a function decides, end
// to end where the status and the one line on standard error are the point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "launcher/arguments.h"
#include "launcher/help.h"
#include "launcher/key_script.h"
#include "launcher/options.h"
#include "tests/support.h"

namespace {

// Counts newline characters, so text after the last '\n' adds nothing. A check for 1 therefore
// demands that the message is one line and that its newline is there.
int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The stream is a temporary that is destroyed at the end of the statement. The file is thus
// flushed and closed before the caller hands its path to a reader or to a child run. Binary mode
// keeps the bytes as given, which the key script tests rely on.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(OptionsTest, WholeNumbersAreDigitsWithinTheOptionsBounds) {
  // The largest count is taken and the next number up is refused, so overflow has to be detected
  // and not wrapped or clamped.
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    const WholeNumberOption& option;
    const char* text;
    int64_t value;  // -1: refused
  } cases[] = {
      {frames_option, "0", 0},
      {frames_option, "70", 70},
      {frames_option, "9223372036854775807", max},
      {frames_option, "9223372036854775808", -1},
      {frames_option, "-1", -1},
      {frames_option, "+5", -1},
      {frames_option, " 5", -1},
      {frames_option, "5 ", -1},
      {frames_option, "1e3", -1},
      {frames_option, "0x10", -1},
      {frames_option, "", -1},
      {scale_option, "1", 1},
      {scale_option, "16", 16},
      {scale_option, "0", -1},
      {scale_option, "17", -1},
      {fps_option, "0", 0},
      {fps_option, "1000", 1000},
      {fps_option, "1001", -1},
      {fps_option, "7.5", -1},
  };
  for (const Case& c : cases) {
    // No row expects -7, and it differs from the -1 that marks a refusal. If a refused parse wrote
    // anything to its output, even 0 or -1, the check in the else branch would see it.
    int64_t value = -7;
    std::string error;
    bool ok = parse_whole_number(c.option, c.text, value, error);
    // The sign of the expected value doubles as the expected verdict. This works because every
    // accepted value in the table is 0 or more.
    EXPECT_EQ(ok, c.value >= 0) << c.option.name << " '" << c.text << "'";
    if (ok) {
      EXPECT_EQ(value, c.value) << c.option.name << " '" << c.text << "'";
    } else {
      EXPECT_EQ(value, -7) << "a refused value is not stored";
      // With a start position of 0, rfind can match at the very beginning and nowhere else, so a
      // result of 0 means "starts with". The tests below use the same idiom. Only the beginning
      // shared by all options is compared here.
      EXPECT_EQ(error.rfind(std::string(c.option.name) + ": '" + c.text + "' is not ", 0), 0)
          << error;
    }
  }
  // The loop stops at "is not", so the rest of the sentence, with its noun and range, is pinned
  // here in full for two options.
  int64_t value = 0;
  std::string error;
  EXPECT_FALSE(parse_whole_number(frames_option, "-1", value, error));
  EXPECT_EQ(error, "--frames: '-1' is not a frame count (0 or more; 0: no limit)");
  EXPECT_FALSE(parse_whole_number(fps_option, "abc", value, error));
  EXPECT_EQ(error, "--fps: 'abc' is not a frame rate (0 to 1000; 0: unpaced)");
}

TEST(OptionsTest, UpscaleIsOneToEightOrRaw) {
  struct Case {
    const char* text;
    int64_t value;  // -1: refused
  } cases[] = {{"raw", 0}, {"1", 1},    {"2", 2},     {"8", 8}, {"0", -1},
               {"9", -1},  {"RAW", -1}, {"raw ", -1}, {"", -1}, {"-2", -1}};
  for (const Case& c : cases) {
    int64_t value = -7;
    std::string error;
    EXPECT_EQ(parse_upscale(c.text, value, error), c.value >= 0) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value >= 0 ? c.value : -7) << "'" << c.text << "'";
    if (c.value < 0) {
      EXPECT_EQ(error,
                std::string("--upscale: '") + c.text + "' is not a picture scale (1 to 8, or raw)");
    }
  }
}

TEST(OptionsTest, ShotsAreAFrameAColonAndAFileName) {
  struct Case {
    const char* text;
    int64_t frame;  // -1: refused
    const char* path;
    const char* says;
  } cases[] = {
      {"0:start.png", 0, "start.png", ""},
      {"12:dir/a:b.png", 12, "dir/a:b.png", ""},  // the first colon ends the frame
      {"start.png", -1, "", "is not FRAME:FILE.png"},
      {"5:", -1, "", "is not FRAME:FILE.png"},
      {":a.png", -1, "", "is not a frame"},
      {"-1:a.png", -1, "", "is not a frame"},
      {"x:a.png", -1, "", "is not a frame"},
      {"99999999999999999999:a.png", -1, "", "is not a frame"},
  };
  // The table separates two kinds of refusal. A text lacking a colon or a file name is not a shot
  // at all, while a text with both but a bad number fails on the frame. The twenty-digit row is
  // past int64_t and must fail as a frame, not wrap into a valid one.
  for (const Case& c : cases) {
    int64_t frame = -7;
    std::string path, error;
    bool ok = parse_shot(c.text, frame, path, error);
    EXPECT_EQ(ok, c.frame >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(frame, c.frame) << c.text;
      EXPECT_EQ(path, c.path) << c.text;
    } else {
      // This part is searched for anywhere because the message quotes the given text first, as in
      // "--shot: 'x' in 'x:a.png' is not a frame". The fixed start is checked on the next line.
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
      EXPECT_EQ(error.rfind("--shot: ", 0), 0) << error;
    }
  }
}

// A frame count of 0 means no limit, so in those rows only the keys can end the run. ESC (27) and
// ';' (59) are the exit keys, whether written as a name, a character or a #code. F1 arrives in two
// parts, the second being scan code 59, which is read as ';' once another key follows it.
TEST(OptionsTest, AHeadlessRunEndsByAFrameLimitOrAnExitKey) {
  struct Case {
    const char* script;
    int64_t frames;
    bool ends;
  } cases[] = {
      {"", 0, false},
      {"", 1, true},
      {"5:a 9:x 12:UP", 0, false},
      {"5:a", 40, true},
      {"30:ESC", 0, true},
      {"30:;", 0, true},
      {"30:#27", 0, true},
      {"30:#59", 0, true},
      {"30:{", 0, false},  // 0x7B: the key rule's bit 5 is already set, and it is no ';'
      {"30:[", 0, false},
      {"30:F1", 0, false},      // its scan code waits for a key that never comes
      {"30:F1 31:a", 0, true},  // ... which reads it as ';'
      {"30:F1 30:a", 0, true},  // the same frame, in script order
      {"31:a 30:F1", 0, true},  // in frame order the F1 comes first
      {"30:a 31:F1", 0, false},
      {"30:F2 31:a", 0, false},  // scan code 60 is '<', no exit
      {"30:a 30:F1 30:b", 0, true},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> events;
    std::string error;
    // The events come from the real parser, so names and codes are resolved as they are for a run.
    // ASSERT leaves the test on a parse failure, since a verdict on events that were never filled
    // in would mean nothing.
    ASSERT_TRUE(parse_key_script(c.script, events, error)) << error;
    // For "30:a 30:F1 30:b", the a is read first and F1 then waits. The b lets its scan code 59 be
    // read as ';', so the run ends. With "30:a 31:F1" nothing follows F1, and the run has no end.
    EXPECT_EQ(run_comes_to_an_end(events, c.frames), c.ends)
        << "'" << c.script << "' --frames " << c.frames;
  }
}

TEST(OptionsTest, AKeyScriptComesFromTheArgumentOrFromAFile) {
  std::string dir = temp_dir();
  std::string script, error;
  ASSERT_TRUE(key_script_text("5:a 6:ESC", script, error));
  EXPECT_EQ(script, "5:a 6:ESC");
  // Longer than the 128 KiB a single argument may be, bytes kept as they are.
  std::string long_script;
  // Each round adds one event such as "1:a" and a newline, until the text holds at least 204800
  // bytes. The numbered frames make every line different, so a lost or repeated block would show
  // in the comparison.
  for (int f = 1; long_script.size() < 200 * 1024; ++f)
    long_script += std::to_string(f) + ":a\n";
  // The length is passed because the literal begins with a NUL. Without it the string would end
  // there and nothing would be appended. The NUL and the CR show that the file is read neither as
  // a C string nor with line ends translated.
  long_script += std::string("\0\r\n", 3);
  write_file(dir + "/keys", long_script);
  ASSERT_TRUE(key_script_text("@" + dir + "/keys", script, error)) << error;
  EXPECT_EQ(script, long_script);

  struct Case {
    std::string argument;
    std::string says;
  } refused[] = {
      {"@" + dir + "/missing", dir + "/missing: No such file or directory"},
      {"@" + dir, "Is a directory"},
      {"@", "needs a file name"},
  };
  for (const Case& c : refused) {
    // Clearing keeps the message of the row before from satisfying the checks of this one.
    error.clear();
    EXPECT_FALSE(key_script_text(c.argument, script, error)) << c.argument;
    EXPECT_EQ(error.rfind("--keys: ", 0), 0) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Trying a path must show that it can be written without changing it: a new file must not stay, an
// existing one must keep its bytes, and a device must be accepted.
TEST(OptionsTest, OutputPathsAreTriedWithoutLeavingAnythingBehind) {
  std::string dir = temp_dir();
  write_file(dir + "/old.png", "older");
  std::string error;
  EXPECT_TRUE(check_output_paths({dir + "/new.png", dir + "/old.png", "/dev/null"}, error))
      << error;
  std::vector<std::string> names;
  // The order of a directory iterator is unspecified. No sort is needed here because a single
  // entry is expected.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"old.png"}) << "no new file, no temporary";
  std::ifstream old(dir + "/old.png");
  // Opening the existing file with truncation would also prove it writable, but would leave it
  // empty. The old text shows that this did not happen.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older");

  struct Case {
    std::string path;
    const char* says;
  } refused[] = {
      {dir + "/no-such-folder/a.png", "No such file or directory"},
      {dir, "Is a directory"},
      {dir + "/", "Is a directory"},
      {dir + "/old.png/a.png", "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : refused) {
    // The list holds a good path before the bad one and another bad path after it. The check must
    // get past the first and stop at the second.
    error.clear();
    // The first bad path of the list is the one named.
    EXPECT_FALSE(check_output_paths({dir + "/fine.gif", c.path, "/also/bad"}, error)) << c.path;
    // The whole message is compared, path included. For the empty path that gives "cannot write :
    // No such file or directory", with nothing between the space and the colon.
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.says);
  }
}

// The outputs are judged as a set: by the format their names claim, by whether two of them reach
// the same file, and by what standard output can take. The links made first give one file several
// names, so comparing path texts would not be enough.
TEST(OptionsTest, OutputsAreNamedAsWhatTheyWriteEachToAFileOfItsOwn) {
  namespace fs = std::filesystem;
  const std::string d = temp_dir();
  write_file(d + "/a.png", "older");
  // A hard link has no target to follow: both names are equal entries for one file. Resolving the
  // paths leaves them different, so only the identity of the file itself can show the match.
  fs::create_hard_link(d + "/a.png", d + "/hard.png");
  // The target is relative and is resolved from the folder of the link, so it means a.png in the
  // same temporary folder whatever the working directory is.
  fs::create_symlink("a.png", d + "/soft.png");
  fs::create_symlink("new.json", d + "/dangling");  // a link to a file not made yet
  // Neither sub/t nor via/t exists when they are compared, so there is no file to identify. The
  // match has to come from resolving the folder and then comparing the last name.
  fs::create_directory(d + "/sub");
  fs::create_symlink(d + "/sub", d + "/via");  // the folder through a link
  using K = Output::Kind;
  auto trace = [](std::string p) { return Output{"--trace", p, p, K::text}; };
  auto keys = [](std::string p) { return Output{"--save-keys", p, p, K::text}; };
  // The text given and the path differ for a shot. Messages about a clash or standard output quote
  // what was given ("--shot 2:-"), while those about the format quote the path alone ("--shot:
  // 'x.gif'").
  auto shot = [](std::string p) { return Output{"--shot", "2:" + p, p, K::png}; };
  auto screenshot = [](std::string p) { return Output{"--screenshot", p, p, K::png}; };
  auto record = [](std::string p) { return Output{"--record", p, p, K::gif}; };
  // This shares the option name of the GIF recording and differs in its kind. The kind decides
  // which names fit: r.png is taken here, while a.png is refused for a GIF.
  auto animated = [](std::string p) { return Output{"--record", p, p, K::apng}; };
  struct Case {
    std::vector<Output> outputs;
    bool drawn_on, terminal;  // standard output: the terminal back-end's; a terminal
    std::string error;        // the start of it; "": taken
  } cases[] = {
      // Taken: their own formats in any case, names without one, the null device shared.
      {{trace(d + "/t.json"), shot(d + "/s.PNG"), screenshot(d + "/e"), record(d + "/r.Gif"),
        keys(d + "/k.keys")},
       false,
       false,
       ""},
      {{record("/dev/null"), screenshot("/dev/null"), trace("/dev/null")}, false, false, ""},
      {{animated(d + "/r.png"), shot(d + "/s.png")}, false, false, ""},
      {{animated(d + "/r.APNG")}, false, false, ""},
      {{screenshot(d + "/.jpg"), record(d + "/out.gif.d/x")}, false, false, ""},
      {{trace("-"), record(d + "/r.gif")}, false, true, ""},  // text is fine on a terminal
      {{record("-"), trace(d + "/t.json")}, false, false, ""},
      // Another format's name.
      {{screenshot("x.jpg")},
       false,
       false,
       "--screenshot: 'x.jpg' names a file in JPEG format, and --screenshot writes PNG only: "
       "name it FILE.png"},
      {{record("out.bmp")},
       false,
       false,
       "--record: 'out.bmp' names a file in BMP format, and --record writes GIF or animated PNG "
       "only: name it FILE.gif or FILE.png"},
      {{animated("a.jpg")}, false, false, "--record: 'a.jpg' names a file in JPEG format"},
      {{record("a.png")}, false, false, "--record: 'a.png' names a file in PNG format"},
      {{record("a.mp4")}, false, false, "--record: 'a.mp4' names a file in MP4 video format"},
      {{shot(d + "/x.TIFF")}, false, false, "--shot: '" + d + "/x.TIFF' names a file in TIFF"},
      {{shot("x.gif")}, false, false, "--shot: 'x.gif' names a file in GIF format"},
      {{trace("t.png")},
       false,
       false,
       "--trace: 't.png' names a file in PNG format, and --trace writes JSON lines, no picture"},
      {{keys("k.webp")},
       false,
       false,
       "--save-keys: 'k.webp' names a file in WebP format, and "
       "--save-keys writes a key script"},
      // One file by two names.
      {{trace(d + "/same"), record(d + "/same")},
       false,
       false,
       "--trace " + d + "/same and --record " + d + "/same name the same file"},
      {{shot(d + "/a.png"), screenshot(d + "/./a.png")},
       false,
       false,
       "--shot 2:" + d + "/a.png and --screenshot " + d + "/./a.png name the same file"},
      {{screenshot(d + "/hard.png"), shot(d + "/a.png")}, false, false, "--screenshot " + d},
      {{screenshot(d + "/soft.png"), shot(d + "/hard.png")}, false, false, "--screenshot " + d},
      {{trace(d + "/dangling"), keys(d + "/new.json")}, false, false, "--trace " + d},
      {{trace(d + "/sub/../t"), keys(d + "/t")}, false, false, "--trace " + d},
      {{trace(d + "/via/t"), keys(d + "/sub/t")}, false, false, "--trace " + d},
      {{shot(d + "/p.png"), shot(d + "/q.png"), shot(d + "/p.png")},
       false,
       false,
       "--shot 2:" + d + "/p.png and --shot 2:" + d + "/p.png name the same file"},
      // Standard output: once, and only where it can take the output.
      {{trace("-"), record("-")},
       false,
       false,
       "--trace - and --record - both write to standard output, which takes only one of them"},
      {{keys("-"), trace("/dev/stdout")}, false, false, "--save-keys - and --trace /dev/stdout"},
      {{trace("-")},
       true,
       true,
       "--trace -: standard output is the terminal the picture is drawn in; name a file"},
      {{record("-")},
       false,
       true,
       "--record -: standard output is a terminal, which shows no GIF; redirect it"},
      {{shot("-")}, false, true, "--shot 2:-: standard output is a terminal, which shows no PNG"},
      // An animated PNG's frame count is written last, in its header.
      {{animated("-")},
       false,
       false,
       "--record -: an animated PNG cannot go to standard output (its frame count is written "
       "last, in its header); name a file"},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool ok = check_outputs(c.outputs, c.drawn_on, c.terminal, error);
    // The first output labels the row in a failure report. The error text cannot do that, since it
    // is empty for rows that are taken.
    const std::string first = c.outputs[0].option + (" " + c.outputs[0].given);
    EXPECT_EQ(ok, c.error.empty()) << first << ": " << error;
    // Expected errors are compared as prefixes, so a row may leave off the tail. Several give just
    // "--trace " and the folder, which is enough to tell a refusal that starts with the first
    // output of the pair.
    if (!c.error.empty()) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << first << "\n  said: " << error;
    }
  }
  // Several rows name a.png directly or through a link, so its old text shows that none of these
  // checks opened it for truncation.
  EXPECT_EQ(read_file(d + "/a.png"), "older") << "checking touched a file";
}

TEST(OptionsTest, ATemporaryThatCannotBeMadeIsNamedAsWhatFailed) {
  // /proc/version is there and, to root, writable; /proc takes no new file.
  if (access("/proc/version", W_OK) != 0) GTEST_SKIP() << "/proc/version is not writable here";
  std::string error;
  EXPECT_FALSE(check_output_paths({"/proc/version"}, error));
  EXPECT_EQ(error,
            "cannot write /proc/version: cannot create a temporary file in /proc: No such file "
            "or directory");
  RunResult run = run_solids({"--headless", "--frames", "3", "--trace", "/proc/version"});
  EXPECT_EQ(run.status, 1);
  // The message from the direct call above is reused, so the program must print exactly that text
  // with its own prefix and a newline. The status is 1, for something that failed when tried, and
  // not the 2 given for wrong arguments.
  EXPECT_EQ(run.err, "solids: " + error + "\n");
}

// The limit itself is still reachable: with a limit of 3, frame 3 is taken and frame 4 refused. A
// limit of 0 means none, so frame 999 is taken there.
TEST(OptionsTest, AShotAfterTheFrameLimitIsRefused) {
  using Shots = std::vector<std::pair<int64_t, std::string>>;
  struct Case {
    Shots shots;
    int64_t limit;
    // Says where the limit came from. It changes the reason in the message, "3:STOP in --keys" in
    // place of "--frames 3", and not which frame counts as too late.
    bool by_stop;
    const char* error;  // "": taken
  } cases[] = {
      {{{999, "x.png"}}, 0, false, ""},  // no limit: an exit key may come any time
      {{{0, "a.png"}, {3, "b.png"}}, 3, false, ""},
      {{{2, "a.png"}, {999, "x.png"}},
       3,
       false,
       "--shot 999:x.png: the run stops after frame 3 (--frames 3), so frame 999 is never shown"},
      {{{4, "x.png"}}, 3, true, "--shot 4:x.png: the run stops after frame 3 (3:STOP in --keys)"},
  };
  for (const Case& c : cases) {
    std::string error;
    // A first character of 0 is the terminator of an empty string, so this expects success exactly
    // where no error is listed.
    EXPECT_EQ(check_shots_reachable(c.shots, c.limit, c.by_stop, error), *c.error == 0) << error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(OptionsTest, OptionsThatDoNothingInTheModeAreNoted) {
  // Where each option acts: window W, terminal T, headless H (and when).
  GivenOptions all;
  all.scale = all.terminal_graphics = all.fps = all.aspect = true;
  all.upscale = all.capture_format = true;
  GivenOptions all_with_outputs = all;
  all_with_outputs.record = all_with_outputs.pictures = true;
  GivenOptions recording_only = all;  // a recording is shaped and sized too
  recording_only.record = true;
  using Notes = std::vector<std::string>;
  struct Case {
    RunMode mode;
    GivenOptions given;
    Notes notes;
  } cases[] = {
      {RunMode::window,
       all,
       {"--terminal-graphics has no effect in the window (it chooses how a terminal draws)"}},
      {RunMode::terminal, all, {"--scale has no effect in the terminal (it sizes the window)"}},
      {RunMode::headless,
       all,
       {"--terminal-graphics has no effect headless (it chooses how a terminal draws)",
        "--aspect has no effect headless without --shot, --screenshot or --record (it shapes "
        "the picture shown)",
        "--scale has no effect headless (it sizes the window)",
        "--fps has no effect headless without --record (headless runs are unpaced; it sets a "
        "recording's rate)",
        "--upscale has no effect headless without --shot, --screenshot or --record (it sizes "
        "the pictures saved)",
        "--capture-format has no effect headless without --record (it chooses the format of "
        "recordings not named by extension)"}},
      {RunMode::headless,
       all_with_outputs,
       {"--terminal-graphics has no effect headless (it chooses how a terminal draws)",
        "--scale has no effect headless (it sizes the window)"}},
      {RunMode::headless,
       recording_only,
       {"--terminal-graphics has no effect headless (it chooses how a terminal draws)",
        "--scale has no effect headless (it sizes the window)"}},
      {RunMode::headless, GivenOptions{}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(no_effect_notes(c.mode, c.given), c.notes) << static_cast<int>(c.mode);
}

// ---- End to end: statuses and the one line ----

TEST(OptionsE2E, WhatIsWrongAsGivenIsOneLineAndStatusTwo) {
  std::string dir = temp_dir();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--frames", "-1"}, "solids: --frames: '-1' is not a frame count (0 or more; 0: no limit)"},
      {{"--frames", "abc"}, "solids: --frames: 'abc' is not a frame count"},
      {{"--frames", "5", "--scale", "0"}, "solids: --scale: '0' is not a window scale (1 to 16)"},
      {{"--frames", "5", "--fps", "-3"}, "solids: --fps: '-3' is not a frame rate"},
      {{"--frames", "5", "--shot", "x:a.png"}, "solids: --shot: 'x' in 'x:a.png' is not a frame"},
      {{"--keys", "@" + dir + "/none"}, "solids: --keys: cannot read " + dir + "/none"},
      {{"--keys", "5:a 9:UP"}, "solids: --headless runs unpaced until the program ends"},
      {{}, "add --frames N or an exit key to --keys"},
      {{"--frames", "0", "--keys", "40:F1"}, "add --frames N or an exit key"},
  };
  // The last two rows have no end for different reasons: one gives neither limit nor keys, while
  // the other gives 0, which is no limit, and an F1 whose scan code is never read.
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 2) << c.says << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("solids: ", 0), 0) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // One line also rules out a usage text printed after the message.
    EXPECT_EQ(line_count(run.err), 1) << run.err;
  }
}

TEST(OptionsE2E, ABadOutputPathFailsBeforeTheFirstFrame) {
  std::string dir = temp_dir();
  // The folder is never created, so any file below it fails to open. The rows add the extension
  // that suits their option, so that the refusal comes from trying the path and not from the check
  // of format names.
  const std::string missing = dir + "/missing/out";
  struct Case {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{"--shot", "50000:" + missing + ".png"}, missing + ".png"},
      {{"--shot", "1:" + dir + "/a.png", "--shot", "2:" + dir}, dir},
      {{"--screenshot", missing + ".png"}, missing + ".png"},
      {{"--record", missing + ".gif"}, missing + ".gif"},
  };
  // The frame limit equals the latest shot, 50000, so that row is not refused as unreachable. So
  // long a run would also fill the trace if the paths were tried late.
  for (const Case& c : cases) {
    // A trace on standard output shows whether any frame ran.
    std::vector<std::string> args{"--headless", "--frames", "50000", "--trace", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "") << "frames ran before the path was tried";
    EXPECT_EQ(run.err.rfind("solids: cannot write " + c.path + ": ", 0), 0) << run.err;
    EXPECT_EQ(line_count(run.err), 1) << run.err;
  }
  // The second row lists this good path before the bad one, so it was tried and then the run was
  // refused. The trial must not leave an empty picture.
  EXPECT_FALSE(std::filesystem::exists(dir + "/a.png")) << "a good path of a refused run";
}

TEST(OptionsE2E, OutputsThatWouldNotAllBeWrittenAreRefusedBeforeTheRun) {
  const std::string d = temp_dir();
  write_file(d + "/a.png", "older");
  std::filesystem::create_hard_link(d + "/a.png", d + "/hard.png");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--trace", d + "/same", "--record", d + "/same"},
       "--trace " + d + "/same and --record " + d + "/same name the same file"},
      {{"--shot", "2:" + d + "/a.png", "--screenshot", d + "/./a.png"},
       "--shot 2:" + d + "/a.png and --screenshot " + d + "/./a.png name the same file"},
      {{"--screenshot", d + "/hard.png", "--shot", "1:" + d + "/a.png"},
       "--shot 1:" + d + "/a.png and --screenshot " + d + "/hard.png name the same file"},
      {{"--trace", "-", "--shot", "1:-"}, "--trace - and --shot 1:- both write to standard output"},
      {{"--record", d + "/out.bmp"}, "--record: '" + d + "/out.bmp' names a file in BMP format"},
      {{"--screenshot", d + "/x.jpg"}, "--screenshot: '" + d + "/x.jpg' names a file in JPEG"},
      {{"--shot", "999:" + d + "/x.png"},
       "--shot 999:" + d + "/x.png: the run stops after frame 3 (--frames 3)"},
  };
  // Three frames leave shots 1 and 2 reachable, so those rows fail for their names alone, while
  // 999 fails for the limit. In the hard link row --screenshot is given first but --shot is named
  // first: the message does not follow the order of the command line.
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 2) << c.says << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("solids: " + c.says, 0), 0u) << run.err;
    EXPECT_EQ(line_count(run.err), 1) << run.err;
    EXPECT_EQ(run.out, "") << c.says;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(d))
    names.push_back(entry.path().filename().string());
  // The iterator gives entries in no fixed order, and two are expected, so they are sorted before
  // the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "hard.png"})) << "a file of a refused run";
  EXPECT_EQ(read_file(d + "/a.png"), "older");
}

TEST(OptionsE2E, AnOptionWithNoEffectIsNotedAndTheRunGoesOn) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--scale", "2"}, "solids: --scale has no effect headless (it sizes the window)\n"},
      {{"--terminal-graphics", "kitty", "--fps", "30"},
       "solids: --terminal-graphics has no effect headless (it chooses how a terminal draws)\n"
       "solids: --fps has no effect headless without --record (headless runs are unpaced; it "
       "sets a recording's rate)\n"},
      {{"--keys", "1:x"}, ""},
  };
  // A note is not an error: the status stays 0. Standard error is compared whole, so an extra note
  // fails the row, as does any output in the row that expects silence.
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--frames", "4", "--trace", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    // The trace writes one line for each frame, so four lines match --frames 4 and show that no
    // note cut the run short.
    EXPECT_EQ(split_lines(run.out).size(), 4u) << "the run went on to its end";
  }
}

TEST(CaptureDirTest, ThePicturesFolderIsFoundAsXdgUserDirFindsIt) {
  const std::string home = temp_dir();
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(home + "/elsewhere");
  struct Case {
    const char* file;  // user-dirs.dirs in the config folder; nullptr: none
    bool own_config;   // in XDG_CONFIG_HOME (home/elsewhere) instead of ~/.config
    const char* env;   // XDG_PICTURES_DIR
    std::string folder;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", false, "",
       home + "/Bilder"},
      {"# comment\n  XDG_PICTURES_DIR=\"/srv/pics\"\r\n", false, "/ignored", "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"${HOME}/b\"\n", false, "", home + "/b"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", false, "", home},  // pictures kept in the home folder
      {"XDG_PICTURES_DIR=\"relative\"\n", false, "", home + "/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", false, "", home + "/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", true, "", home + "/Fotos"},
      {nullptr, false, "/from/env", "/from/env"},
      {nullptr, false, "not/absolute", home + "/Pictures"},
      {nullptr, false, "", home + "/Pictures"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    std::filesystem::remove(home + "/elsewhere/user-dirs.dirs");
    if (c.file)
      std::ofstream(home + (c.own_config ? "/elsewhere" : "/.config") + "/user-dirs.dirs")
          << c.file;
    EXPECT_EQ(pictures_folder(home, c.own_config ? home + "/elsewhere" : "", c.env), c.folder)
        << (c.file ? c.file : "no file") << " env " << c.env;
  }
  EXPECT_EQ(pictures_folder("", "", "/x"), "") << "no home, no folder";
}

TEST(CaptureDirTest, AMissingFolderIsMadeWithItsParentsAndOneThatCannotBeIsRefused) {
  const std::string dir = temp_dir();
  std::ofstream(dir + "/file") << "x";
  std::string error;
  EXPECT_TRUE(make_capture_folder(dir + "/a/b/c", dir + "/a/b/c", error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/a/b/c")) << "the file it tried is gone";
  EXPECT_TRUE(make_capture_folder(dir, dir, error)) << "one that is there: " << error;
  struct Case {
    std::string given, folder, says;
  } cases[] = {
      // Written under a file: no folder can be made there, even by root.
      {dir + "/file/sub", dir + "/file/sub",
       "--capture-dir " + dir + "/file/sub: cannot make the folder " + dir +
           "/file/sub: Not a directory"},
      {dir + "/file", dir + "/file", "--capture-dir " + dir + "/file: not a folder"},
      {"xdg-pictures", dir + "/file/x",
       "--capture-dir xdg-pictures (" + dir + "/file/x): cannot make the folder " + dir +
           "/file/x: Not a directory"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(make_capture_folder(c.given, c.folder, error)) << c.given;
    EXPECT_EQ(error, c.says);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/a/b/c/.solids-capture")) << "nothing left behind";
}

TEST(CaptureDirE2E, AFolderThatCannotBeMadeIsRefusedBeforeTheRunAndHeadlessItIsNotUsed) {
  const std::string dir = temp_dir();
  std::ofstream(dir + "/file") << "x";
  // Refused before a window is opened, so this needs no display.
  RunResult run = run_solids({"--window", "--frames", "1", "--capture-dir", dir + "/file/sub"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "solids: --capture-dir " + dir + "/file/sub: cannot make the folder " + dir +
                         "/file/sub: Not a directory\n");
  run = run_solids({"--headless", "--frames", "1", "--capture-dir", dir + "/new"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "solids: --capture-dir has no effect headless (it is where Ctrl+F5 and Ctrl+F7 "
            "save)\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/new")) << "made for a run that does not use it";
}

TEST(OptionsE2E, AKeyScriptErrorNamesTheWordItsPlaceAndTheFile) {
  const std::string d = temp_dir();
  write_file(d + "/keys", "# keys\n5:x 7:Esc\n9:ecs\n");
  struct Case {
    std::string keys;
    std::string err;
  } cases[] = {
      {"5:x 7:Esc 8:stop", ""},  // names in any case
      {"@" + d + "/keys",
       "solids: --keys @" + d + "/keys: word 1 of line 3, '9:ecs': the key 'ecs' is not "},
      {"5:x x:5", "solids: --keys: word 2 of line 1, 'x:5': the frame 'x' is not a whole "},
  };
  for (const Case& c : cases) {
    RunResult run = run_solids({"--headless", "--frames", "10", "--keys", c.keys});
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 2) << run.err;
    // In the row without an error the empty prefix matches any text. The count of 0 lines on the
    // next line is what demands silence there.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_EQ(line_count(run.err), c.err.empty() ? 0 : 1) << run.err;
  }
}

TEST(OptionsE2E, AKeyScriptFromAFileOrStandardInputRunsAsGiven) {
  // Far past the 128 KiB an argument may hold: the first keys turn the cube
  // about y, the last one, at the very end of the file, ends the run.
  std::string dir = temp_dir();
  // It begins with the mark of UTF-8 some editors put first, which reads as nothing.
  std::string script =
      std::string("\xEF\xBB\xBF") + "5:y" + std::string(200 * 1024, '\n') + "30:ESC\n";
  write_file(dir + "/keys", script);
  for (const std::string& from : {std::string("file"), std::string("standard input")}) {
    RunResult run = from == "file"
                        ? run_solids({"--headless", "--trace", "-", "--keys", "@" + dir + "/keys"})
                        : run_solids({"--headless", "--trace", "-", "--keys", "@-"}, dir + "/keys");
    ASSERT_EQ(run.status, 0) << from << ": " << run.err;
    std::vector<std::string> lines = split_lines(run.out);
    // The ESC frame shows the notice and ends the run: frames 1 to 29 traced.
    ASSERT_EQ(lines.size(), 29u) << from;
    EXPECT_EQ(json_number(lines[10], "command"), 'y') << from;
  }
}

TEST(OptionsE2E, HelpLinesFitEightyColumnsAndShowNoParserArtefacts) {
  RunResult help = run_solids({"--help"});
  // These are ASSERTs because the checks after them need the text: back() on an empty string is
  // undefined.
  ASSERT_EQ(help.status, 0);
  ASSERT_FALSE(help.out.empty());
  EXPECT_EQ(help.out.back(), '\n');
  const char* artefacts[] = {
      "[Option Group:", "[At most", "options are allowed", "TEXT", "[OPTIONS]", "...\n", "\t"};
  for (const std::string& line : split_lines(help.out)) {
    EXPECT_LE(line.size(), 80u) << line;
    // A blank line must hold no characters at all. The check after it forbids trailing spaces on
    // the others, and tests for an empty line first because back() needs a character.
    EXPECT_TRUE(line.empty() || line.find_first_not_of(' ') != std::string::npos)
        << "a line of spaces";
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "'" << line << "'";
    for (const char* artefact : artefacts)
      EXPECT_EQ(line.find(artefact), std::string::npos) << artefact << " in: " << line;
  }
  // Each group named in words, and the keys of the program and of the platform at the end.
  for (const char* shown : {"Where it runs", "The picture:", "The run:", "Outputs",
                            "Keys of the program", "Platform keys", "Ctrl+F5", "solids-NNN.png"})
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
  // Every sentence of an option ends in its own entry: the --fps text is whole.
  EXPECT_NE(help.out.find("rate their\n                        recordings play at\n"),
            std::string::npos)
      << help.out;
}

TEST(OptionsTest, HelpTextIsWrappedAtWordsWithoutStartingALineWithADash) {
  struct Case {
    const char* text;
    // The first line starts at column "first", which the caller has already filled, so its text
    // comes back without padding. Later lines carry "indent" spaces of their own. With width 7, "a
    // b c" from column 4 fits "a b" exactly, but from column 5 just "a".
    std::size_t first, indent, width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 0, 0, 10, {}},
      {"one two three", 0, 2, 10, {"one two", "  three"}},
      {"one   two", 0, 0, 80, {"one two"}},
      {"a b c", 4, 4, 7, {"a b", "    c"}},
      {"a b c", 5, 4, 7, {"a", "    b c"}},
      {"stop it after --frames N", 0, 0, 14, {"stop it", "after --frames", "N"}},
      // Where a line holds one word only, a word with a dash has to lead.
      {"go --on --and -on", 0, 0, 9, {"go", "--on", "--and -on"}},
      {"abcdefghijkl x", 0, 0, 5, {"abcdefghijkl", "x"}},
  };
  // In the row of width 14, "stop it after" fits with 13 characters, but "--frames" would then
  // lead the next line. So "after" moves down with it, and "after --frames" fills exactly 14. A
  // word longer than the width stands whole on its own line and is not cut.
  for (const Case& c : cases)
    EXPECT_EQ(wrap_words(c.text, c.first, c.indent, c.width), c.lines) << c.text;
}

TEST(OptionsE2E, HelpNamesTheArgumentsTheKeysAndTheExitStatuses) {
  RunResult help = run_solids({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
  for (const char* shown : {"--trace FILE", "--shot F:FILE.png", "--screenshot FILE.png",
                            "--record FILE.gif", "--frames N", "@FILE", "Exit status", "128+N"}) {
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
  }
  // Each name as a word of its own ("F1" is not found in "F10").
  for (std::string_view name : key_script_names()) {
    bool listed = false;
    std::string word = " ";  // appended, not " " + name: GCC 12's false -Wrestrict in Release
    word += name;
    // The search goes on past matches that are only the start of a longer name. For "F1", a hit on
    // " F10" is followed by '0' and does not count, while a later " F1 " does. One whole match is
    // enough.
    for (std::size_t at = help.out.find(word); at != std::string::npos;
         at = help.out.find(word, at + 1)) {
      // The match begins at the space before the name, hence the extra 1. Were the name the last
      // thing in the text, the index would equal the size, where a string yields a NUL, and that
      // counts as no match.
      char after = help.out[at + 1 + name.size()];
      listed = listed || after == ' ' || after == '\n';
    }
    EXPECT_TRUE(listed) << name;
  }
}

}  // namespace

// ---- The command line in the program's own words ----

// What the option library says in its messages, which must not reach a user.
const char* const library_words[] = {
    "required", "Expected",   "expected",          "At Most",   "At most",
    "At least", "missing",    "not in {",          "Could not", "ArgumentMismatch",
    "Extras",   "see --help", "following argument"};

void expect_own_words(const std::string& line) {
  for (const char* words : library_words)
    EXPECT_EQ(line.find(words), std::string::npos) << words << " in: " << line;
}

TEST(OptionsE2E, EveryOptionErrorIsTheProgramsOwnLine) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--screenshoot", "x.png"}, "'--screenshoot' is not an option; did you mean --screenshot?"},
      {{"--Frames=3"}, "'--Frames' is not an option; did you mean --frames?"},
      {{"-fps", "3"}, "'-fps' is not an option; did you mean --fps?"},
      {{"--fsp", "3"}, "'--fsp' is not an option; did you mean --fps?"},
      {{"--term"}, "'--term' is not an option; did you mean --terminal?"},
      {{"--colour", "3"}, "'--colour' is not an option (solids --help lists them)"},
      {{"-x"}, "'-x' is not an option (solids --help lists them)"},
      // Plain words are files to load; one right after an option's values
      // that names no file is the value too many it likely is.
      {{"x.png"}, "x.png: cannot be read: No such file or directory"},
      {{"--headless", "--", "x"}, "x: cannot be read: No such file or directory"},
      {{"--frames", "1", "2"}, "'2' is no file to load, nor an option: --frames takes one value"},
      {{"--shot", "1:a.png", "2:b.png"},
       "'2:b.png' is no file to load, nor an option: --shot takes one value (give --shot again "
       "for another)"},
      {{"--link-keys", "a", "b", "c"},
       "'c' is no file to load, nor an option: --link-keys takes two values"},
      {{"--fps"}, "--fps wants a frame rate (0 to 1000; 0: unpaced)"},
      {{"--frames", "--fps", "5"},
       "--frames wants a frame count (0 or more; 0: no limit), not '--fps'"},
      {{"--trace="},
       "--trace wants a file to write the trace to ('-': standard output), not an empty word"},
      {{"--link-keys", "a"},
       "--link-keys wants two words, FILE BASE: a key script's file and the page's address"},
      {{"--frames", "1", "--frames", "2"}, "--frames is given twice ('1' and '2'): give it once"},
      {{"--fps=5", "--fps", "6"}, "--fps is given twice ('5' and '6'): give it once"},
      {{"--aspect", "4:4"}, "--aspect wants 4:3 or square, not '4:4'"},
      {{"--terminal-graphics=ascii"},
       "--terminal-graphics wants auto, kitty, sixel or blocks, not 'ascii'"},
      {{"--print-solid", "ball"},
       "--print-solid wants cube, octahedron, bipyramid or prism, not 'ball'"},
      {{"--help=foo"}, "--help takes no value ('--help=foo')"},
      {{"--version=2"}, "--version takes no value ('--version=2')"},
      {{"--headless=yes"}, "--headless takes no value ('--headless=yes')"},
  };
  for (const Case& c : cases) {
    RunResult run = run_solids(c.args);
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_EQ(run.out, "") << c.line;  // --help=foo prints no help
    EXPECT_EQ(run.err, std::string("solids: ") + c.line + "\n");
    expect_own_words(run.err);
  }
  // A value that begins with '-' is a value where one is wanted, and its own
  // check tells what is wrong with it; '-' is standard output.
  RunResult negative = run_solids({"--headless", "--fps", "-5", "--frames=1"});
  EXPECT_EQ(negative.err, "solids: --fps: '-5' is not a frame rate (0 to 1000; 0: unpaced)\n");
  RunResult dash = run_solids({"--headless", "--frames=2", "--trace", "-"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(line_count(dash.out), 2);
}

// Every option --help lists, each way it can be given wrong: its value left
// out, a value given to a flag, a single option twice. A line of the
// program's, naming the option, and none of the library's words.
TEST(OptionsE2E, EachOptionOfHelpGivenWrongIsToldInOwnWords) {
  RunResult help = run_solids({"--help"});
  ASSERT_EQ(help.status, 0);
  int checked = 0;
  for (const std::string& text : split_lines(help.out)) {
    if (text.rfind("  -", 0) != 0) continue;
    std::string left = text.substr(2, text.find("  ", 2) - 2);
    const std::size_t space = left.find(' ');
    const bool flag = space == std::string::npos;
    std::string name = left.substr(0, space);
    if (const std::size_t comma = name.find(','); comma != std::string::npos)
      name = name.substr(comma + 1);
    ++checked;
    RunResult missing = run_solids({flag ? name + "=1" : name});
    EXPECT_EQ(missing.status, 2) << name;
    const std::string says = "solids: " + name + (flag ? " takes no value" : " wants ");
    EXPECT_EQ(missing.err.rfind(says, 0), 0u) << missing.err;
    EXPECT_EQ(missing.err.find("a value: "), std::string::npos)
        << name << " has no words of its own in option_wants (launcher/arguments.cpp)";
    EXPECT_EQ(line_count(missing.err), 1) << missing.err;
    expect_own_words(missing.err);
    const bool repeatable = flag || name == "--shot" || name == "--solid";
    if (repeatable || name == "--link-keys" || name == "--keys-from-link") continue;
    // A value it takes: the first of its choices ("4:3|square"), or any word.
    const std::string type = left.substr(space + 1);
    std::string value = type.substr(0, type.find('|'));
    if (type.find('|') == std::string::npos ||
        value.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      value = name == "--print-solid" ? "cube" : "a";
    RunResult twice = run_solids({name + "=" + value, name + "=" + value});
    EXPECT_EQ(twice.err, "solids: " + name + " is given twice ('" + value + "' and '" + value +
                             "'): give it once\n");
  }
  EXPECT_GT(checked, 10) << help.out;
}

TEST(ArgumentsTest, NearMissesAreFoundByEditDistance) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {
      {"", "", 0},
      {"--fps", "--fps", 0},
      {"--fps", "--fsp", 1},
      {"-fps", "--fps", 1},
      {"--screenshoot", "--screenshot", 1},
      {"--frame", "--frames", 1},
      {"abc", "", 3},
      {"kitten", "sitting", 3},
      {"ca", "abc", 3},  // a swap is not undone twice
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(OptionsTest, KeysAfterTheFrameLimitGetOneNote) {
  struct Case {
    const char* keys;
    int64_t limit;
    bool by_stop;
    const char* note;
  } cases[] = {
      {"3:a 900:b", 0, false, ""},  // no limit
      {"3:a 5:b", 5, false, ""},    // a key at the last frame goes in before it
      {"3:a 7:b 6:c 9:d", 5, false,
       "--keys 6:c: the run stops after frame 5 (--frames 5), so the key never goes in, nor 2 "
       "more after it"},
      {"3:a 7:UP", 5, true,
       "--keys 7:UP: the run stops after frame 5 (5:STOP in --keys), so the "
       "key never goes in"},
      // The closing notice takes the next key, as saved scripts end.
      {"311:ESC 312:x", 311, true, ""},
      {"4:; 9:x", 5, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> events;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.keys, events, error)) << error;
    EXPECT_EQ(late_keys_note(events, c.limit, c.by_stop), c.note) << c.keys;
  }
  RunResult run = run_solids({"--headless", "--keys", "2:x 9:y 3:STOP", "--trace", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(line_count(run.out), 3);
  EXPECT_EQ(run.err,
            "solids: --keys 9:y: the run stops after frame 3 (3:STOP in --keys), so the key never "
            "goes in\n");
}
