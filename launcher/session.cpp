// The run's surroundings: scripted keys fed before each frame, the frame
// limit, the trace written after each frame, and screenshots of the page on
// show. Files are opened before the run starts so that a bad path is reported
// before graphics begin; the trace goes to a temporary that becomes the file
// when the run ends, however it ends (host/output_file.h), and a write that
// fails ends the run at that frame. Between frames, a paused back-end holds
// the run (HostDisplay::hold).
#include "launcher/session.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#ifndef SOLIDS_HEADLESS_ONLY
#include "host/image/png.h"
#endif
#include "host/core/host_display.h"
#include "host/output_file.h"
#include "launcher/opening.h"
#include "launcher/save_keys.h"
#include "launcher/trace.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "program/driver.h"

namespace {

struct Session {
  SessionOptions options;
  std::unique_ptr<KeyScript> keys;
  std::FILE* trace = nullptr;  // standard output, or the stream of trace_file
  std::unique_ptr<OutputFile> trace_file;
  std::size_t next_shot = 0;
  int64_t last_frame = 0;           // the last frame begun: where the saved keys stop
  std::string error;                // the first failure of the run, reported by session_end
  std::vector<std::string> titles;  // the window's title for each object
  bool fresh_run = false;           // the run ended for files dropped
};

Session session;

void shoot(const std::string& path) {
#ifdef SOLIDS_HEADLESS_ONLY
  // The launcher refuses pictures in this build before the run starts.
  (void)path;
#else
  std::string error;
  const uint8_t* pixels = graphics_page_pixels(graphics_visual_page());
  if (!write_png_page(path, pixels, ImageShape(session.options.upscale, session.options.square),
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
  for (std::size_t i = 0; i < options.object_names.size(); ++i)
    session.titles.push_back(object_title(options.object_names, static_cast<int>(i)));
  if (!options.trace.empty()) {
    if (options.trace == "-") {
      session.trace = stdout;
    } else {
      session.trace_file = std::make_unique<OutputFile>();
      if (!session.trace_file->open(options.trace, error)) return false;
      session.trace = session.trace_file->stream();
    }
  }
  if (!options.save_keys.empty() &&
      !save_keys_begin(options.save_keys, options.save_keys_notes, error))
    return false;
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
  // The trace of the frames shown so far is kept, whatever else failed.
  std::string trace_error;
  if (session.trace_file && session.trace_file->is_open()) {
    if (!session.trace_file->commit(trace_error) && ok) {
      error = trace_error;
      ok = false;
    }
  } else if (session.trace && std::fflush(session.trace) != 0 && ok) {
    error = write_error("standard output", errno);
    ok = false;
  }
  session.trace = nullptr;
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
  if (session.trace) {
    errno = 0;
    trace_frame(session.trace, frame, session.options.object_names, session.options.trace_hidden);
    if (std::ferror(session.trace)) {
      // A full disk: no use running on. The trace file is not made.
      if (session.error.empty()) {
        session.error = write_error(
            session.trace_file ? session.trace_file->path() : std::string("standard output"),
            errno != 0 ? errno : EIO);
      }
      if (session.trace_file) session.trace_file->discard();
      session.trace = nullptr;
      return false;
    }
  }
  shoot_due(frame);
  if (session.options.frames != 0 && frame >= session.options.frames) return false;
  // The host's pause, between this frame and the next. Whoever watches the
  // trace sees every frame shown before the run waits.
  if (host_display().paused() && session.trace) std::fflush(session.trace);
  // Files dropped on the window: a fresh run with them, or the run goes on
  // as it was, paused again if it was.
  for (;;) {
    host_display().hold(frame);
    std::vector<std::string> dropped;
    if (!host_display().take_dropped(dropped) || !session.options.open_dropped) return true;
    if (session.options.open_dropped(dropped)) {
      session.fresh_run = true;
      return false;
    }
    if (!host_display().paused() || quit_requested()) return true;
  }
}

bool session_fresh_run_due() {
  return session.fresh_run;
}

const char* session_object_title() {
  if (object_index < 0 || static_cast<std::size_t>(object_index) >= session.titles.size())
    return "solids";
  return session.titles[static_cast<std::size_t>(object_index)].c_str();
}

void session_before_close() {
  if (!session.options.screenshot.empty()) shoot(session.options.screenshot);
}

KeyScript* session_key_script() {
  return session.keys.get();
}

void session_reset() {
  save_keys_reset();
  session = Session{};  // an unfinished trace file goes with its temporary
}
