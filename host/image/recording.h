// Recordings: every frame shown, into an animated GIF or an animated PNG with
// the EGA palette, at the exact page or the display's shape (shape.h). Only
// the rectangle that changed since the frame before is stored; the delays
// follow the run's time (timeline.h). A recording streams to a temporary
// beside its file, which becomes the file when the recording is closed
// complete; one that failed part-way is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/image/shape.h"
#include "host/image/timeline.h"
#include "pc/display.h"

struct RecordingOptions {
  enum class Format { gif, apng };
  Format format = Format::gif;
  ImageShape shape;
  // The run's time where the user can change it (a window's or a terminal's
  // controls, host/core/run_control.h). The recorder keeps this pointer and
  // reads it up to close(), its destructor included, so the clock must
  // outlive it: whoever owns the clock ends the recording before the clock
  // goes (HostControls for Ctrl+F7's, launcher/main.cpp for --record's).
  // nullptr: the run has no time but its frames, each 1/fps of a second, a
  // clock the recorder keeps itself.
  const RunClock* clock = nullptr;
  int fps = 70;
};

class Recorder : public FrameSink {
 public:
  // Starts a recording to path. On failure returns nullptr and sets error to
  // one line.
  static std::unique_ptr<Recorder> open(const std::string& path, const RecordingOptions& options,
                                        std::string& error);
  virtual ~Recorder() = default;
  // Finishes the file (the last frame's delay, the trailer; an animated PNG's
  // frame count) and puts it in place; after a failed write it removes it
  // instead. Idempotent.
  virtual bool close(std::string& error) = 0;
};

// Within the writers: the bounding box of the page pixels that differ, in
// page coordinates, inclusive; empty when right < left.
struct PageRect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};
PageRect changed_rect(const uint8_t* a, const uint8_t* b);
// The writers behind Recorder::open.
std::unique_ptr<Recorder> open_gif_recording(const std::string& path,
                                             const RecordingOptions& options, std::string& error);
std::unique_ptr<Recorder> open_apng_recording(const std::string& path,
                                              const RecordingOptions& options, std::string& error);
