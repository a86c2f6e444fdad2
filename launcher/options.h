// The launcher's checks of what it is given, apart from the option parser so
// that they can be tried one by one: whole numbers told in words, --shot's
// FRAME:FILE, key scripts read from files, every output path tried before
// the first frame, and whether a headless run can end at all; which outputs
// may share a file or standard output, the names a picture may have, shots
// the run never reaches, and the options that do nothing in the mode chosen.
// Each failure is one line (without the "solids: " that main puts in front).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/key_script.h"

// A word the user gave as shown in a message: at most `most` characters
// (then "..."), control characters as '?', so that the line stays one line.
std::string shown(std::string_view text, std::size_t most = 40);

// A whole-number option: its name, what its value is, and the values allowed.
struct WholeNumberOption {
  const char* name;  // "--frames"
  const char* noun;  // "a frame count"
  int64_t min, max;
  const char* allowed;  // "0 or more"
};
// 0 means the same kind of nothing for each: no limit, the end of start-up,
// no pacing.
extern const WholeNumberOption frames_option;   // 0: no limit
extern const WholeNumberOption scale_option;    // 1 to 16
extern const WholeNumberOption fps_option;      // 0: unpaced
extern const WholeNumberOption upscale_option;  // 1 to 8 (or raw: parse_upscale)

// Decimal digits only, within the option's bounds. Otherwise false, with error
// "--frames: '-1' is not a frame count (0 or more)".
bool parse_whole_number(const WholeNumberOption& option, std::string_view text, int64_t& value,
                        std::string& error);

// --upscale: N (1 to 8) as a whole number, or raw, the exact page, as 0.
bool parse_upscale(std::string_view text, int64_t& value, std::string& error);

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

// The user's pictures folder as `xdg-user-dir PICTURES` finds it: the
// XDG_PICTURES_DIR line of user-dirs.dirs in config_home (empty:
// home/.config), "$HOME/..." or an absolute path; else the environment's
// pictures_env when it is an absolute path; else home/Pictures. Empty when
// home is.
std::string pictures_folder(const std::string& home, const std::string& config_home,
                            const std::string& pictures_env);
// --capture-dir's word for that folder, as the desktop entry gives it.
inline constexpr const char* pictures_keyword = "xdg-pictures";

// --capture-dir: makes folder with its parents where missing and tries
// writing a file in it; false with error for a path that is no folder, or
// one that cannot be made or written in. given is the option's argument
// ("xdg-pictures"), for the message.
bool make_capture_folder(const std::string& given, const std::string& folder, std::string& error);

// A file the run writes, as the command line named it.
struct Output {
  enum class Kind { text, png, gif, apng };
  const char* option;  // "--shot"
  std::string given;   // the option's argument: "2:a.png" for --shot, else the path
  std::string path;    // "-": standard output
  Kind kind;
};

// What is wrong as given with the outputs, before anything is tried (status
// 2): a name with the extension of another picture or video format than the
// option writes ("x.jpg" for --screenshot; a text output named as a picture);
// "-" where standard output cannot take it (drawn_on: the terminal back-end
// draws there; terminal: it is a terminal, which takes no PNG or GIF; an
// animated PNG, whose frame count is written last, in its header); two
// outputs writing to one file (by name, through links, or both "-"), which
// would leave only one of them. False with error for the first found.
bool check_outputs(const std::vector<Output>& outputs, bool stdout_drawn_on,
                   bool stdout_is_terminal, std::string& error);

// A --shot whose frame comes after the frame limit (frame_limit > 0; by_stop:
// the limit is the key script's F:STOP) is never taken: false with error.
bool check_shots_reachable(const std::vector<std::pair<int64_t, std::string>>& shots,
                           int64_t frame_limit, bool by_stop, std::string& error);

// Scripted keys after the frame limit (frame_limit > 0; by_stop as above)
// never go in, unless an exit key before them brings up the closing notice,
// which takes the next key: one note for them all, naming the first ("--keys 150:a: the
// run stops after frame 100 (--frames 100), so the key never goes in, nor 2
// more after it"), or "" when there are none. The run goes on.
std::string late_keys_note(const std::vector<KeyEvent>& events, int64_t frame_limit, bool by_stop);

// The options given that do nothing in the back-end the run has: one note
// each ("--scale has no effect headless (it sizes the window)"), in option
// order; the run goes on.
enum class RunMode { window, terminal, headless };
struct GivenOptions {
  bool scale = false, terminal_graphics = false, fps = false, aspect = false;
  bool record = false, pictures = false;  // --record; --shot or --screenshot
  bool upscale = false, capture_format = false, capture_dir = false;
};
std::vector<std::string> no_effect_notes(RunMode mode, const GivenOptions& given);
