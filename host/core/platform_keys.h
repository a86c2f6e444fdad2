// The platform keys: the host's own keys, which never reach the program (the
// PC had none of them). Each back-end's decoder turns its raw input into a PC
// key or one of these (window/keys.h, terminal/keys.h, web/keys.h), and one
// place acts on them for every back-end: HostControls, below. It releases the
// held key's typematic repeat, pauses and steps the run, walks the rate
// ladder (and sets the pacer's rate), turns the overlay on and off, makes
// screenshots and recordings, and asks the back-end for what only the
// back-end can do (the window's fullscreen; the web page's script makes its
// own screenshots, recordings and fullscreen). Its messages about what a
// back-end offers come from the one table below, so they are true of all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/run_control.h"

class FramePacer;
class KeyRepeat;

enum class PlatformKey : uint8_t {
  fullscreen,  // Alt+Enter
  screenshot,  // Ctrl+F5
  record,      // Ctrl+F7
  overlay,     // Ctrl+F8
  pause,       // Alt+Pause, Ctrl+F9
  step,        // Ctrl+F10
  slower,      // Ctrl+F11
  faster,      // Ctrl+F12 (the last: fuzz/ checks keys against it)
};
constexpr PlatformKey all_platform_keys[] = {
    PlatformKey::fullscreen, PlatformKey::screenshot, PlatformKey::record, PlatformKey::overlay,
    PlatformKey::pause,      PlatformKey::step,       PlatformKey::slower, PlatformKey::faster};

// What a back-end with a user at its keys offers of the platform keys.
struct BackendOffers {
  const char* name;      // as a message names it: "the terminal"
  bool fullscreen;       // it has a fullscreen, which it carries out itself
  bool overlay;          // it draws the overlay over its picture
  bool captures_itself;  // it makes its own screenshots and recordings; else the core does
  bool status_on_show;   // its status (the rate, a recording) is always on show; else noted
  // Beyond the platform keys, how the core serves it (host/core/interactive.h):
  bool key_releases;  // it sees keys go up, so the PC's typematic repeat is ours; else they
                      // repeat on their own (a terminal's)
  bool paces_itself;  // it times its frames itself (the browser), reading the rate; else the
                      // core's pacer does
};
namespace offers {
inline constexpr BackendOffers window{.name = "the window",
                                      .fullscreen = true,
                                      .overlay = true,
                                      .captures_itself = false,
                                      .status_on_show = true,
                                      .key_releases = true,
                                      .paces_itself = false};
// Its status line is there only while the run is paused.
inline constexpr BackendOffers terminal{.name = "the terminal",
                                        .fullscreen = false,
                                        .overlay = false,
                                        .captures_itself = false,
                                        .status_on_show = false,
                                        .key_releases = false,
                                        .paces_itself = false};
// Its script makes the files and the fullscreen, and shows the status.
inline constexpr BackendOffers web_page{.name = "the web page",
                                        .fullscreen = true,
                                        .overlay = true,
                                        .captures_itself = true,
                                        .status_on_show = true,
                                        .key_releases = true,
                                        .paces_itself = true};
inline constexpr const BackendOffers* all[] = {&window, &terminal, &web_page};
}  // namespace offers

// The message for a platform key that backend (one of offers::all) does not
// offer, naming those that do: "no overlay in the terminal: the window and
// the web page draw it". Only fullscreen and the overlay can be missing; ""
// for the others.
std::string not_offered_text(PlatformKey key, const BackendOffers& backend);

class ControlSurface;

// Screenshots and recordings as the core asks for them: FileCapturer below,
// made by ScreenCapture (host/core/capture.h, which needs libpng and giflib:
// builds without them construct none, and so carry none of this). A
// back-end hands its capturer to its HostControls, which own it, so that its
// recording ends while the run's clock that times it is alive.
class Capturer {
 public:
  virtual ~Capturer() = default;
  // Ctrl+F5 or Ctrl+F7 for a back-end with this surface and status. A
  // recording begun is timed by `clock`, which must outlive it: the controls
  // that own the capturer hand their own run's clock, and end the recording
  // before it goes (HostControls::~HostControls).
  virtual void take(PlatformKey key, ControlSurface& surface, bool status_on_show,
                    const RunClock& clock) = 0;
  // A frame shown, for the recording running.
  virtual void frame(const uint8_t* page) = 0;
  virtual bool recording() const = 0;
  // The file of the recording running, for a title or a status line.
  virtual const std::string& recording_name() const = 0;
  // Finishes the recording running, if one is, and puts its file in place;
  // a failure is said on standard error.
  virtual void end_recording() = 0;
};

// How HostControls reports back to the back-end it serves.
class ControlSurface {
 public:
  // The status changed (the rate, a recording begun): the title or status
  // line again. The pause's own words follow when the run holds or goes on
  // (RunControl::hold).
  virtual void show_status() = 0;
  // A short message beside the status for a while: a file saved, a failure,
  // a rate where the status is not on show, what the back-end does not offer.
  virtual void note(const std::string& text) = 0;
  // The overlay went on or off: the picture again. Called only where the
  // back-end offers the overlay.
  virtual void redraw() {}
  // A platform key the back-end carries out itself, as its offers say: the
  // fullscreen, and where it captures itself, the screenshot and recording.
  virtual void carry_out(PlatformKey key) { (void)key; }
  // The page kept for captures (640x350 colour numbers, blank before the
  // first frame) and whether a frame has been shown yet.
  virtual const uint8_t* page() const = 0;
  virtual bool page_shown() const = 0;

 protected:
  ~ControlSurface() = default;
};

// The captures' words, the same for every back-end that captures through the
// core; the files are the implementation's. Messages are short texts for a
// title or a status line. Defined here, inline, so that only a build that
// constructs one carries it.
class FileCapturer : public Capturer {
 public:
  void take(PlatformKey key, ControlSurface& surface, bool status_on_show,
            const RunClock& clock) final {
    if (key == PlatformKey::screenshot) {
      surface.note(screenshot(surface.page()));
    } else if (key == PlatformKey::record) {
      std::string message =
          toggle_recording(surface.page_shown() ? surface.page() : nullptr, clock);
      // A recording begun shows in the status where that is on show.
      if (recording() && status_on_show)
        surface.show_status();
      else
        surface.note(message);
    }
  }
  // Saves page (640x350 colour numbers) as a numbered file.
  virtual std::string screenshot(const uint8_t* page) = 0;
  // Starts a numbered recording timed by clock with page (nullptr: none
  // shown yet) as its first frame, or stops the one running.
  virtual std::string toggle_recording(const uint8_t* page, const RunClock& clock) = 0;
};

// The one place acting on the platform keys, for a back-end with a user at
// its keys. The parts it drives are the back-end's, each optional: the
// typematic repeat to release (the terminal has none: terminals repeat
// themselves), the pacer (the web page paces itself, reading the rate), the
// capturer (none where the back-end captures itself).
//
// Lifetimes: the surface, the repeat and the pacer are the back-end's and
// outlive the controls (the back-end is the surface, and declares the others
// before its controls). The capturer is the controls' own, and so is the
// run's clock (run()) that times its recordings: a recording running is
// ended in the destructor, before either goes, whatever way the run ended.
class HostControls {
 public:
  HostControls(const BackendOffers& offers, int fps, ControlSurface& surface,
               KeyRepeat* repeat = nullptr, FramePacer* pacer = nullptr,
               std::unique_ptr<Capturer> capture = nullptr);
  ~HostControls();
  HostControls(const HostControls&) = delete;
  HostControls& operator=(const HostControls&) = delete;

  void act(PlatformKey key);

  // Pause, steps and the rate: the back-end's hold and status use them.
  RunControl& run() { return run_; }
  const RunControl& run() const { return run_; }
  // A fresh start at fps: not paused, the rate not chosen.
  void start_at(int fps);
  bool overlay_on() const { return overlay_on_; }
  const BackendOffers& offers() const { return offers_; }
  // The captures, where the core makes them (nullptr elsewhere): the
  // back-end hands them each frame shown and names a recording running.
  void frame_shown(const uint8_t* page) {
    if (capture_) capture_->frame(page);
  }
  const Capturer* capture() const { return capture_.get(); }
  // Ends a recording running now (the run is over), rather than when the
  // controls go.
  void end_recording() {
    if (capture_) capture_->end_recording();
  }

 private:
  const BackendOffers& offers_;
  RunControl run_;  // declared before capture_, whose recordings it times
  ControlSurface& surface_;
  KeyRepeat* repeat_;
  FramePacer* pacer_;
  std::unique_ptr<Capturer> capture_;
  bool overlay_on_ = false;
};
