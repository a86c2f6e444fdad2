// The web back-end: the display contract for a page whose frame loop lives in
// the browser (requestAnimationFrame). present() converts the page on show
// into RGBA pixels with the project's own converter, for the page to put into
// its 640x350 canvas; keys come from the page's keydown and keyup events
// through the key tables the window and the terminal use too (keys.h), with
// our own typematic repeat. It never blocks and never paces: the page does
// both, and waits for the closing notice's key between the program's two
// halves of shut-down. The platform keys go to the host's controls
// (host/core/platform_keys.h), as the window's and the terminal's do: pause,
// single steps, the frame-rate ladder and the overlay are kept there, and the
// page asks them between frames; screenshots, recordings and the fullscreen
// are the page's script's own, which key_down()'s result asks for. Standard
// library only, so it is built and tested natively too.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/host_display.h"
#include "host/core/key_intake.h"
#include "host/core/pacing.h"
#include "host/core/pc_keys.h"
#include "host/core/pixel_convert.h"
#include "host/core/platform_keys.h"
#include "host/web/keys.h"
#include "pc/screen.h"

class WebDisplay : public HostDisplay {
 public:
  WebDisplay();
  // Copies the page (colour numbers, for screenshots and recordings) and
  // converts it into RGBA; counts the presents so the page knows to draw.
  void present(const uint8_t* pixels) override;
  // The typematic repeats due by now.
  void pump() override;
  // Never reached: the page calls the end of shut-down only once getch() has
  // a key (getch_ready()). Should it be, the wait ends with a quit request
  // rather than hanging the page.
  void wait_key() override { request_quit(0); }
  void pace() override {}

  // A keydown (repeat: the browser's own auto-repeat, which is not used) and
  // a keyup, through the host's one intake (host/core/key_intake.h): keys
  // for the program go into the buffer, platform keys to the host's
  // controls; the result, page_action() of the key (keys.h), tells
  // the page what to do with the event.
  int key_down(std::string_view code, std::string_view key, unsigned mods, bool repeat,
               int64_t now_ms);
  void key_up(std::string_view code);
  void release_keys() { intake_.release_all(); }
  // A key typed by an on-screen button: a character with its scan code.
  void type(uint8_t code);

  const uint8_t* page() const { return page_; }    // the page on show, colour numbers
  const uint32_t* rgba() const { return rgba_; }   // the same as R, G, B, A bytes
  uint32_t presents() const { return presents_; }  // present() calls so far
  // No keys held, nothing shown, not paused; the rate and the overlay stay
  // as the user left them, the host's and not the program's.
  void reset();

  // Pause, steps and the rate; start_fps() sets the rate a page starts at.
  const RunControl& control() const { return controls_.run(); }
  bool take_step() { return controls_.run().take_step(); }
  void start_fps(int fps) { controls_.start_at(fps); }
  bool overlay_on() const { return controls_.overlay_on(); }

 private:
  // The host's controls report back here, and the page follows each platform
  // key from key_down()'s result: it reads the status and the overlay again,
  // and carries out the fullscreen, the screenshot and the recording. (A
  // member, not a second base: a class of two bases would bring the
  // run-time type machinery of multiple inheritance into the page.)
  struct PageSurface : ControlSurface {
    explicit PageSurface(const WebDisplay& web) : web(web) {}
    void show_status() override {}
    void note(const std::string&) override {}  // none: the page offers every platform key
    const uint8_t* page() const override { return web.page_; }
    bool page_shown() const override { return web.presents_ > 0; }
    const WebDisplay& web;
  };

  PageConverter converter_;
  KeyRepeat repeat_;
  PageSurface surface_{*this};
  HostControls controls_{offers::web_page, default_fps, surface_, &repeat_};
  KeyIntake intake_{controls_, &repeat_};
  uint32_t presents_ = 0;
  uint8_t page_[screen_width * screen_height] = {};
  uint32_t rgba_[screen_width * screen_height] = {};
};

// The RGBA pixel value (R in the lowest byte, as a canvas's ImageData holds
// it in memory on a little-endian machine) of each EGA colour number.
void web_colours(uint32_t (&colours)[16]);
