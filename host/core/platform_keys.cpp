// The platform keys acted on for every back-end; see platform_keys.h.
#include "host/core/platform_keys.h"

#include <iterator>

#include "host/core/pacing.h"
#include "host/core/pc_keys.h"

std::string not_offered_text(PlatformKey key, const BackendOffers& backend) {
  const bool overlay = key == PlatformKey::overlay;
  if (!overlay && key != PlatformKey::fullscreen) return "";
  const char* names[std::size(offers::all)];
  std::size_t count = 0;
  for (const BackendOffers* other : offers::all)
    if (other != &backend && (overlay ? other->overlay : other->fullscreen))
      names[count++] = other->name;
  std::string text = std::string(overlay ? "no overlay in " : "no fullscreen in ") + backend.name;
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(i == 0 ? ": " : i + 1 == count ? " and " : ", ") + names[i];
  if (count == 1) text += overlay ? " draws it" : " has it";
  if (count > 1) text += overlay ? " draw it" : " have it";
  return text;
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
      if (offers_.captures_itself)
        surface_.carry_out(key);
      else if (capture_)
        surface_.note(capture_->screenshot(surface_.page()));
      return;
    case PlatformKey::record:
      if (offers_.captures_itself) {
        surface_.carry_out(key);
      } else if (capture_) {
        std::string message =
            capture_->toggle_recording(surface_.page_shown() ? surface_.page() : nullptr);
        // A recording begun shows in the status where that is on show.
        if (capture_->recording() && offers_.status_on_show)
          surface_.show_status();
        else
          surface_.note(message);
      }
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
