// The launcher's checks of what it is given, apart from the option parser so
// that they can be tried one by one: whole numbers told in words, --shot's
// FRAME:FILE, key scripts read from files, every output path tried before
// the first frame, and whether a headless run can end at all. Each failure is
// one line (without the "solids: " that main puts in front).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/key_script.h"

// A whole-number option: its name, what its value is, and the values allowed.
struct WholeNumberOption {
  const char* name;  // "--frames"
  const char* noun;  // "a frame count"
  int64_t min, max;
  const char* allowed;  // "0 or more"
};
// 0 means the same kind of nothing for each: no limit, the end of start-up,
// no pacing.
extern const WholeNumberOption frames_option;  // 0: no limit
extern const WholeNumberOption scale_option;   // 1 to 16
extern const WholeNumberOption fps_option;     // 0: unpaced

// Decimal digits only, within the option's bounds. Otherwise false, with error
// "--frames: '-1' is not a frame count (0 or more)".
bool parse_whole_number(const WholeNumberOption& option, std::string_view text, int64_t& value,
                        std::string& error);

// --shot F:FILE.png: F a whole number (0: the end of start-up), FILE not empty.
bool parse_shot(std::string_view text, int64_t& frame, std::string& path, std::string& error);

// The text of --keys: the argument itself, or with @FILE the contents of FILE
// (@-: standard input), for scripts longer than a command line may be.
bool key_script_text(const std::string& argument, std::string& script, std::string& error);

// Whether a run with these scripted keys and this frame limit (0: none) comes
// to an end by itself: a limit, or a key that ends the program (ESC or ';', by
// character or code, or F1 with another key after it, whose scan code 59 is
// then read as ';'). A headless run that does not would spin for ever.
bool run_comes_to_an_end(const std::vector<KeyEvent>& events, int64_t frame_limit);

// Tries every path the run will write, before the run: false with error for
// the first that cannot be written.
bool check_output_paths(const std::vector<std::string>& paths, std::string& error);
