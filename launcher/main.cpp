// The launcher: the options of the modern machine in front of the program,
// which itself takes none. Parses them (CLI11), opens the display back-end,
// runs the program and reports any failure in one line: status 2 for what is
// wrong as given (an option, a key script, a key script file that cannot be
// read, a solid's file), 1 for what fails in running (a file that cannot be written, no
// display, graphics that cannot start), 128 + N for signal N.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/backend.h"
#include "host/core/aspect.h"
#ifndef SOLIDS_HEADLESS_ONLY
#include "host/image/recording.h"
#endif
#include "host/output_file.h"
#include "host/signals.h"
#include "launcher/arguments.h"
#include "launcher/help.h"
#include "launcher/hidden.h"
#include "launcher/key_script.h"
#include "launcher/link.h"
#include "launcher/opening.h"
#include "launcher/options.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/solid_file.h"
#include "launcher/trace.h"
#include "program/driver.h"
#include "program/load.h"

namespace {

// The key names, the one meaning of 0, the keys, the exit statuses: the
// paragraphs below the options.
std::vector<std::string> help_paragraphs() {
  std::string names;
  std::size_t line_start = 0;
  for (std::string_view name : key_script_names()) {
    if (names.size() - line_start + name.size() + 1 > help_width - 2) {
      names += '\n';
      line_start = names.size();
    }
    names += names.size() == line_start ? "  " : " ";
    names += name;
  }
  return {
      "Keys for --keys: a character as typed, #N for the code N (0 to 255), #N/S for the code "
      "N with the scan code S (#0/141: Ctrl+Up), or one of these names, in any case:\n" +
          names +
          "\nF:STOP ends the run after frame F; # at the start of a word comments out the rest "
          "of the line.",
      "0 is nothing of its kind: --frames 0 no limit, --shot 0:FILE.png the end of start-up, "
      "--fps 0 unpaced. --headless needs an end: --frames N, F:STOP or an exit key (ESC or ;) "
      "in --keys.",
      "Keys of the program, in either case: O the next object, R outlines with the hidden "
      "faces dashed (again: outlines only), T filled faces, X Y Z turn about that axis, K/L "
      "farther/nearer, M/N faster/slower, V/B bigger/smaller, Q/W right/left, H/J up/down, A "
      "slide along x, ESC or ; the closing notice (then any key ends the program).",
      "Platform keys, which the program never sees: Alt+Enter fullscreen, Ctrl+F5 a "
      "screenshot and Ctrl+F7 a recording on and off (solids-NNN.png and solids-NNN.gif in "
      "the current folder or --capture-dir's, at --upscale's size, without the overlay), Ctrl+F9 "
      "or "
      "Alt+Pause pause, Ctrl+F10 one frame on, Ctrl+F11/F12 "
      "slower/faster, Ctrl+F8 the overlay. The terminal has all but Alt+Enter, "
      "Alt+Pause and Ctrl+F8.",
      "Exit status: 0 the run ended (exit key, --frames, window closed); 1 a file cannot be "
      "written, graphics cannot start or no display; 2 a bad option, key script, key script "
      "file or solid file; 128+N ended by signal N (INT, TERM, HUP, QUIT).",
  };
}

// The option groups in the order shown.
const char* const display_group = "Where it runs (one at most):";
// These titles are both the headings shown and the keys by which make_help finds an option's
// group, so the options below must be given these constants.
const char* const picture_group = "The picture:";
const char* const run_group = "The run:";
const char* const outputs_group =
    "Outputs, each its own file, written whole or not at all ('-': standard output):";
const char* const other_group = "Other:";

// --help through launcher/help.h: the groups above, the paragraphs below.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::vector<HelpGroup> groups;
    for (const char* title :
         {display_group, picture_group, run_group, outputs_group, other_group}) {
      HelpGroup group{title, {}};
      for (const CLI::Option* option : app->get_options()) {
        if (option->get_group() != title) continue;
        std::string left = option->get_name(false, true);
        if (const std::string type = option->get_type_name(); !type.empty()) left += " " + type;
        group.entries.push_back({left, option->get_description()});
      }
      groups.push_back(group);
    }
    return format_help("Usage: solids [OPTION]... [FILE]...", app->get_description(), groups,
                       help_paragraphs());
  }
};

// Looks at the environment alone and connects to nothing. A variable that is set but empty counts
// as not set.
bool display_reachable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Returns the status it is given, so that main can print and leave in one statement. The error
// comes without "solids: " and without a newline.
int refuse(const std::string& error, int status) {
  std::fprintf(stderr, "solids: %s\n", error.c_str());
  return status;
}

// The back-end for the run and what hangs on it: installed as the PC's
// display and the host's, and --record's recording, fed every frame the PC
// shows and, in a window or a terminal, timed by the back-end's clock. They
// end in one place, in the order they depend on one another: the recording
// while its clock is alive and before it stops being fed, then the installs,
// then the back-end (the terminal given back, the window closed). end() does
// it once the runs are over; an early return does it in the destructor.
class RunDisplay {
 public:
  explicit RunDisplay(std::unique_ptr<HostDisplay> backend) : backend_(std::move(backend)) {}
  ~RunDisplay() {
    std::string error;
    end(error);
  }
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  // The back-end as the PC's display and the host's, and the recording as the
  // PC's frame sink: before each run, since a fresh run's reset forgets them.
  void install() {
    host_display_install(backend_.get());
#ifndef SOLIDS_HEADLESS_ONLY
    if (recorder_) display_set_sink(recorder_.get());
#endif
  }

#ifndef SOLIDS_HEADLESS_ONLY
  // Starts --record's recording, timed by the back-end's clock where it has
  // one, else at options.fps.
  bool record(const std::string& path, RecordingOptions options, std::string& error) {
    options.clock = backend_->run_clock();
    recorder_ = Recorder::open(path, options, error);
    if (!recorder_) return false;
    display_set_sink(recorder_.get());
    return true;
  }
#endif

  // Whether the recording, if any, was made (else error says why). Once.
  bool end(std::string& error) {
    bool ok = true;
#ifndef SOLIDS_HEADLESS_ONLY
    if (recorder_) {
      display_set_sink(nullptr);
      ok = recorder_->close(error);
      recorder_.reset();
    }
#else
    (void)error;  // no recording in this build
#endif
    if (backend_) {
      host_display_install(nullptr);
      backend_.reset();
    }
    return ok;
  }

 private:
  std::unique_ptr<HostDisplay> backend_;
#ifndef SOLIDS_HEADLESS_ONLY
  std::unique_ptr<Recorder> recorder_;  // see RecordingOptions::clock
#endif
};

// A run of the program from its command line, step by step (main() below):
// the options read, a conversion in place of a run, the values checked, the
// models read, the session planned, the outputs checked, the back-end
// chosen and opened, the runs, the end. A step that ends the program returns
// its exit status; std::nullopt goes on to the next.
class Launch {
 public:
  Launch() { define_options(); }
  // The command line in our own words first (launcher/arguments.h); the
  // parser then reads the form that check hands on, which it takes as meant.
  // --help and --version end here.
  std::optional<int> parse_options(int argc, char** argv) {
    {
      std::vector<OptionForm> forms;
      bool takes_words = false;
      for (const CLI::Option* option : cli.get_options()) {
        if (option->get_positional()) {
          takes_words = true;
          continue;
        }
        OptionForm form;
        for (const std::string& name : option->get_snames())
          form.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames())
          form.names.push_back("--" + name);
        form.values = option->get_type_size() == 0 ? 0 : option->get_expected_min();
        form.repeatable =
            form.values == 0 || option->get_expected_max() > option->get_expected_min();
        OptionWants wants = option_wants(form.names.back(), option->get_type_name());
        form.wants = wants.wants;
        form.choices = wants.choices;
        forms.push_back(form);
      }
      std::vector<std::string> canonical;
      if (!check_arguments(forms, takes_words, std::vector<std::string>(argv + 1, argv + argc),
                           canonical, error))
        return refuse(error, 2);
      std::vector<std::string> reversed(canonical.rbegin(), canonical.rend());
      try {
        cli.parse(reversed);
      } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
      } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
      } catch (const CLI::ParseError& e) {
        // Not met once the check above has passed; said all the same.
        return refuse(std::string("cannot read the options as given: ") + e.what(), 2);
      }
    }
    return std::nullopt;
  }

  // --print-solid, --link-keys and --keys-from-link convert and exit.
  std::optional<int> convert_instead_of_running() {
    if (!print_solid.empty()) {
      std::string text;
      builtin_solid_obj(print_solid, text);
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
          std::fflush(stdout) != 0) {
        return refuse(write_error("standard output", errno), 1);
      }
      return 0;
    }
    if (!link_keys.empty() || !keys_from_link.empty()) {
      const char* command = !link_keys.empty() ? "--link-keys" : "--keys-from-link";
      for (const CLI::Option* option : cli.get_options()) {
        if (option->count() == 0) continue;
        const std::string name = option->get_positional()
                                     ? "a file to load, " + option->results().front()
                                     : option->get_name(false, true);
        if (name != command)
          return refuse(
              std::string(command) + " converts and exits: it takes no other option (" + name + ")",
              2);
      }
      return !link_keys.empty() ? link_keys_command(link_keys[0], link_keys[1])
                                : keys_from_link_command(keys_from_link[0], keys_from_link[1]);
    }
    return std::nullopt;
  }

  // Numbers, the back-end's one choice and the key script: wrong as given
  // is status 2, before anything starts.
  std::optional<int> check_values() {
    // Options that are wrong as given: status 2, before anything starts.
    if (headless + terminal + window > 1) {
      return refuse("--window, --terminal and --headless are one choice: give at most one of them",
                    2);
    }
    if (!parse_whole_number(frames_option, frames_text, frames, error) ||
        (cli.count("--scale") && !parse_whole_number(scale_option, scale_text, scale, error)) ||
        !parse_upscale(upscale_text, upscale, error) ||
        !parse_whole_number(fps_option, fps_text, fps, error)) {
      return refuse(error, 2);
    }
#ifdef SOLIDS_HEADLESS_ONLY
    if (!record.empty() || !screenshot.empty() || !shots.empty()) {
      return refuse(
          "this build writes no pictures (--shot, --screenshot, --record): it was built with the "
          "headless back-end only",
          2);
    }
#endif

    if (!key_script_text(keys, script, error)) return refuse(error, 2);
    if (!parse_key_script(script, session.keys, keys_stop, error)) {
      // A script from a file is named with it: "--keys @keys.txt: word 2 of line 3, ...".
      return refuse("--keys" + (keys.size() > 1 && keys[0] == '@' ? " " + keys : std::string()) +
                        ": " + error,
                    2);
    }
    return std::nullopt;
  }

  // The solids, each read and checked whole, and the object the run starts on.
  std::optional<int> read_models() {
    // The solids, from --solid and the plain arguments in the order given,
    // each checked whole before anything runs.
    {
      std::size_t next_solid = 0, next_file = 0;
      for (const CLI::Option* option : cli.parse_order()) {
        if (option == solid_option && next_solid < solid_paths.size())
          load_paths.push_back(solid_paths[next_solid++]);
        else if (option == files_option && next_file < file_arguments.size())
          load_paths.push_back(file_arguments[next_file++]);
      }
    }
    if (load_paths.size() > static_cast<std::size_t>(max_loaded_models)) {
      return refuse("at most " + std::to_string(max_loaded_models) + " solids load, not " +
                        std::to_string(load_paths.size()),
                    2);
    }
    if (cli.count("--up")) {
      UpAxis axis = UpAxis::y;
      if (!parse_up_axis(up_text, axis, error)) return refuse(error, 2);
      up = axis;
    }
    int chosen_object = -1;
    if (cli.count("--object") &&
        !parse_object_choice(object_text, load_paths, chosen_object, error))
      return refuse(error, 2);
    fit = solid_fit == "none" ? SolidFit::none : SolidFit::box;
    stderr_terminal = isatty(STDERR_FILENO) != 0;
    solids.resize(load_paths.size());
    for (std::size_t i = 0; i < load_paths.size(); ++i) {
      if (!load_solid(load_paths[i], solids[i], false, error)) return refuse(error, 2);
    }
    for (const SolidFile& solid : solids)
      for (const std::string& note : solid.notes)
        std::fprintf(stderr, "solids: %s\n", note.c_str());
    // A replay with other solids than those the keys were saved with cannot
    // match: said, and the run goes on. A saved script starts where its run
    // started, unless --object says otherwise (said too).
    if (const std::string mismatch = replay_mismatch(script, keys, solids); !mismatch.empty())
      std::fprintf(stderr, "solids: %s\n", mismatch.c_str());
    int saved_object = -1;
    if (!saved_start_object(script, saved_object)) saved_object = -1;
    if (saved_object >= 0 && chosen_object >= 0 && saved_object != chosen_object)
      std::fprintf(stderr,
                   "solids: --keys %s was saved starting on object %d; this run starts on %d, so "
                   "the replay will not match\n",
                   keys.c_str(), saved_object + 1, chosen_object + 1);
    first_object = choose_start_object(chosen_object, saved_object, !file_arguments.empty());
    // A saved script's object past those loaded here: the solids differ, which
    // replay_mismatch has said; the run starts on the cube.
    if (first_object >= builtin_objects + static_cast<int>(solids.size())) first_object = 0;
    // --hidden, or the one a saved script was made with; either is saved again.
    hidden_given = cli.count("--hidden") > 0 ? parse_hidden(hidden, hidden_method_given)
                                             : saved_hidden(script, hidden_method_given);
    return std::nullopt;
  }

  // The frame limit, the shots and what the key script can reach.
  std::optional<int> plan_session() {
    describe_solids();
    const bool limit_by_stop = cli.count("--frames") == 0 && keys_stop != 0;
    if (cli.count("--frames") == 0) frames = keys_stop;  // F:STOP is the frame limit
    session.save_keys = save_keys;
    for (const std::string& text : shots) {
      std::pair<int64_t, std::string> shot;
      if (!parse_shot(text, shot.first, shot.second, error)) return refuse(error, 2);
      session.shots.push_back(shot);
    }
    if (headless && !run_comes_to_an_end(session.keys, frames)) {
      return refuse(
          "--headless runs unpaced until the program ends, and nothing ends it: add --frames N "
          "or an exit key to --keys (e.g. 100:ESC)",
          2);
    }
    if (!check_shots_reachable(session.shots, frames, limit_by_stop, error))
      return refuse(error, 2);
    if (const std::string note = late_keys_note(session.keys, frames, limit_by_stop); !note.empty())
      std::fprintf(stderr, "solids: %s\n", note.c_str());
    return std::nullopt;
  }

  // Every output named, checked and tried before the first frame.
  std::optional<int> check_output_files() {
    // Every file the run writes: named as what it is, each its own, and "-"
    // only where standard output can take it (status 2); then tried before the
    // first frame, so that a bad path fails now, not at the end of a long run
    // (status 1).
    std::vector<Output> outputs;
    if (!trace.empty()) outputs.push_back({"--trace", trace, trace, Output::Kind::text});
    for (std::size_t i = 0; i < shots.size(); ++i)
      outputs.push_back({"--shot", shots[i], session.shots[i].second, Output::Kind::png});
    if (!screenshot.empty())
      outputs.push_back({"--screenshot", screenshot, screenshot, Output::Kind::png});
    // A recording's format by its name's extension; without one (and for '-'),
    // --capture-format's.
    const std::string record_base = record.substr(record.rfind('/') + 1);
    const std::size_t record_dot = record_base.rfind('.');
    std::string record_extension;
    if (record_dot != std::string::npos && record_dot != 0) {
      for (char c : record_base.substr(record_dot + 1))
        record_extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    record_apng = !record.empty() && (record_extension.empty() ? capture_format == "png"
                                                               : record_extension == "png" ||
                                                                     record_extension == "apng");
    if (!record.empty())
      outputs.push_back(
          {"--record", record, record, record_apng ? Output::Kind::apng : Output::Kind::gif});
    if (!save_keys.empty())
      outputs.push_back({"--save-keys", save_keys, save_keys, Output::Kind::text});
    const bool stdout_terminal = isatty(STDOUT_FILENO) != 0;
    bool to_stdout = false;
    for (const Output& output : outputs)
      to_stdout = to_stdout || output.path == "-";
    // Without a back-end named, a terminal on standard output would be drawn
    // in when no display is reachable; with one, the window is the choice.
    const bool automatic = !headless && !terminal && !window;
    if (automatic && to_stdout && stdout_terminal && display_reachable()) window = true;
    const bool stdout_drawn_on =
        terminal || (automatic && !window && stdout_terminal && isatty(STDIN_FILENO) != 0);
    if (!::check_outputs(outputs, stdout_drawn_on, stdout_terminal, error)) return refuse(error, 2);
    std::vector<std::string> paths;
    for (const Output& output : outputs)
      paths.push_back(output.path);
    if (!check_output_paths(paths, error)) return refuse(error, 1);
    // The captures' folder, made and tried now, unless headless, where it is
    // not used.
    if (cli.count("--capture-dir") && !headless) {
      capture_folder = capture_dir;
      if (capture_dir == pictures_keyword) {
        const char* home = std::getenv("HOME");
        const char* config_home = std::getenv("XDG_CONFIG_HOME");
        const char* pictures = std::getenv("XDG_PICTURES_DIR");
        capture_folder = pictures_folder(home ? home : "", config_home ? config_home : "",
                                         pictures ? pictures : "");
        if (capture_folder.empty())
          return refuse(
              "--capture-dir xdg-pictures: HOME is not set, so there is no pictures folder", 2);
      }
      if (!make_capture_folder(capture_dir, capture_folder, error)) return refuse(error, 2);
    }
    return std::nullopt;
  }

  // The session begun, the back-end chosen and opened, and what does
  // nothing there said.
  std::optional<int> open_backend() {
    session.frames = frames;
    session.trace = trace;
    session.screenshot = screenshot;
    session.square = aspect == "square";
    session.upscale = static_cast<int>(upscale);
    // Files dropped on the window, loaded between frames as the command
    // line's are: a fresh run with them added, starting on the first of them;
    // one that does not load is said in the title and on standard error, and
    // the run goes on.
    session.open_dropped = [&](const std::vector<std::string>& dropped) {
      if (solids.size() + dropped.size() > static_cast<std::size_t>(max_loaded_models)) {
        const std::string why = "at most " + std::to_string(max_loaded_models) +
                                " solids load: " + dropped[0] + " is not added";
        std::fprintf(stderr, "solids: %s\n", why.c_str());
        host_display().say(why);
        return false;
      }
      std::vector<SolidFile> added(dropped.size());
      std::string why;
      for (std::size_t i = 0; i < dropped.size(); ++i) {
        if (!load_solid(dropped[i], added[i], true, why)) {
          std::fprintf(stderr, "solids: %s\n", why.c_str());
          host_display().say(why);
          return false;
        }
      }
      for (const SolidFile& solid : added)
        for (const std::string& note : solid.notes)
          std::fprintf(stderr, "solids: %s\n", note.c_str());
      first_object = builtin_objects + static_cast<int>(solids.size());
      solids.insert(solids.end(), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
      return true;
    };
    if (!session_begin(session, error)) return refuse(error, 1);
    session_open = true;

    DisplayOptions display_options;
    display_options.backend = headless   ? DisplayOptions::Backend::headless
                              : terminal ? DisplayOptions::Backend::terminal
                              : window   ? DisplayOptions::Backend::window
                                         : DisplayOptions::Backend::automatic;
    display_options.scale = static_cast<int>(scale);
    display_options.square = aspect == "square";
    display_options.fps = static_cast<int>(fps);
    display_options.capture_upscale = static_cast<int>(upscale);
    display_options.capture_apng = capture_format == "png";
    display_options.capture_dir = capture_folder;
    display_options.terminal_graphics = terminal_graphics == "kitty"   ? TerminalGraphics::kitty
                                        : terminal_graphics == "sixel" ? TerminalGraphics::sixel
                                        : terminal_graphics == "blocks"
                                            ? TerminalGraphics::blocks
                                            : TerminalGraphics::automatic;
    display_options.next_key = [] { return session_key_script()->take_next(); };

    install_quit_signals();
    DisplayOptions::Backend chosen = DisplayOptions::Backend::automatic;
    std::unique_ptr<HostDisplay> backend = open_display(display_options, error, &chosen);
    if (!backend) return refuse(error, 1);
    // Options that do nothing here: said, and the run goes on.
    GivenOptions given;
    given.scale = cli.count("--scale") > 0;
    given.terminal_graphics = cli.count("--terminal-graphics") > 0;
    given.fps = cli.count("--fps") > 0;
    given.aspect = cli.count("--aspect") > 0;
    given.upscale = cli.count("--upscale") > 0;
    given.capture_format = cli.count("--capture-format") > 0;
    given.capture_dir = cli.count("--capture-dir") > 0;
    given.record = !record.empty();
    given.pictures = !screenshot.empty() || !shots.empty();
    const RunMode mode = chosen == DisplayOptions::Backend::headless   ? RunMode::headless
                         : chosen == DisplayOptions::Backend::terminal ? RunMode::terminal
                                                                       : RunMode::window;
    for (const std::string& note : no_effect_notes(mode, given))
      std::fprintf(stderr, "solids: %s\n", note.c_str());
    run_display = std::make_unique<RunDisplay>(std::move(backend));
    return std::nullopt;
  }

  // The runs: the first, and a fresh one after each drop; the status of the
  // last.
  int run() {
    hand_over();

#ifndef SOLIDS_HEADLESS_ONLY
    if (!record.empty()) {
      RecordingOptions recording;
      recording.format =
          record_apng ? RecordingOptions::Format::apng : RecordingOptions::Format::gif;
      recording.shape = ImageShape(static_cast<int>(upscale), aspect == "square");
      // Headless runs are unpaced; their recordings play at the --fps rate. The
      // window and the terminal time them as the run goes (Ctrl+F11/F12, pauses).
      recording.fps = fps > 0 ? static_cast<int>(fps) : default_fps;
      if (!run_display->record(record, recording, error)) {
        std::string ignored;
        run_display->end(ignored);  // the terminal given back first, to show the line
        session_open = false;       // and the session's outputs left as they are
        return refuse(error, 1);
      }
    }
#endif

    // However the run ends (the exit key, --frames, the window closed, a quit
    // signal), what was written is finished and kept: the recording up to its
    // last frame, the trace up to the last frame shown.
    int status = solids_main();
    // A fresh run after a drop, as the page's: every state as at program
    // start but the display's, its outputs written afresh (the last run's are
    // what is left), the recording going on.
    while (status == 0 && session_fresh_run_due() && !quit_requested()) {
      if (!session_end(error)) {
        std::fprintf(stderr, "solids: %s\n", error.c_str());
        status = 1;
        session_open = false;
        break;
      }
      reset_all_state();
      hand_over();
      describe_solids();
      if (!session_begin(session, error)) {
        std::fprintf(stderr, "solids: %s\n", error.c_str());
        status = 1;
        session_open = false;
        break;
      }
      status = solids_main();
    }
    return status;
  }

  // The recording, the display and the session's outputs finished, in that
  // order; the exit status.
  int end(int status) {
    bool ok = true;
    if (!run_display->end(error)) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      ok = false;
    }
    if (session_open && !session_end(error)) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      ok = false;
    }
    if (status == 0 && !ok) status = 1;
    return status;
  }

 private:
  // The options, each with its text and its group in --help.
  void define_options() {
    cli.formatter(std::make_shared<HelpFormatter>());
    cli.set_help_flag("-h,--help", "Print this help and exit")->group(other_group);
    cli.set_version_flag("--version", std::string("solids ") + SOLIDS_VERSION,
                         "Print the version and exit")
        ->group(other_group);

    cli.add_flag("--window", window,
                 "Open a window: the default when a display is reachable (DISPLAY or "
                 "WAYLAND_DISPLAY)")
        ->group(display_group);
    cli.add_flag("--terminal", terminal,
                 "Draw in this terminal with kitty graphics, sixel or half blocks: the default "
                 "without a display")
        ->group(display_group);
    cli.add_flag("--headless", headless,
                 "No display, unpaced: for tests, screenshots and recordings; it needs an end "
                 "(--frames N, F:STOP or an exit key in --keys)")
        ->group(display_group);

    cli.add_option("--terminal-graphics", terminal_graphics,
                   "In the terminal: kitty graphics, sixel or half blocks; auto, the default, "
                   "asks the terminal")
        ->check(CLI::IsMember({"auto", "kitty", "sixel", "blocks"}).description(""))
        ->type_name("auto|kitty|sixel|blocks")
        ->group(picture_group);
    cli.add_option("--aspect", aspect,
                   "Pixel shape: 4:3, the default, as on the monitors of the day, or square")
        ->check(CLI::IsMember({"4:3", "square"}).description(""))
        ->type_name("4:3|square")
        ->group(picture_group);
    cli.add_option("--scale", scale_text,
                   "The window's height: N times 350 rows, 1 to 16 (default: the largest that "
                   "fits the screen)")
        ->type_name("N")
        ->group(picture_group);
    cli.add_option("--upscale", upscale_text,
                   "Every picture and recording saved (--shot, --screenshot, --record, Ctrl+F5, "
                   "Ctrl+F7) at the display's shape: N times 640 columns by N times 480 rows (N "
                   "times 350 with --aspect square), 1 to 8, default 2 (1280x960, 1280x700 "
                   "square); raw: the exact 640x350 page, its pixel shape noted in the file")
        ->type_name("N|raw")
        ->group(picture_group);
    cli.add_option("--fps", fps_text,
                   "Frames a second, 0 to 1000 (0: unpaced), default " +
                       std::to_string(default_fps) +
                       "; headless runs are unpaced, and N is the rate their recordings play at")
        ->type_name("N")
        ->group(picture_group);

    cli.add_option("--hidden", hidden,
                   "How hidden faces go: auto, the default, draws faces far to near for a solid "
                   "that is not closed and convex, and the back-face test alone does the rest; "
                   "back-face: the back-face test alone for every solid; depth: far to near for "
                   "every solid, the built-in ones too")
        ->check(CLI::IsMember({"auto", "back-face", "depth"}).description(""))
        ->type_name("auto|back-face|depth")
        ->group(picture_group);

    cli.add_option("--frames", frames_text, "Stop cleanly after frame N (0, the default: no limit)")
        ->type_name("N")
        ->group(run_group);
    cli.add_option("--keys", keys,
                   "Scripted keys 'F:KEY ...': KEY goes in before frame F (from 1), F:STOP stops "
                   "after frame F, # starts a comment; @FILE reads the script from FILE (@-: "
                   "standard input)")
        ->type_name("SCRIPT")
        ->group(run_group);
    files_option =
        cli.add_option("FILE", file_arguments,
                       "Solids to load, as --solid loads them, in the order given with --solid's; "
                       "the run starts on the first solid loaded")
            ->type_name("")
            ->group(run_group);
    solid_option =
        cli.add_option(
               "--solid", solid_paths,
               "Load a solid from an OBJ (with its MTL), OFF, STL, PLY or glTF (.gltf, .glb) "
               "file, checked before the run; O steps "
               "through the four built-in solids, then these in order; may be given more "
               "than once (at most " +
                   std::to_string(max_loaded_models) + ")")
            ->type_name("FILE")
            ->allow_extra_args(false)  // one file each: the words after it are files as arguments
            ->group(run_group);
    cli.add_option(
           "--solid-fit", solid_fit,
           "box, the default: centre each loaded solid on its bounding box, its largest "
           "coordinate 1, the format's up axis up (+Z for STL, +Y for the others, or --up's); "
           "none: the file's coordinates as they are")
        ->check(CLI::IsMember({"box", "none"}).description(""))
        ->type_name("box|none")
        ->group(run_group);
    cli.add_option("--up", up_text,
                   "The axis of the loaded solids' files that stands up: x, y or z (default: the "
                   "format's own, +Z for STL, +Y for the others)")
        ->type_name("x|y|z")
        ->group(run_group);
    cli.add_option("--object", object_text,
                   "The object the run starts on: 1 to 4 the built-in solids (or cube, "
                   "octahedron, bipyramid, prism), 5 on the solids loaded, or a loaded file's name "
                   "(default: the cube, or the first file given without --solid)")
        ->type_name("N|NAME")
        ->group(run_group);
    cli.add_option("--save-keys", save_keys,
                   "Write every key that reaches the keyboard as a key script, to replay headless "
                   "with --keys @FILE")
        ->type_name("FILE")
        ->group(outputs_group);
    cli.add_option("--trace", trace, "One JSON line per frame shown")
        ->type_name("FILE")
        ->group(outputs_group);
    cli.add_option("--shot", shots,
                   "Save the page on show after frame F as a PNG (0: the end of start-up); may "
                   "be given more than once")
        ->type_name("F:FILE.png")
        ->allow_extra_args(false)
        ->group(outputs_group);
    cli.add_option("--screenshot", screenshot,
                   "Save the page on show at the end of the run as a PNG")
        ->type_name("FILE.png")
        ->group(outputs_group);
    cli.add_option("--record", record,
                   "Record every frame shown: an animated GIF (delays of 2 hundredths at least, "
                   "adding up to the run's time), or with .png an animated PNG, every frame "
                   "exactly timed")
        ->type_name("FILE.gif|FILE.png")
        ->group(outputs_group);
    cli.add_option("--capture-format", capture_format,
                   "Recordings not named by extension: Ctrl+F7's in the window and the terminal, "
                   "and --record's to '-' or a name without one: gif, the default, or png "
                   "(animated)")
        ->check(CLI::IsMember({"gif", "png"}).description(""))
        ->type_name("gif|png")
        ->group(outputs_group);
    cli.add_option("--capture-dir", capture_dir,
                   "Where Ctrl+F5 and Ctrl+F7 save (default: the current folder), made with its "
                   "parents if missing; xdg-pictures: the user's pictures folder (xdg-user-dir "
                   "PICTURES, else ~/Pictures), as the desktop entry runs it")
        ->type_name("DIR")
        ->group(outputs_group);
    cli.add_option("--print-solid", print_solid,
                   "Write a built-in solid (cube, octahedron, bipyramid or prism) as an OBJ file "
                   "to standard output and exit: a template for --solid")
        ->check(CLI::IsMember(builtin_solid_names()).description(""))
        ->type_name("NAME")
        ->group(other_group);

    // Conversions between a key script and an address that replays it, in
    // place of a run.
    cli.add_option("--link-keys", link_keys,
                   "Print the address on the site BASE (the page's address) that replays the key "
                   "script in FILE, as the page's Share button gives one, and exit")
        ->expected(2)
        ->type_name("FILE BASE")
        ->allow_extra_args(false)
        ->group(other_group);
    cli.add_option("--keys-from-link", keys_from_link,
                   "Write the key script of such an address (its ?keys=) to FILE as --save-keys "
                   "writes one, and exit")
        ->expected(2)
        ->type_name("URL FILE")
        ->allow_extra_args(false)
        ->group(other_group);
  }

  // One file loaded as every solid is, with its progress on standard error
  // and, once the window is up, in its title.
  bool load_solid(const std::string& path, SolidFile& solid, bool in_title, std::string& why) {
    LoadProgress progress(
        path.substr(path.rfind('/') + 1), stderr, stderr_terminal,
        in_title ? LoadProgress::Title([](const std::string& text) { host_display().say(text); })
                 : LoadProgress::Title());
    SolidLoad load;
    load.fit = fit;
    load.up = up;
    load.progress = progress.progress();
    const bool ok = read_solid_file(path, load, solid, why);
    progress.finish();
    return ok;
  }

  // What the session says of the solids: each object's name, and the notes
  // the saved keys begin with.
  void describe_solids() {
    session.object_names.clear();
    session.save_keys_notes.clear();
    if (!solids.empty()) {
      session.object_names = builtin_solid_names();
      for (const SolidFile& solid : solids) {
        session.object_names.push_back(solid.name);
        session.save_keys_notes.push_back(solid_key_note(solid));
      }
    }
    if (const std::string note = start_object_note(first_object); !note.empty())
      session.save_keys_notes.push_back(note);
    if (hidden_given) session.save_keys_notes.push_back(hidden_key_note(hidden_method_given));
    session.trace_hidden = hidden_given || !solids.empty();
  }

  // What each run is handed, the first and every fresh one: the display (and
  // --record's recording), the overlay's and the title's sources, the solids
  // and where it starts.
  void hand_over() {
    run_display->install();
    display_set_overlay_source(trace_overlay);
    display_set_title_source(session_object_title);
    for (SolidFile& solid : solids)
      program_add_model(solid.model.record());
    driver_set_start_object(first_object);
    hidden_method = hidden_method_given;
  }

  CLI::App cli{"Four solids turning in perspective, as on a 640x350 EGA screen."};
  bool headless = false, terminal = false, window = false;
  std::string keys, trace, screenshot, record, aspect = "4:3", save_keys;
  std::string terminal_graphics = "auto";
  std::string frames_text = "0", scale_text = "0", fps_text = std::to_string(default_fps);
  std::string upscale_text = "2", capture_format = "gif", capture_dir;
  std::vector<std::string> shots, solid_paths;
  std::string solid_fit = "box", print_solid, object_text, up_text, hidden = "auto";
  std::vector<std::string> file_arguments;
  CLI::Option* files_option = nullptr;  // the plain arguments
  CLI::Option* solid_option = nullptr;
  std::vector<std::string> link_keys, keys_from_link;
  std::string error;  // the last step's, for the user
  int64_t frames = 0, scale = 0, fps = default_fps, upscale = 2;
  SessionOptions session;
  std::string script;                   // --keys's text
  int64_t keys_stop = 0;                // its F:STOP, 0 none
  std::vector<std::string> load_paths;  // --solid's and the plain arguments, in order
  std::optional<UpAxis> up;
  SolidFit fit = SolidFit::box;
  bool stderr_terminal = false;
  std::vector<SolidFile> solids;
  int first_object = 0;
  HiddenMethod hidden_method_given = HiddenMethod::automatic;
  bool hidden_given = false;
  bool record_apng = false;
  std::string capture_folder;  // --capture-dir's, made
  std::unique_ptr<RunDisplay> run_display;
  bool session_open = false;  // session_begin() has been, session_end() not yet
};

}  // namespace

int main(int argc, char** argv) {
  Launch launch;
  if (auto done = launch.parse_options(argc, argv)) return *done;
  if (auto done = launch.convert_instead_of_running()) return *done;
  if (auto done = launch.check_values()) return *done;
  if (auto done = launch.read_models()) return *done;
  if (auto done = launch.plan_session()) return *done;
  if (auto done = launch.check_output_files()) return *done;
  if (auto done = launch.open_backend()) return *done;
  return launch.end(launch.run());
}
