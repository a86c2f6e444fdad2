// The platform keys acted on for every back-end; see platform_keys.h.
#include "host/core/platform_keys.h"

#include <array>
#include <iterator>
#include <utility>

#include "host/core/pacing.h"
#include "host/core/pc_keys.h"

namespace {

// The messages for what a back-end lacks, made from the table of offers while
// compiling: a message stays true when an offer changes.
struct Message {
  char text[96];
  std::size_t size;
};
constexpr Message message_for(bool overlay, const BackendOffers& backend) {
  Message m{};
  if (overlay ? backend.overlay : backend.fullscreen) return m;  // never said
  std::size_t n = 0;
  auto put = [&](const char* part) {
    while (*part)
      m.text[n++] = *part++;  // past the end: not a constant, so no build
  };
  const char* names[std::size(offers::all)] = {};
  std::size_t count = 0;
  for (const BackendOffers* other : offers::all)
    if (other != &backend && (overlay ? other->overlay : other->fullscreen))
      names[count++] = other->name;
  put(overlay ? "no overlay in " : "no fullscreen in ");
  put(backend.name);
  for (std::size_t i = 0; i < count; ++i) {
    put(i == 0 ? ": " : i + 1 == count ? " and " : ", ");
    put(names[i]);
  }
  if (count == 1) put(overlay ? " draws it" : " has it");
  if (count > 1) put(overlay ? " draw it" : " have it");
  m.size = n;
  return m;
}
template <std::size_t... i>
constexpr auto messages_for(bool overlay, std::index_sequence<i...>) {
  return std::array<Message, sizeof...(i)>{message_for(overlay, *offers::all[i])...};
}
constexpr auto no_fullscreen =
    messages_for(false, std::make_index_sequence<std::size(offers::all)>());
constexpr auto no_overlay = messages_for(true, std::make_index_sequence<std::size(offers::all)>());

}  // namespace

std::string_view not_offered_text(PlatformKey key, const BackendOffers& backend) {
  if (key != PlatformKey::overlay && key != PlatformKey::fullscreen) return "";
  for (std::size_t i = 0; i < std::size(offers::all); ++i)
    if (offers::all[i] == &backend) {
      const Message& m = (key == PlatformKey::overlay ? no_overlay : no_fullscreen)[i];
      return std::string_view(m.text, m.size);
    }
  return "";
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
        surface_.note(std::string(not_offered_text(key, offers_)));
      return;
    case PlatformKey::screenshot:
    case PlatformKey::record:
      if (offers_.captures_itself)
        surface_.carry_out(key);
      else if (capture_)
        capture_->take(key, surface_, offers_.status_on_show);
      return;
    case PlatformKey::overlay:
      if (!offers_.overlay) {
        surface_.note(std::string(not_offered_text(key, offers_)));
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
