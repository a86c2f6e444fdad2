// The host display in use and the overlay source; see host_display.h.
#include "host/core/host_display.h"

namespace {

// Stands in while no host display is installed: never paused. Its PC calls
// are those of the PC's own stand-in (pc/display.cpp), though nothing
// installs it as the PC's display.
class NullHostDisplay : public HostDisplay {
 public:
  void present(const uint8_t*) override {}
  void pump() override {}
  void wait_key() override { request_quit(0); }
  void pace() override {}
};

NullHostDisplay null_host_display;
HostDisplay* installed = nullptr;
OverlaySource overlay_source = nullptr;
TitleSource title_source = nullptr;

}  // namespace

void host_display_install(HostDisplay* display) {
  installed = display;
  display_install(display);
}

HostDisplay& host_display() {
  if (installed && &display() == installed) return *installed;
  return null_host_display;
}

void display_set_overlay_source(OverlaySource source) {
  overlay_source = source;
}
OverlaySource display_overlay_source() {
  return overlay_source;
}

void display_set_title_source(TitleSource source) {
  title_source = source;
}
TitleSource display_title_source() {
  return title_source;
}

void host_display_reset() {
  installed = nullptr;
  overlay_source = nullptr;
  title_source = nullptr;
}
