// The run's surroundings: scripted keys fed before each frame, the frame
// limit, the trace written after each frame, and screenshots of the page on
// show. Files are opened before the run starts so that a bad path is reported
// before graphics begin.
#include "launcher/session.h"

#include <algorithm>
#include <memory>

#ifndef SOLIDS_HEADLESS_ONLY
#include "host/image/png.h"
#endif
#include "launcher/save_keys.h"
#include "launcher/trace.h"
#include "pc/graphics.h"

namespace {

struct Session {
  SessionOptions options;
  std::unique_ptr<KeyScript> keys;
  std::FILE* trace = nullptr;
  bool trace_is_stdout = false;
  std::size_t next_shot = 0;
  int64_t last_frame = 0;  // the last frame begun: where the saved keys stop
  std::string error;       // the first failure of the run, reported by session_end
};

Session session;

void shoot(const std::string& path) {
#ifdef SOLIDS_HEADLESS_ONLY
  // The launcher refuses pictures in this build before the run starts.
  (void)path;
#else
  std::string error;
  const uint8_t* pixels = graphics_page_pixels(graphics_visual_page());
  if (!write_png_indexed(path, pixels, screen_width, screen_height, session.options.pixel_aspect,
                         error) &&
      session.error.empty()) {
    session.error = error;
  }
#endif
}

void shoot_due(int64_t frame) {
  auto& shots = session.options.shots;
  while (session.next_shot < shots.size() && shots[session.next_shot].first <= frame) {
    if (shots[session.next_shot].first == frame) shoot(shots[session.next_shot].second);
    ++session.next_shot;
  }
}

}  // namespace

bool session_begin(const SessionOptions& options, std::string& error) {
  session_reset();
  session.options = options;
  std::stable_sort(session.options.shots.begin(), session.options.shots.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  session.keys = std::make_unique<KeyScript>(options.keys);
  if (!options.trace.empty()) {
    if (options.trace == "-") {
      session.trace = stdout;
      session.trace_is_stdout = true;
    } else {
      session.trace = std::fopen(options.trace.c_str(), "w");
      if (!session.trace) {
        error = "cannot write the trace to '" + options.trace + "'";
        return false;
      }
    }
  }
  if (!options.save_keys.empty() && !save_keys_begin(options.save_keys, error)) return false;
  return true;
}

bool session_end(std::string& error) {
  auto& shots = session.options.shots;
  if (session.error.empty() && session.next_shot < shots.size()) {
    session.error = "the run ended before frame " + std::to_string(shots[session.next_shot].first) +
                    "; no screenshot written to '" + shots[session.next_shot].second + "'";
  }
  std::string save_error;
  if (!save_keys_end(session.last_frame, save_error) && session.error.empty())
    session.error = save_error;
  bool ok = session.error.empty();
  if (!ok) error = session.error;
  if (session.trace) {
    if (std::fflush(session.trace) != 0 && ok) {
      error = "cannot write the trace to '" + session.options.trace + "'";
      ok = false;
    }
    if (!session.trace_is_stdout) std::fclose(session.trace);
    session.trace = nullptr;
  }
  return ok;
}

void session_after_startup() {
  shoot_due(0);
}

void session_before_frame(int64_t frame) {
  session.last_frame = frame;
  if (session.keys) session.keys->feed(frame);
}

bool session_after_frame(int64_t frame) {
  if (session.trace) trace_frame(session.trace, frame);
  shoot_due(frame);
  return session.options.frames == 0 || frame < session.options.frames;
}

void session_before_close() {
  if (!session.options.screenshot.empty()) shoot(session.options.screenshot);
}

KeyScript* session_key_script() {
  return session.keys.get();
}

void session_reset() {
  if (session.trace && !session.trace_is_stdout) std::fclose(session.trace);
  save_keys_reset();
  session = Session{};
}
