// The pieces every run carries: scripted keys fed before each frame, the
// frame limit, the keys gathered. What a run writes (the trace, screenshots,
// the saved keys) and the hold between frames is
// launcher/session_outputs.cpp's, reached through the table it installs, so
// that a build that writes none and never holds (the page) carries none of
// it.
#include "launcher/session.h"

#include <memory>

#include "launcher/save_keys.h"
#include "pc/keyboard.h"

namespace {

struct Session {
  RunPieces pieces;
  std::unique_ptr<KeyScript> keys;
  const SessionOutputs* outputs = nullptr;  // what the run writes; none: nothing
  int64_t last_frame = 0;                   // the last frame begun: where the saved keys stop
  std::string gathered;                     // options.gather_keys: every key, one a line
};

Session session;

// The keyboard's observer while keys are gathered: each key with the frame
// that reads it, as --save-keys counts them (the polls since the reset that
// began the run).
void gather_key(uint8_t code, uint8_t scan, int64_t poll) {
  char text[key_event_text_size];
  const std::size_t length = key_event_text(KeyEvent{poll, code, scan}, text);
  session.gathered.append(text, length);
  session.gathered.push_back('\n');
}

}  // namespace

void session_begin_run(const RunPieces& pieces, const SessionOutputs* outputs) {
  session_reset();
  session.pieces = pieces;
  session.outputs = outputs;
  session.keys = std::make_unique<KeyScript>(pieces.keys);
  if (pieces.gather_keys) {
    session.gathered.reserve(1 << 14);
    keyboard_set_observer(gather_key);
  }
}

int64_t session_last_frame() {
  return session.last_frame;
}

void session_after_startup() {
  if (session.outputs) session.outputs->after_frame(0);
}

void session_before_frame(int64_t frame) {
  session.last_frame = frame;
  if (session.keys) session.keys->feed(frame);
}

bool session_after_frame(int64_t frame) {
  if (session.outputs && !session.outputs->after_frame(frame)) return false;
  if (session.pieces.frames != 0 && frame >= session.pieces.frames) return false;
  return !session.outputs || session.outputs->between_frames(frame);
}

void session_before_close() {
  if (session.outputs) session.outputs->before_close();
}

KeyScript* session_key_script() {
  return session.keys.get();
}

const std::string& session_gathered_keys() {
  return session.gathered;
}

void session_reset() {
  save_keys_reset();  // begun with the session or alone
  if (session.outputs) session.outputs->reset();
  session = Session{};
}
