// Each back-end's own raw input (the window's SDL key fields, the terminal's
// bytes, the browser's key fields) through its decoder and the host's one
// intake (host/core/key_intake.h): the same platform key reaches the same
// action in every back-end, the same key of the PC the same codes in the
// buffer, and what a back-end offers or lacks is said truly. The web
// page's back-end is the real one; the window's and the terminal's controls
// are built as their back-ends build them (their offers and parts), since
// those back-ends need a display or a terminal (pause_e2e_test runs them).
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/key_intake.h"
#include "host/core/pacing.h"
#include "host/core/platform_keys.h"
#include "host/terminal/keys.h"
#include "host/web/display.h"
#include "host/web/keys.h"
#include "pc/keyboard.h"
#include "tests/support_keys.h"
#ifndef SOLIDS_HEADLESS_ONLY
#include "host/window/keys.h"
#endif

namespace {

constexpr int start_fps = 70;

// What the host's controls asked of the back-end.
class RecordingSurface : public ControlSurface {
 public:
  void show_status() override { status_shown = true; }
  void note(const std::string& text) override { notes.push_back(text); }
  void redraw() override { redrawn = true; }
  void carry_out(PlatformKey key) override { carried_out.push_back(key); }
  const uint8_t* page() const override { return page_; }
  bool page_shown() const override { return true; }

  bool status_shown = false;
  bool redrawn = false;
  std::vector<std::string> notes;
  std::vector<PlatformKey> carried_out;

 private:
  uint8_t page_[4] = {};
};

// Captures as the core asks for them, made nowhere.
class RecordingCapturer : public FileCapturer {
 public:
  std::string screenshot(const uint8_t* page) override {
    shots.push_back(page);
    return "saved solids-001.png";
  }
  std::string toggle_recording(const uint8_t* page, const RunClock& clock) override {
    recording_ = !recording_;
    first_frames.push_back(page);
    clocks.push_back(&clock);
    return recording_ ? "recording solids-001.gif" : "saved solids-001.gif";
  }
  void frame(const uint8_t*) override {}
  bool recording() const override { return recording_; }
  const std::string& recording_name() const override { return name_; }
  void end_recording() override { recording_ = false; }

  std::vector<const uint8_t*> shots, first_frames;
  std::vector<const RunClock*> clocks;

 private:
  bool recording_ = false;
  std::string name_ = "solids-001.gif";
};

// Which of its parts a back-end's controls are handed, as its offers say
// (host/core/interactive.h wires the window's and the terminal's so; the web
// page's, web/display.h): the terminal has no typematic repeat of its own,
// the web page paces and captures in its script.
struct Backend {
  explicit Backend(const BackendOffers& offers)
      : offers(offers),
        repeat(offers.key_releases),
        pacer(!offers.paces_itself),
        capture(!offers.captures_itself) {}
  const BackendOffers& offers;
  bool repeat, pacer, capture;
};
const Backend window{offers::window};
const Backend terminal{offers::terminal};
const Backend web_page{offers::web_page};

// A back-end's controls and intake, fresh at 70 fps, with a key held and
// repeating. The controls own the capturer; `capture` looks at it (a
// stand-in where the back-end has none).
struct Controls {
  explicit Controls(const Backend& backend)
      : controls(backend.offers, start_fps, surface, backend.repeat ? &repeat : nullptr,
                 backend.pacer ? &pacer : nullptr, backend.capture ? make_capturer() : nullptr),
        capture(backend.capture ? *made : unused),
        intake(controls, backend.repeat ? &repeat : nullptr) {
    repeat.press(1, PcKey{'a', 0x1E}, 0);
  }
  std::unique_ptr<Capturer> make_capturer() {
    auto capturer = std::make_unique<RecordingCapturer>();
    made = capturer.get();
    return capturer;
  }
  RecordingSurface surface;
  KeyRepeat repeat;
  FramePacer pacer{start_fps};
  RecordingCapturer* made = nullptr;
  RecordingCapturer unused;
  HostControls controls;
  RecordingCapturer& capture;
  KeyIntake intake;
};

// What one press of a platform key came to.
struct Action {
  bool paused = false;
  int fps = start_fps;
  bool overlay = false;
  std::optional<PlatformKey> carried_out = std::nullopt;  // asked of the back-end itself
  int shots = 0, recordings = 0;                          // made by the core
  std::string note = "";                                  // "" none
  bool status = false;                                    // the status shown again
};

const Action paused{.paused = true};
const Action slower_shown{.fps = 35, .status = true};
const Action slower_noted{.fps = 35, .note = "35 fps", .status = true};
const Action faster_shown{.fps = 140, .status = true};
const Action faster_noted{.fps = 140, .note = "140 fps", .status = true};
const Action overlay_drawn{.overlay = true};
const Action no_overlay{.note = "no overlay in the terminal: the window and the web page draw it"};
const Action shot_made{.shots = 1, .note = "saved solids-001.png"};
const Action recording_shown{.recordings = 1, .status = true};
const Action recording_noted{.recordings = 1, .note = "recording solids-001.gif"};
const Action fullscreen_asked{.carried_out = PlatformKey::fullscreen};
const Action screenshot_asked{.carried_out = PlatformKey::screenshot};
const Action record_asked{.carried_out = PlatformKey::record};

// Takes key, as backend's decoder made it, through the intake to the
// back-end's controls and compares with what should follow.
void expect_action(const Backend& backend, const HostKey& key, const Action& want,
                   const std::string& input) {
  SCOPED_TRACE(std::string(backend.offers.name) + ": " + input);
  ASSERT_EQ(key.kind, HostKey::Kind::platform);
  Controls c(backend);
  c.intake.press(2, key, 10);
  const RunControl& run = c.controls.run();
  EXPECT_EQ(run.paused(), want.paused);
  EXPECT_EQ(run.holding(), want.paused);  // a step pauses first: no frame let through
  EXPECT_EQ(run.fps(), want.fps);
  if (backend.pacer) {
    EXPECT_EQ(c.pacer.fps(), want.fps) << "the pacer's rate is not the run's";
  }
  EXPECT_EQ(c.controls.overlay_on(), want.overlay);
  EXPECT_EQ(c.surface.redrawn, want.overlay) << "the overlay changed but the picture did not";
  EXPECT_EQ(c.surface.carried_out.size(), want.carried_out ? 1u : 0u);
  if (want.carried_out && !c.surface.carried_out.empty()) {
    EXPECT_EQ(c.surface.carried_out[0], *want.carried_out);
  }
  EXPECT_EQ(static_cast<int>(c.capture.shots.size()), want.shots);
  EXPECT_EQ(static_cast<int>(c.capture.first_frames.size()), want.recordings);
  for (const uint8_t* page : c.capture.shots)
    EXPECT_EQ(page, c.surface.page()) << "the screenshot is not of the page on show";
  for (const uint8_t* page : c.capture.first_frames)
    EXPECT_EQ(page, c.surface.page()) << "the recording does not start with the page on show";
  for (const RunClock* clock : c.capture.clocks)
    EXPECT_EQ(clock, &c.controls.run()) << "the recording is not timed by the run's own clock";
  EXPECT_EQ(c.surface.notes,
            want.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{want.note});
  EXPECT_EQ(c.surface.status_shown, want.status);
  if (backend.repeat) {
    EXPECT_EQ(c.repeat.next_due_ms(), -1) << "the held key still repeats";
  }
  EXPECT_EQ(key_buffer_count(), 0) << "a platform key reached the program";
}

class PlatformKeysTest : public KeyBufferTest {};

TEST_F(PlatformKeysTest, TheTerminalsBytesReachTheSameActionsAsInTheOtherBackEnds) {
  struct Case {
    std::string_view bytes;
    PlatformKey key;
    const Action& action;
  };
  // xterm's modifier parameter: 5 is Ctrl, 6 Shift+Ctrl (Ctrl wins).
  const Case cases[] = {
      {"\x1b[15;5~", PlatformKey::screenshot, shot_made},
      {"\x1b[15;6~", PlatformKey::screenshot, shot_made},
      {"\x1b[18;5~", PlatformKey::record, recording_noted},
      {"\x1b[19;5~", PlatformKey::overlay, no_overlay},
      {"\x1b[20;5~", PlatformKey::pause, paused},
      {"\x1b[21;5~", PlatformKey::step, paused},
      {"\x1b[23;5~", PlatformKey::slower, slower_noted},
      {"\x1b[24;5~", PlatformKey::faster, faster_noted},
  };
  for (const Case& c : cases) {
    TerminalKeyDecoder decoder;
    decoder.feed(c.bytes);
    ASSERT_EQ(decoder.count(), 1) << c.bytes.substr(1);
    const TerminalKey& key = decoder.keys()[0];
    ASSERT_EQ(key.kind, TerminalKey::Kind::platform) << c.bytes.substr(1);
    EXPECT_EQ(key.platform, c.key) << c.bytes.substr(1);
    expect_action(terminal, key, c.action, std::string(c.bytes.substr(1)));
  }
  // Alt+Enter is the program's key in a terminal, which keeps its fullscreen
  // to itself: the terminal offers none, and says so should it be asked.
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b\r");
  decoder.timeout();
  ASSERT_EQ(decoder.count(), 1);
  EXPECT_EQ(decoder.keys()[0].kind, TerminalKey::Kind::deliver);
  EXPECT_EQ(decoder.keys()[0].key.scan, 28);
  EXPECT_FALSE(offers::terminal.fullscreen);
  expect_action(
      terminal, HostKey{HostKey::Kind::platform, {0, 0}, PlatformKey::fullscreen},
      Action{.note = "no fullscreen in the terminal: the window and the web page have it"},
      "asked for fullscreen");
}

TEST_F(PlatformKeysTest, TheBrowsersKeyFieldsReachTheSameActionsAndThePageIsAskedForItsOwn) {
  constexpr unsigned ctrl = web_mod::ctrl, alt = web_mod::alt, shift = web_mod::shift;
  struct Case {
    const char* code;
    unsigned mods;
    PlatformKey key;
    const Action& action;
    int page;  // what solids_key() tells the page's script (page.js acts on 3 to 6, and >6)
  };
  const Case cases[] = {
      {"Enter", alt, PlatformKey::fullscreen, fullscreen_asked, 3},
      {"NumpadEnter", alt | shift, PlatformKey::fullscreen, fullscreen_asked, 3},
      {"F5", ctrl, PlatformKey::screenshot, screenshot_asked, 4},
      {"F7", ctrl, PlatformKey::record, record_asked, 5},
      {"F8", ctrl, PlatformKey::overlay, overlay_drawn, 6},
      {"F9", ctrl, PlatformKey::pause, paused, 7},
      {"Pause", alt, PlatformKey::pause, paused, 7},
      {"F10", ctrl, PlatformKey::step, paused, 8},
      {"F11", ctrl, PlatformKey::slower, slower_shown, 9},
      {"F12", ctrl | shift, PlatformKey::faster, faster_shown, 10},
  };
  for (const Case& c : cases) {
    const WebKey key = decide_web_key(c.code, c.code, c.mods);
    ASSERT_EQ(key.kind, WebKey::Kind::platform) << c.code;
    EXPECT_EQ(key.platform, c.key) << c.code;
    expect_action(web_page, host_key(key), c.action, c.code);

    // The real back-end: the page is told to carry out what is its own, and
    // what the controls keep shows in what the page reads back.
    WebDisplay web;
    host_display_install(&web);
    web.start_fps(start_fps);
    EXPECT_EQ(web.key_down(c.code, c.code, c.mods, false, 0), c.page) << c.code;
    EXPECT_EQ(web.control().paused(), c.action.paused) << c.code;
    EXPECT_EQ(web.control().fps(), c.action.fps) << c.code;
    EXPECT_EQ(web.overlay_on(), c.action.overlay) << c.code;
    EXPECT_EQ(key_buffer_count(), 0) << c.code;
    host_display_install(nullptr);
  }
}

#ifndef SOLIDS_HEADLESS_ONLY
TEST_F(PlatformKeysTest, TheWindowsKeyEventsReachTheSameActionsAndItCarriesOutItsFullscreen) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    PlatformKey key;
    const Action& action;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, PlatformKey::fullscreen, fullscreen_asked},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, PlatformKey::fullscreen, fullscreen_asked},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL, PlatformKey::screenshot, shot_made},
      {SDL_SCANCODE_F7, SDLK_F7, KMOD_RCTRL, PlatformKey::record, recording_shown},
      {SDL_SCANCODE_F8, SDLK_F8, KMOD_LCTRL, PlatformKey::overlay, overlay_drawn},
      {SDL_SCANCODE_F9, SDLK_F9, KMOD_LCTRL, PlatformKey::pause, paused},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LALT, PlatformKey::pause, paused},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, PlatformKey::step, paused},
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_LCTRL, PlatformKey::slower, slower_shown},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL | KMOD_LSHIFT, PlatformKey::faster, faster_shown},
  };
  for (const Case& c : cases) {
    const WindowKey key = decide_window_key(c.scancode, c.sym, c.mod);
    const std::string name = SDL_GetScancodeName(c.scancode);
    ASSERT_EQ(key.kind, WindowKey::Kind::platform) << name;
    EXPECT_EQ(key.platform, c.key) << name;
    expect_action(window, key, c.action, name);
  }
}
#endif

// The same key of the PC from each back-end's raw input, through the one
// intake: the same codes in the buffer; where the back-end sees releases (the
// window, the web page) it repeats while held, until a key the PC would not
// deliver (Shift) goes down.
struct PcKeyCase {
  const char* name;
  std::string_view bytes;  // the terminal's
  const char* code;        // the browser's KeyboardEvent.code, .key and modifiers
  const char* key;
  unsigned mods;
  PcKey want;
};
const PcKeyCase pc_key_cases[] = {
    {"a", "a", "KeyA", "a", 0, {'a', 0x1E}},
    {"Shift+A", "A", "KeyA", "A", web_mod::shift, {'A', 0x1E}},
    {"Ctrl+C", "\x03", "KeyC", "c", web_mod::ctrl, {3, 0x2E}},
    {"Alt+X", "\x1bx", "KeyX", "x", web_mod::alt, {0, 0x2D}},
    {"ESC", "\x1b", "Escape", "Escape", 0, {27, 0x01}},
    {"Enter", "\r", "Enter", "Enter", 0, {13, 0x1C}},
    {"Up", "\x1b[A", "ArrowUp", "ArrowUp", 0, {0, 72}},
    {"F1", "\x1bOP", "F1", "F1", 0, {0, 59}},
    {"Ctrl+Left", "\x1b[1;5D", "ArrowLeft", "ArrowLeft", web_mod::ctrl, {0, 115}},
};

void expect_keys(const std::vector<PcKey>& got, const PcKey& want, int count) {
  ASSERT_EQ(static_cast<int>(got.size()), count);
  for (const PcKey& key : got) {
    EXPECT_EQ(key.code, want.code);
    EXPECT_EQ(key.scan, want.scan);
  }
}

// Held from `now` at the intake of a back-end with releases: one repeat once
// the delay is past, none after Shift goes down.
void expect_repeats_until_shift(Controls& c, const HostKey& shift, int64_t now, const PcKey& want) {
  c.intake.deliver_due(now + KeyRepeat::delay_ms);
  expect_keys(drain_buffer(), want, 1);
  ASSERT_EQ(shift.kind, HostKey::Kind::ignore);
  c.intake.press(99, shift, now + KeyRepeat::delay_ms + 1);
  c.intake.deliver_due(now + 10 * KeyRepeat::delay_ms);
  EXPECT_EQ(key_buffer_count(), 0) << "the key went on repeating past Shift";
}

TEST_F(PlatformKeysTest, EveryBackEndsRawInputReachesTheSameKeyOfThePc) {
#ifndef SOLIDS_HEADLESS_ONLY
  struct WindowInput {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    const char* text;  // the text input that follows, "" none
  };
  const WindowInput window_inputs[] = {
      {SDL_SCANCODE_A, 'a', KMOD_NONE, "a"},
      {SDL_SCANCODE_A, 'a', KMOD_LSHIFT, "A"},
      {SDL_SCANCODE_C, 'c', KMOD_LCTRL, ""},
      {SDL_SCANCODE_X, 'x', KMOD_LALT, ""},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, ""},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, ""},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, ""},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, ""},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, ""},
  };
  static_assert(std::size(window_inputs) == std::size(pc_key_cases));
#endif
  constexpr int64_t now = 1000;
  for (std::size_t i = 0; i < std::size(pc_key_cases); ++i) {
    const PcKeyCase& k = pc_key_cases[i];
    SCOPED_TRACE(k.name);
    {
      SCOPED_TRACE("the terminal");
      Controls c(terminal);
      TerminalKeyDecoder decoder;
      decoder.feed(k.bytes);
      if (decoder.pending()) decoder.timeout();
      for (int n = 0; n < decoder.count(); ++n)
        c.intake.press(0, decoder.keys()[n], now);
      expect_keys(drain_buffer(), k.want, 1);
    }
    {
      SCOPED_TRACE("the web page");
      Controls c(web_page);
      c.intake.press(7, host_key(decide_web_key(k.code, k.key, k.mods)), now);
      expect_keys(drain_buffer(), k.want, 1);
      expect_repeats_until_shift(c, host_key(decide_web_key("ShiftLeft", "Shift", web_mod::shift)),
                                 now, k.want);
    }
#ifndef SOLIDS_HEADLESS_ONLY
    {
      SCOPED_TRACE("the window");
      const WindowInput& w = window_inputs[i];
      Controls c(window);
      c.intake.press(w.scancode, decide_window_key(w.scancode, w.sym, w.mod), now);
      c.intake.text(w.text);
      expect_keys(drain_buffer(), k.want, 1);
      expect_repeats_until_shift(
          c, decide_window_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), now, k.want);
    }
#endif
  }
}

// A recording stopped is noted wherever the core records, with the name of
// the file it saved, and the next starts afresh from the page on show.
TEST_F(PlatformKeysTest, ARecordingStoppedIsNotedInEveryBackEndThatRecordsThroughTheCore) {
  for (const Backend* backend : {&window, &terminal}) {
    SCOPED_TRACE(backend->offers.name);
    Controls c(*backend);
    c.controls.act(PlatformKey::record);
    c.surface.notes.clear();
    c.controls.act(PlatformKey::record);
    EXPECT_FALSE(c.capture.recording());
    EXPECT_EQ(c.surface.notes, std::vector<std::string>{"saved solids-001.gif"});
  }
}

// What each back-end offers, as its messages say: those a message names as
// drawing the overlay or having a fullscreen are those whose offers say so
// (and whose decoders and displays do it, above and in pause_e2e_test).
TEST(PlatformKeyOffers, MessagesNameExactlyTheBackEndsThatOfferIt) {
  struct Case {
    PlatformKey key;
    const BackendOffers& backend;
    const char* text;
  };
  const Case cases[] = {
      {PlatformKey::overlay, offers::terminal,
       "no overlay in the terminal: the window and the web page draw it"},
      {PlatformKey::fullscreen, offers::terminal,
       "no fullscreen in the terminal: the window and the web page have it"},
      // A back-end never says it lacks what it offers.
      {PlatformKey::overlay, offers::window, ""},
      {PlatformKey::fullscreen, offers::web_page, ""},
      // The others are never missing.
      {PlatformKey::screenshot, offers::terminal, ""},
      {PlatformKey::pause, offers::terminal, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(not_offered_text(c.key, c.backend), c.text) << c.backend.name;
}

}  // namespace
