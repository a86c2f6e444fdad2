// The platform keys from each back-end's own raw input (the window's SDL key
// fields, the terminal's bytes, the browser's key fields) through its decoder
// to the host's controls: the same key reaches the same action in every
// back-end, and what a back-end offers or lacks is said truly. The web
// page's back-end is the real one; the window's and the terminal's controls
// are built as their back-ends build them (their offers and parts), since
// those back-ends need a display or a terminal (pause_e2e_test runs them).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Which of its parts a back-end hands its controls (window/display.cpp,
// terminal/display.cpp, web/display.h): the terminal has no typematic repeat
// of its own, the web page paces and captures in its script.
struct Backend {
  const BackendOffers& offers;
  bool repeat, pacer, capture;
};
const Backend window{offers::window, true, true, true};
const Backend terminal{offers::terminal, false, true, true};
const Backend web_page{offers::web_page, true, false, false};

// A back-end's controls, fresh at 70 fps, with a key held and repeating.
// The controls own the capturer; `capture` looks at it (a stand-in where
// the back-end has none).
struct Controls {
  explicit Controls(const Backend& backend)
      : controls(backend.offers, start_fps, surface, backend.repeat ? &repeat : nullptr,
                 backend.pacer ? &pacer : nullptr, backend.capture ? make_capturer() : nullptr),
        capture(backend.capture ? *made : unused) {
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

// Acts on key as backend's controls and compares with what should follow.
void expect_action(const Backend& backend, PlatformKey key, const Action& want,
                   const std::string& input) {
  SCOPED_TRACE(std::string(backend.offers.name) + ": " + input);
  Controls c(backend);
  c.controls.act(key);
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
    expect_action(terminal, key.platform, c.action, std::string(c.bytes.substr(1)));
  }
  // Alt+Enter is the program's key in a terminal, which keeps its fullscreen
  // to itself: the terminal offers none, and says so should it be asked.
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b\r");
  decoder.timeout();
  ASSERT_EQ(decoder.count(), 1);
  EXPECT_EQ(decoder.keys()[0].kind, TerminalKey::Kind::key);
  EXPECT_EQ(decoder.keys()[0].key.scan, 28);
  EXPECT_FALSE(offers::terminal.fullscreen);
  expect_action(
      terminal, PlatformKey::fullscreen,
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
    expect_action(web_page, key.platform, c.action, c.code);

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
    expect_action(window, key.platform, c.action, name);
  }
}
#endif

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
