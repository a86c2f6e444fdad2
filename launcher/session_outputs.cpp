// What a run writes: the trace after each frame, screenshots of the page on
// show, the saved keys; and between frames the hold of a paused back-end
// (HostDisplay::hold) and the files dropped on it, with the window's title. Files are opened before
// the run starts so that a bad path is reported before graphics begin; the trace goes to a
// temporary that becomes the file when the run ends, however it ends (host/output_file.h), and a
// write that fails ends the run at that frame. The session (session.cpp) calls these through the
// table session_begin() installs.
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
#include "launcher/session.h"
#include "launcher/trace.h"
#include "pc/graphics.h"
#include "program/driver.h"

namespace {

struct Outputs {
  SessionOptions options;           // shots in frame order
  std::vector<std::string> titles;  // the window's title for each object
  bool fresh_run = false;           // the run ended for files dropped
  std::FILE* trace = nullptr;       // standard output, or the stream of trace_file
  std::unique_ptr<OutputFile> trace_file;
  std::size_t next_shot = 0;
  std::string error;  // the first failure of the run, reported by session_end
};

Outputs outputs;

void shoot(const std::string& path) {
#ifdef SOLIDS_HEADLESS_ONLY
  // The launcher refuses pictures in this build before the run starts.
  (void)path;
#else
  const SessionOptions& options = outputs.options;
  std::string error;
  const uint8_t* pixels = graphics_page_pixels(graphics_visual_page());
  if (!write_png_page(path, pixels, ImageShape(options.upscale, options.square), error) &&
      outputs.error.empty()) {
    outputs.error = error;
  }
#endif
}

void shoot_due(int64_t frame) {
  auto& shots = outputs.options.shots;
  while (outputs.next_shot < shots.size() && shots[outputs.next_shot].first <= frame) {
    if (shots[outputs.next_shot].first == frame) shoot(shots[outputs.next_shot].second);
    ++outputs.next_shot;
  }
}

// Frame 0 is the end of start-up: its screenshots only.
bool after_frame(int64_t frame) {
  const SessionOptions& options = outputs.options;
  if (frame > 0 && outputs.trace) {
    errno = 0;
    trace_frame(outputs.trace, frame, options.object_names, options.trace_hidden);
    if (std::ferror(outputs.trace)) {
      // A full disk: no use running on. The trace file is not made.
      if (outputs.error.empty()) {
        outputs.error = write_error(
            outputs.trace_file ? outputs.trace_file->path() : std::string("standard output"),
            errno != 0 ? errno : EIO);
      }
      if (outputs.trace_file) outputs.trace_file->discard();
      outputs.trace = nullptr;
      return false;
    }
  }
  shoot_due(frame);
  return true;
}

bool between_frames(int64_t frame) {
  // The host's pause, between this frame and the next. Whoever watches the
  // trace sees every frame shown before the run waits.
  if (host_display().paused() && outputs.trace) std::fflush(outputs.trace);
  // Files dropped on the window: a fresh run with them, or the run goes on
  // as it was, paused again if it was.
  for (;;) {
    host_display().hold(frame);
    std::vector<std::string> dropped;
    if (!host_display().take_dropped(dropped) || !outputs.options.open_dropped) return true;
    if (outputs.options.open_dropped(dropped)) {
      outputs.fresh_run = true;
      return false;
    }
    if (!host_display().paused() || quit_requested()) return true;
  }
}

void before_close() {
  if (!outputs.options.screenshot.empty()) shoot(outputs.options.screenshot);
}

void reset() {
  outputs = Outputs{};  // an unfinished trace file goes with its temporary
}

const SessionOutputs table{after_frame, between_frames, before_close, reset};

}  // namespace

bool session_begin(const SessionOptions& options, std::string& error) {
  session_begin_run(options, &table);
  outputs.options = options;
  std::stable_sort(outputs.options.shots.begin(), outputs.options.shots.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < options.object_names.size(); ++i)
    outputs.titles.push_back(object_title(options.object_names, static_cast<int>(i)));
  if (!options.trace.empty()) {
    if (options.trace == "-") {
      outputs.trace = stdout;
    } else {
      outputs.trace_file = std::make_unique<OutputFile>();
      if (!outputs.trace_file->open(options.trace, error)) return false;
      outputs.trace = outputs.trace_file->stream();
    }
  }
  if (!options.save_keys.empty() &&
      !save_keys_begin(options.save_keys, options.save_keys_notes, error))
    return false;
  return true;
}

bool session_end(std::string& error) {
  auto& shots = outputs.options.shots;
  if (outputs.error.empty() && outputs.next_shot < shots.size()) {
    outputs.error = "the run ended before frame " + std::to_string(shots[outputs.next_shot].first) +
                    "; no screenshot written to '" + shots[outputs.next_shot].second + "'";
  }
  std::string save_error;
  if (!save_keys_end(session_last_frame(), save_error) && outputs.error.empty())
    outputs.error = save_error;
  bool ok = outputs.error.empty();
  if (!ok) error = outputs.error;
  // The trace of the frames shown so far is kept, whatever else failed.
  std::string trace_error;
  if (outputs.trace_file && outputs.trace_file->is_open()) {
    if (!outputs.trace_file->commit(trace_error) && ok) {
      error = trace_error;
      ok = false;
    }
  } else if (outputs.trace && std::fflush(outputs.trace) != 0 && ok) {
    error = write_error("standard output", errno);
    ok = false;
  }
  outputs.trace = nullptr;
  return ok;
}

bool session_fresh_run_due() {
  return outputs.fresh_run;
}

const char* session_object_title() {
  if (object_index < 0 || static_cast<std::size_t>(object_index) >= outputs.titles.size())
    return "solids";
  return outputs.titles[static_cast<std::size_t>(object_index)].c_str();
}
