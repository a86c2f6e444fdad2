// libFuzzer target: arbitrary bytes go to the key-script parser, to the
// terminal's input decoder, its reading of the terminal's answers and its
// pixel pictures (as pages), the window's key decisions, and, read as a key
// stream, drive the whole program headless in process for a bounded number
// of frames. Built with clang, ASan and UBSan (see fuzz/CMakeLists.txt); any
// sanitizer report or failed check aborts the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/pc_keys.h"
#include "host/headless/display.h"
#include "host/terminal/detect.h"
#include "host/terminal/keys.h"
#include "host/terminal/kitty.h"
#include "host/terminal/sixel.h"
#include "host/window/keys.h"
#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "program/scene/model.h"

namespace {

// Most frames one input may run, and the longest gap between two keys: runs
// stay short so that many inputs are tried; the soak test makes the long runs.
constexpr int64_t frame_limit = 600;
constexpr int gap_mask = 63;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "solids_fuzz: check failed: %s\n", what);
    std::abort();
  }
}

void fuzz_parser(std::string_view script) {
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  std::string error;
  if (!parse_key_script(script, events, stop, error)) {
    check(events.empty(), "a refused script leaves events");
    check(!error.empty(), "a refused script without a message");
    for (char c : error)
      check(c >= 32 && c <= 126, "the message is one printable line");
    return;
  }
  std::string again;
  for (const KeyEvent& event : events) {
    check(event.frame >= 1, "an event before frame 1");
    again += key_event_text(event) + " ";
  }
  if (stop != 0) again += std::to_string(stop) + ":STOP";
  std::vector<KeyEvent> reparsed;
  int64_t stop_again = 0;
  check(parse_key_script(again, reparsed, stop_again, error), "the written-back script is refused");
  check(stop_again == stop, "the written-back script stops elsewhere");
  check(reparsed.size() == events.size(), "the written-back script has other events");
  for (std::size_t i = 0; i < events.size(); ++i) {
    check(reparsed[i].frame == events[i].frame && reparsed[i].code == events[i].code &&
              reparsed[i].scan == events[i].scan,
          "the written-back script has other events");
  }
}

// The bytes as terminal input, in pieces of 1 to 8 bytes; a piece whose first
// byte is even comes after a pause long enough for the decoder's timeout.
void fuzz_terminal_input(const uint8_t* data, std::size_t size) {
  TerminalKeyDecoder decoder;
  std::size_t i = 0;
  while (i < size) {
    std::size_t piece = std::min<std::size_t>(size - i, 1 + data[i] % 8);
    if (data[i] % 2 == 0 && decoder.pending()) {
      decoder.timeout();
      check(!decoder.pending(), "still pending after the timeout");
    }
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), piece));
    check(decoder.count() >= 0 && decoder.count() <= TerminalKeyDecoder::max_keys,
          "more keys than the decoder holds");
    decoder.clear();
    i += piece;
  }
  decoder.timeout();
  check(!decoder.pending(), "still pending after the timeout");

  for (std::size_t at = 0; at < size; ++at) {
    uint32_t codepoint = 0;
    std::string_view rest(reinterpret_cast<const char*>(data + at), size - at);
    int length = utf8_decode(rest, codepoint);
    check(length >= 0 && static_cast<std::size_t>(length) <= rest.size(), "UTF-8 length");
    check(codepoint <= 0x10FFFF, "UTF-8 code point out of range");
    int code = unicode_to_cp437(codepoint);
    check(code >= -1 && code <= 255, "code page 437 code out of range");
  }
}

// The bytes as the terminal's answers at start, in pieces; and as pages for
// the pixel pictures, at a size taken from the first bytes.
void fuzz_terminal_graphics(const uint8_t* data, std::size_t size) {
  TerminalReplies replies;
  std::size_t i = 0;
  while (i < size) {
    std::size_t piece = std::min<std::size_t>(size - i, 1 + data[i] % 16);
    replies.feed(std::string_view(reinterpret_cast<const char*>(data + i), piece));
    i += piece;
  }
  check(replies.keys().size() <= size, "more keys than bytes");
  check(replies.cell_width(80) >= 0 && replies.cell_height(24) >= 0, "a negative cell");
  if (size < 4) return;
  // A page: the bytes' low four bits repeated over it, shifted each frame.
  static std::vector<uint8_t> page(screen_width * screen_height);
  KittyPicture kitty(data[0] & 1);
  SixelPicture sixel(data[0] & 2, data[1] & 1 ? 700 : 0, data[1] & 2 ? 500 : 0);
  const int cols = 10 + data[2] % 120, rows = 3 + data[3] % 60;
  kitty.resize(cols, rows, 1 + data[0] % 8, 1 + data[1] % 16);
  sixel.resize(cols, rows, 1 + data[0] % 8, 1 + data[1] % 16);
  for (int frame = 0; frame < 3; ++frame) {
    for (std::size_t p = 0; p < page.size(); ++p)
      page[p] = data[(p / 97 + frame) % size] & 15;
    const std::string& k = kitty.paint(page.data());
    const std::string& x = sixel.paint(page.data());
    check(frame > 0 || (!k.empty() && !x.empty()), "the first picture sent nothing");
  }
}

// The bytes as window key events: scan code, key symbol and modifiers.
void fuzz_window_keys(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    auto scancode = static_cast<SDL_Scancode>(data[i] | (data[i + 1] & 1) << 8);
    SDL_Keycode sym = static_cast<SDL_Keycode>(data[i + 2] | data[i + 3] << 8 | data[i + 4] << 16 |
                                               (data[i + 5] & 0x7F) << 24);
    auto mod = static_cast<uint16_t>(data[i + 6] | data[i + 7] << 8);
    WindowKey key = decide_window_key(scancode, sym, mod);
    check(key.kind >= WindowKey::Kind::ignore && key.kind <= WindowKey::Kind::platform,
          "a window key of no kind");
    check(key.kind != WindowKey::Kind::platform || key.platform <= PlatformKey::faster,
          "a platform key of no kind");
    (void)pc_scan_of(scancode);
  }
}

// The bytes as a key stream: a gap byte (its low six bits: frames to wait
// before the key; 0 puts it in the same frame, so bursts overflow the
// buffer), then a code byte; code
// 0 is an extended key whose scan code is the next byte.
std::vector<KeyEvent> key_stream(const uint8_t* data, std::size_t size, int64_t& last_frame) {
  std::vector<KeyEvent> events;
  int64_t frame = 1;
  std::size_t i = 0;
  while (i + 1 < size) {
    frame += data[i++] & gap_mask;
    if (frame > frame_limit) break;
    uint8_t code = data[i++];
    uint8_t scan = 0;
    if (code == 0 && i < size) scan = data[i++];
    events.push_back(KeyEvent{frame, code, scan});
  }
  last_frame = frame;
  return events;
}

void fuzz_run(const uint8_t* data, std::size_t size) {
  reset_all_state();
  SessionOptions options;
  int64_t last_frame = 1;
  options.keys = key_stream(data, size, last_frame);
  options.frames = std::min<int64_t>(last_frame + 16, frame_limit);
  std::string error;
  check(session_begin(options, error), "session_begin refused a key stream");
  HeadlessDisplay headless([] { return session_key_script()->take_next(); });
  display_install(&headless);
  int status = solids_main();
  display_install(nullptr);
  check(status == 0, "the run did not end with status 0");
  check(!graphics_active(), "graphics still active after the run");
  // What must hold whatever the keys did.
  check(page == 0 || page == 1, "page is neither 0 nor 1");
  check(banner_x >= 10 && banner_x <= 320 && (banner_dx == 1 || banner_dx == -1),
        "the banner left its glide");
  check(object_index >= 0 && object_index <= 3, "no such object");
  check(vertex_count == object_model(object_index).vertex_count &&
            face_count == object_model(object_index).face_count,
        "the current object is not the object's model");
  check((wire_mode == 0 && net_mode == 0) || wire_mode == 1, "a look the keys cannot give");
  check(key_buffer_count() >= 0 && key_buffer_count() <= key_buffer_capacity,
        "the key buffer over its size");
  check(session_end(error), "session_end failed");
  reset_all_state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_parser(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz_terminal_input(data, size);
  fuzz_terminal_graphics(data, size);
  fuzz_window_keys(data, size);
  fuzz_run(data, size);
  return 0;
}
