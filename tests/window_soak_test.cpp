// Window soak: the whole program run in process in the window back-end on
// SDL's dummy video driver, with random events pushed before every frame:
// keys down and up (any scan code, key symbol and modifiers, repeats among
// them), typed text (any bytes, broken UTF-8 included), focus, size and
// exposure changes, mouse motion and buttons. Every run ends with status 0;
// the sanitized build turns any memory error or undefined behaviour into a
// failure.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "host/window/display.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "tests/support.h"

namespace {

// Whether a key event could end the run or leave files behind: ESC, ';',
// F1 (its scan code reads as ';'), and the window's platform keys.
bool ends_or_saves(SDL_Scancode scancode, SDL_Keycode sym) {
  return scancode == SDL_SCANCODE_ESCAPE || scancode == SDL_SCANCODE_SEMICOLON ||
         scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_F5 ||
         scancode == SDL_SCANCODE_F7 || scancode == SDL_SCANCODE_RIGHTBRACKET ||
         sym == SDLK_ESCAPE || sym == SDLK_SEMICOLON || sym == SDLK_RIGHTBRACKET ||
         sym == SDLK_LEFTBRACKET;
}

// The window back-end with random events put in its queue before it looks.
class EventStorm : public Display {
 public:
  // esc_at: the frame whose key poll finds ESC (0: never).
  EventStorm(std::unique_ptr<Display> window, uint32_t seed, int64_t esc_at)
      : window_(std::move(window)), rng_(seed), esc_at_(esc_at) {}
  int64_t frames = 0;  // frames shown
  void present(const uint8_t* pixels) override { window_->present(pixels); }
  void pump() override {
    storm();
    window_->pump();
  }
  void wait_key() override {
    key('x');  // the closing notice's key
    window_->wait_key();
  }
  void pace() override {
    ++frames;
    window_->pace();
  }

 private:
  void key(SDL_Keycode sym) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    down.key.keysym.sym = sym;
    SDL_PushEvent(&down);
    if (sym >= ' ' && sym < 127) {  // a character key: its character follows as text
      SDL_Event typed{};
      typed.type = SDL_TEXTINPUT;
      typed.text.text[0] = static_cast<char>(sym);
      SDL_PushEvent(&typed);
    }
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
  }

  void storm() {
    int count = static_cast<int>(rng_() % 4);
    for (int i = 0; i < count; ++i) {
      SDL_Event event{};
      switch (rng_() % 8) {
        case 0:
        case 1:
        case 2: {  // a key, down or up, now and then a repeat
          auto scancode = static_cast<SDL_Scancode>(rng_() % SDL_NUM_SCANCODES);
          SDL_Keycode sym = rng_() % 2 ? SDL_GetKeyFromScancode(scancode)
                                       : static_cast<SDL_Keycode>(rng_() % 0x110000);
          if (ends_or_saves(scancode, sym)) continue;
          event.type = rng_() % 3 ? SDL_KEYDOWN : SDL_KEYUP;
          event.key.state = event.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
          event.key.repeat = rng_() % 4 == 0;
          event.key.keysym.scancode = scancode;
          event.key.keysym.sym = sym;
          // Ctrl and Alt only now and then: Alt+Enter toggles full screen.
          event.key.keysym.mod = static_cast<uint16_t>(rng_() & (rng_() % 8 ? 0x0003 : 0xFFFF));
          if ((event.key.keysym.mod & KMOD_ALT) && scancode == SDL_SCANCODE_RETURN) continue;
          break;
        }
        case 3: {  // typed text: any bytes but the exit keys
          event.type = SDL_TEXTINPUT;
          int length = static_cast<int>(rng_() % (sizeof event.text.text - 1));
          for (int b = 0; b < length; ++b) {
            auto byte = static_cast<char>(1 + rng_() % 255);
            event.text.text[b] = byte == 27 || byte == ';' ? 'x' : byte;
          }
          break;
        }
        case 4: {  // the window: focus, size, exposure, minimised and back
          static const Uint8 kinds[] = {SDL_WINDOWEVENT_FOCUS_LOST,   SDL_WINDOWEVENT_FOCUS_GAINED,
                                        SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_EXPOSED,
                                        SDL_WINDOWEVENT_MINIMIZED,    SDL_WINDOWEVENT_RESTORED,
                                        SDL_WINDOWEVENT_MAXIMIZED,    SDL_WINDOWEVENT_LEAVE};
          event.type = SDL_WINDOWEVENT;
          event.window.event = kinds[rng_() % (sizeof kinds)];
          event.window.data1 = static_cast<Sint32>(rng_() % 5000) - 100;
          event.window.data2 = static_cast<Sint32>(rng_() % 5000) - 100;
          break;
        }
        case 5:
          event.type = SDL_MOUSEMOTION;
          event.motion.x = static_cast<Sint32>(rng_() % 2000);
          event.motion.y = static_cast<Sint32>(rng_() % 2000);
          break;
        case 6:
          event.type = rng_() % 2 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
          event.button.button = static_cast<Uint8>(1 + rng_() % 5);
          break;
        default:
          event.type = SDL_TEXTEDITING;
          event.edit.start = static_cast<Sint32>(rng_() % 40);
          event.edit.length = static_cast<Sint32>(rng_() % 40);
          break;
      }
      SDL_PushEvent(&event);
    }
    if (esc_at_ > 0 && frames + 1 == esc_at_) key(SDLK_ESCAPE);
  }

  std::unique_ptr<Display> window_;
  std::mt19937 rng_;
  int64_t esc_at_;
};

class WindowSoakTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { place_.emplace(); }
  void TearDown() override {
    display_install(nullptr);
    place_.reset();
  }
  std::optional<DummyWindowPlace> place_;
};

TEST_P(WindowSoakTest, RandomEventsBeforeEveryFrameEndWithStatusZero) {
  // Odd seeds run to the frame limit, even ones end at ESC and the notice.
  const uint32_t seed = GetParam();
  constexpr int64_t frames = 3000;
  const int64_t esc_at = seed % 2 == 0 ? 2000 : 0;
  SessionOptions session;
  session.frames = frames;
  std::string error;
  ASSERT_TRUE(session_begin(session, error)) << error;
  DisplayOptions options;
  options.backend = DisplayOptions::Backend::window;
  options.scale = 1;
  options.fps = 0;
  std::unique_ptr<Display> window = open_window_display(options, error);
  ASSERT_NE(window, nullptr) << error;
  auto storm = std::make_unique<EventStorm>(std::move(window), seed, esc_at);
  display_install(storm.get());
  EXPECT_EQ(solids_main(), 0);
  display_install(nullptr);
  if (esc_at == 0) {
    EXPECT_EQ(storm->frames, frames);
  } else {
    // ESC waits behind at most a full buffer of keys typed before it.
    EXPECT_GE(storm->frames, esc_at - 1);
    EXPECT_LE(storm->frames, esc_at - 1 + key_buffer_capacity);
  }
  storm.reset();
  EXPECT_TRUE(session_end(error)) << error;
  EXPECT_FALSE(graphics_active());
  EXPECT_LE(key_buffer_count(), key_buffer_capacity);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowSoakTest, ::testing::Range(1u, 5u));

}  // namespace
