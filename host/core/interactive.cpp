// What the window and the terminal do alike; see interactive.h.
#include "host/core/interactive.h"

#include <cstring>

#include "pc/keyboard.h"
#include "pc/screen.h"

InteractiveDisplay::InteractiveDisplay(const BackendOffers& offers, int fps,
                                       std::unique_ptr<Capturer> capture)
    : pacer_(fps),
      controls_(offers, fps, *this, offers.key_releases ? &repeat_ : nullptr, &pacer_,
                offers.captures_itself ? nullptr : std::move(capture)),
      intake_(controls_, offers.key_releases ? &repeat_ : nullptr),
      page_(screen_width * screen_height, 0) {}

void InteractiveDisplay::wait_key() {
  while (!quit_requested() && key_buffer_count() == 0)
    wait_for_input();
}

// The status is there from the moment the run holds until it goes on; a step
// leaves it so until the next hold names the next frame.
void InteractiveDisplay::hold_paused(int64_t frame) {
  frame_ = frame;
  controls_.run().hold(
      held_, [this] { show_status(); }, [this] { wait_for_input(); });
}

void InteractiveDisplay::keep_page(const uint8_t* pixels) {
  std::memcpy(page_.data(), pixels, page_.size());
  have_page_ = true;
}
