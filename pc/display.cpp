// The display in use, the frame sink beside it, and requests to quit. Until a
// back-end is installed a do-nothing one stands in: it shows nothing and has
// no keys, so a wait for a key ends at once with the quit it requests.
#include "pc/display.h"

#include <csignal>

namespace {

class NullDisplay : public Display {
 public:
  void present(const uint8_t*) override {}
  void pump() override {}
  void wait_key() override { request_quit(0); }
  void pace() override {}
};

NullDisplay null_display;
Display* current = &null_display;
FrameSink* sink = nullptr;
const uint8_t* visual_page = nullptr;
bool quit = false;
int quit_exit_status = 0;
volatile std::sig_atomic_t signal_seen = 0;  // written by signal handlers only

}  // namespace

void display_install(Display* d) {
  current = d ? d : &null_display;
}
Display& display() {
  return *current;
}

void display_present(const uint8_t* pixels) {
  visual_page = pixels;
  current->present(pixels);
  if (sink) sink->frame(pixels);
}

void display_set_visual_page(const uint8_t* pixels) {
  visual_page = pixels;
}
void display_refresh() {
  if (visual_page) display_present(visual_page);
}

void display_set_sink(FrameSink* s) {
  sink = s;
}
FrameSink* display_sink() {
  return sink;
}

void request_quit(int status) {
  if (quit) return;  // the first reason stands
  quit = true;
  quit_exit_status = status;
}
void request_quit_from_signal(int sig) {
  if (signal_seen == 0) signal_seen = sig;
}

bool quit_requested() {
  if (signal_seen != 0) request_quit(128 + signal_seen);
  return quit;
}
int quit_status() {
  return quit_requested() ? quit_exit_status : -1;
}

void display_reset() {
  current = &null_display;
  sink = nullptr;
  visual_page = nullptr;
  quit = false;
  quit_exit_status = 0;
  signal_seen = 0;
}
