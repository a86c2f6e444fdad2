// The launcher: the options of the modern machine in front of the program,
// which itself takes none. Parses them (CLI11), opens the display back-end,
// runs the program and reports any failure in one line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "host/aspect.h"
#include "host/backend.h"
#ifndef SOLIDS_HEADLESS_ONLY
#include "host/image/gif.h"
#endif
#include "host/signals.h"
#include "launcher/key_script.h"
#include "launcher/run.h"
#include "launcher/session.h"

namespace {

// F:PATH for --shot.
bool parse_shot(const std::string& text, std::pair<int64_t, std::string>& shot) {
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  int64_t frame = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9' || frame > (int64_t{1} << 50)) return false;
    frame = frame * 10 + (text[i] - '0');
  }
  shot = {frame, text.substr(colon + 1)};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"solids: four solids turning in perspective, as on a 640x350 EGA screen"};
  cli.set_version_flag("--version", std::string("solids ") + SOLIDS_VERSION);

  bool headless = false, terminal = false, window = false;
  std::string keys, trace, screenshot, record, aspect = "4:3", save_keys;
  std::vector<std::string> shots;
  int64_t frames = 0;
  int scale = 0, fps = 70;
  cli.add_flag("--headless", headless, "No display: run unpaced (tests, screenshots, recordings)");
  cli.add_flag("--terminal", terminal, "Draw in this terminal with Unicode half blocks");
  cli.add_flag("--window", window, "Open a window (the default when a display is reachable)");
  cli.add_option("--keys", keys,
                 "Scripted keys, 'F:KEY ...': KEY goes in before frame F; F:STOP stops after "
                 "frame F; # starts a comment");
  cli.add_option("--save-keys", save_keys,
                 "Write every key that reaches the keyboard as a key script, to replay headless");
  cli.add_option("--frames", frames, "Stop cleanly after frame N")->check(CLI::NonNegativeNumber);
  cli.add_option("--trace", trace, "Write one JSON line per frame to FILE ('-': standard output)");
  cli.add_option("--screenshot", screenshot, "Save the page on show at the end of the run (PNG)");
  cli.add_option("--shot", shots, "F:FILE.png: save the page on show after frame F (0: start)");
  cli.add_option("--record", record, "Record every shown frame into an animated GIF");
  cli.add_option("--aspect", aspect, "Pixel shape: 4:3 (as on the monitors of the day) or square")
      ->check(CLI::IsMember({"4:3", "square"}));
  cli.add_option("--scale", scale, "Window size: N times 350 rows")->check(CLI::Range(1, 16));
  cli.add_option("--fps", fps, "Frames per second (0: unpaced); headless: the recording's rate")
      ->check(CLI::Range(0, 1000));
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

#ifdef SOLIDS_HEADLESS_ONLY
  if (!record.empty() || !screenshot.empty() || !shots.empty()) {
    std::fprintf(stderr,
                 "solids: this build writes no pictures (--shot, --screenshot, --record): it "
                 "was built with the headless back-end only\n");
    return 2;
  }
#endif

  SessionOptions session;
  std::string error;
  int64_t keys_stop = 0;
  if (!parse_key_script(keys, session.keys, keys_stop, error)) {
    std::fprintf(stderr, "solids: --keys: %s\n", error.c_str());
    return 2;
  }
  if (cli.count("--frames") == 0) frames = keys_stop;  // F:STOP is the frame limit
  session.save_keys = save_keys;
  for (const std::string& text : shots) {
    std::pair<int64_t, std::string> shot;
    if (!parse_shot(text, shot)) {
      std::fprintf(stderr, "solids: --shot: '%s' is not FRAME:FILE.png\n", text.c_str());
      return 2;
    }
    session.shots.push_back(shot);
  }
  session.frames = frames;
  session.trace = trace;
  session.screenshot = screenshot;
  session.pixel_aspect = pixel_aspect(aspect == "square");
  if (!session_begin(session, error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return 1;
  }

  DisplayOptions display_options;
  display_options.backend = headless   ? DisplayOptions::Backend::headless
                            : terminal ? DisplayOptions::Backend::terminal
                            : window   ? DisplayOptions::Backend::window
                                       : DisplayOptions::Backend::automatic;
  display_options.scale = scale;
  display_options.square = aspect == "square";
  display_options.fps = fps;
  display_options.next_key = [] { return session_key_script()->take_next(); };

  install_quit_signals();
  std::unique_ptr<Display> backend = open_display(display_options, error);
  if (!backend) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return 1;
  }
  display_install(backend.get());

#ifndef SOLIDS_HEADLESS_ONLY
  std::unique_ptr<GifRecorder> recorder;
  if (!record.empty()) {
    // Headless runs are unpaced; their recordings play at the --fps rate.
    recorder = GifRecorder::open(record, fps > 0 ? fps : 70, error);
    if (!recorder) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      return 1;
    }
    display_set_sink(recorder.get());
  }
#endif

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
  display_install(nullptr);
  backend.reset();  // restores the terminal, closes the window
  if (!session_end(error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    ok = false;
  }
  if (status == 0 && !ok) status = 1;
  return status;
}
