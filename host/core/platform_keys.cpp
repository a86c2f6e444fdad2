// The platform keys acted on for every back-end; see platform_keys.h.
#include "host/core/platform_keys.h"

#include <utility>

#include "host/core/pacing.h"
#include "host/core/pc_keys.h"

// Made from the table of offers when the key is pressed, so that a message
// stays true when an offer changes.
std::string not_offered_text(PlatformKey key, const BackendOffers& backend) {
  const bool overlay = key == PlatformKey::overlay;
  if (!overlay && key != PlatformKey::fullscreen) return "";
  auto offered = [overlay](const BackendOffers& b) { return overlay ? b.overlay : b.fullscreen; };
  if (offered(backend)) return "";
  std::string text = std::string(overlay ? "no overlay in " : "no fullscreen in ") + backend.name;
  int others = 0;
  for (const BackendOffers* other : offers::all)
    others += other != &backend && offered(*other);
  int named = 0;
  for (const BackendOffers* other : offers::all) {
    if (other == &backend || !offered(*other)) continue;
    text += named == 0 ? ": " : named + 1 == others ? " and " : ", ";
    text += other->name;
    ++named;
  }
  if (others > 0)
    text +=
        overlay ? (others == 1 ? " draws it" : " draw it") : (others == 1 ? " has it" : " have it");
  return text;
}

HostControls::HostControls(const BackendOffers& offers, int fps, ControlSurface& surface,
                           KeyRepeat* repeat, FramePacer* pacer, std::unique_ptr<Capturer> capture)
    : offers_(offers),
      run_(fps),
      surface_(surface),
      repeat_(repeat),
      pacer_(pacer),
      capture_(std::move(capture)) {}

// The recording's clock is run_: the recording ends here, while it lives.
HostControls::~HostControls() {
  end_recording();
}

void HostControls::start_at(int fps) {
  run_ = RunControl(fps);
  if (pacer_) pacer_->set_fps(fps);
}

void HostControls::act(PlatformKey key) {
  if (repeat_) repeat_->release_all();  // as on the PC: a held key stops repeating
  switch (key) {
    case PlatformKey::fullscreen:
      if (offers_.fullscreen)
        surface_.carry_out(key);
      else
        surface_.note(not_offered_text(key, offers_));
      return;
    case PlatformKey::screenshot:
    case PlatformKey::record:
      if (offers_.captures_itself)
        surface_.carry_out(key);
      else if (capture_)
        capture_->take(key, surface_, offers_.status_on_show, run_);
      return;
    case PlatformKey::overlay:
      if (!offers_.overlay) {
        surface_.note(not_offered_text(key, offers_));
        return;
      }
      overlay_on_ = !overlay_on_;
      surface_.redraw();
      return;
    case PlatformKey::pause:  // the status follows once the run holds, or goes on
      run_.toggle_pause();
      return;
    case PlatformKey::step:
      run_.step();
      return;
    case PlatformKey::slower:
    case PlatformKey::faster: {
      const int fps = key == PlatformKey::slower ? run_.slower() : run_.faster();
      if (pacer_) pacer_->set_fps(fps);
      if (!offers_.status_on_show) surface_.note(fps_text(fps));
      surface_.show_status();  // while paused, the status names the rate too
      return;
    }
  }
}
