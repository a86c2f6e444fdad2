// The launcher: the options of the modern machine in front of the program,
// which itself takes none. Parses them (CLI11), opens the display back-end,
// runs the program and reports any failure in one line: status 2 for what is
// wrong as given (an option, a key script, a key script file that cannot be
// read), 1 for what fails in running (a file that cannot be written, no
// display, graphics that cannot start), 128 + N for signal N.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "host/backend.h"
#include "host/core/aspect.h"
#ifndef SOLIDS_HEADLESS_ONLY
#include "host/image/gif.h"
#endif
#include "host/signals.h"
#include "launcher/key_script.h"
#include "launcher/options.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/trace.h"

namespace {

// The key names, the one meaning of 0 and the exit statuses, below the options.
std::string help_footer() {
  std::string names = " ";
  std::size_t line_start = 0;
  for (std::string_view name : key_script_names()) {
    if (names.size() - line_start + name.size() >= 78) {
      names += "\n ";
      line_start = names.size() - 1;
    }
    names += ' ';
    names += name;
  }
  return "Keys for --keys: a character as typed, #N for the code N (0 to 255), #N/S for\n"
         "the code N with the scan code S (#0/141: Ctrl+Up), or a name:\n" +
         names +
         "\n"
         "F:STOP ends the run after frame F; # at the start of a word comments out the\n"
         "rest of the line.\n"
         "0 is nothing of its kind: --frames 0 no limit, --shot 0:FILE.png the end of\n"
         "start-up, --fps 0 unpaced.\n"
         "--headless needs an end: --frames N, F:STOP or an exit key (ESC or ;) in --keys.\n"
         "Exit status: 0 the run ended (exit key, --frames, window closed); 1 a file\n"
         "cannot be written, graphics cannot start or no display; 2 a bad option, key\n"
         "script or key script file; 128+N ended by signal N (INT, TERM, HUP, QUIT).\n";
}

int refuse(const std::string& error, int status) {
  std::fprintf(stderr, "solids: %s\n", error.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"solids: four solids turning in perspective, as on a 640x350 EGA screen"};
  cli.set_version_flag("--version", std::string("solids ") + SOLIDS_VERSION);
  cli.footer(help_footer());

  bool headless = false, terminal = false, window = false;
  std::string keys, trace, screenshot, record, aspect = "4:3", save_keys;
  std::string terminal_graphics = "auto";
  std::string frames_text = "0", scale_text = "0", fps_text = std::to_string(default_fps);
  std::vector<std::string> shots;
  cli.add_flag("--headless", headless, "No display: run unpaced (tests, screenshots, recordings)");
  cli.add_flag("--terminal", terminal,
               "Draw in this terminal (kitty graphics, sixel or half blocks)");
  cli.add_flag("--window", window, "Open a window (the default when a display is reachable)");
  cli.add_option("--keys", keys,
                 "Scripted keys 'F:KEY ...' (KEY before frame F, from 1; F:STOP stops after "
                 "frame F; # starts a comment), or @FILE (@-: standard input)")
      ->type_name("SCRIPT");
  cli.add_option("--save-keys", save_keys,
                 "Write every key that reaches the keyboard as a key script, to replay headless")
      ->type_name("FILE");
  cli.add_option("--frames", frames_text, "Stop cleanly after frame N (0: no limit, the default)")
      ->type_name("N");
  cli.add_option("--trace", trace, "Write one JSON line per frame to FILE ('-': standard output)")
      ->type_name("FILE");
  cli.add_option("--screenshot", screenshot, "Save the page on show at the end of the run")
      ->type_name("FILE.png");
  cli.add_option("--shot", shots, "Save the page on show after frame F (0: end of start-up)")
      ->type_name("F:FILE.png");
  cli.add_option("--record", record, "Record every shown frame into an animated GIF")
      ->type_name("FILE.gif");
  cli.add_option("--aspect", aspect, "Pixel shape: 4:3 (as on the monitors of the day) or square")
      ->check(CLI::IsMember({"4:3", "square"}).description(""))
      ->type_name("4:3|square");
  cli.add_option("--terminal-graphics", terminal_graphics,
                 "In a terminal: kitty graphics, sixel or half blocks (auto: asks the terminal)")
      ->check(CLI::IsMember({"auto", "kitty", "sixel", "blocks"}).description(""))
      ->type_name("auto|kitty|sixel|blocks");
  cli.add_option("--scale", scale_text, "Window size: N times 350 rows, 1 to 16 (default: fits)")
      ->type_name("N");
  cli.add_option("--fps", fps_text,
                 "Frames a second, 0 to 1000 (0: unpaced), default " + std::to_string(default_fps) +
                     "; headless: the recording's")
      ->type_name("N");
  auto backends = cli.add_option_group("display");
  backends->add_options(cli.get_option("--headless"), cli.get_option("--terminal"),
                        cli.get_option("--window"));
  backends->require_option(0, 1);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "solids: %s (see --help)\n", e.what());
    return 2;
  }

  // Options that are wrong as given: status 2, before anything starts.
  std::string error;
  int64_t frames = 0, scale = 0, fps = default_fps;
  if (!parse_whole_number(frames_option, frames_text, frames, error) ||
      (cli.count("--scale") && !parse_whole_number(scale_option, scale_text, scale, error)) ||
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

  SessionOptions session;
  std::string script;
  if (!key_script_text(keys, script, error)) return refuse(error, 2);
  int64_t keys_stop = 0;
  if (!parse_key_script(script, session.keys, keys_stop, error))
    return refuse("--keys: " + error, 2);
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

  // Every file the run writes, tried before the first frame: a bad path fails
  // now, not at the end of a long run.
  std::vector<std::string> outputs;
  if (!trace.empty() && trace != "-") outputs.push_back(trace);
  for (const auto& shot : session.shots)
    outputs.push_back(shot.second);
  if (!screenshot.empty()) outputs.push_back(screenshot);
  if (!record.empty()) outputs.push_back(record);
  if (!save_keys.empty()) outputs.push_back(save_keys);
  if (!check_output_paths(outputs, error)) return refuse(error, 1);

  session.frames = frames;
  session.trace = trace;
  session.screenshot = screenshot;
  session.pixel_aspect = pixel_aspect(aspect == "square");
  if (!session_begin(session, error)) return refuse(error, 1);

  DisplayOptions display_options;
  display_options.backend = headless   ? DisplayOptions::Backend::headless
                            : terminal ? DisplayOptions::Backend::terminal
                            : window   ? DisplayOptions::Backend::window
                                       : DisplayOptions::Backend::automatic;
  display_options.scale = static_cast<int>(scale);
  display_options.square = aspect == "square";
  display_options.fps = static_cast<int>(fps);
  display_options.terminal_graphics = terminal_graphics == "kitty"    ? TerminalGraphics::kitty
                                      : terminal_graphics == "sixel"  ? TerminalGraphics::sixel
                                      : terminal_graphics == "blocks" ? TerminalGraphics::blocks
                                                                      : TerminalGraphics::automatic;
  display_options.next_key = [] { return session_key_script()->take_next(); };

  install_quit_signals();
  std::unique_ptr<HostDisplay> backend = open_display(display_options, error);
  if (!backend) return refuse(error, 1);
  host_display_install(backend.get());
  display_set_overlay_source(trace_overlay);

#ifndef SOLIDS_HEADLESS_ONLY
  std::unique_ptr<GifRecorder> recorder;
  if (!record.empty()) {
    // Headless runs are unpaced; their recordings play at the --fps rate.
    recorder = GifRecorder::open(record, fps > 0 ? static_cast<int>(fps) : default_fps, error);
    if (!recorder) return refuse(error, 1);
    display_set_sink(recorder.get());
  }
#endif

  // However the run ends (the exit key, --frames, the window closed, a quit
  // signal), what was written is finished and kept: the recording up to its
  // last frame, the trace up to the last frame shown.
  int status = solids_main();

  bool ok = true;
#ifndef SOLIDS_HEADLESS_ONLY
  if (recorder) {
    display_set_sink(nullptr);
    if (!recorder->close(error)) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      ok = false;
    }
  }
#endif
  host_display_install(nullptr);
  backend.reset();  // restores the terminal, closes the window
  if (!session_end(error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    ok = false;
  }
  if (status == 0 && !ok) status = 1;
  return status;
}
