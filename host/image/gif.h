// Recordings: every shown frame into an animated GIF with the EGA palette.
// Only the rectangle that changed since the previous frame is stored; frame
// delays follow the pacing, with the rounding to centiseconds carried forward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/display.h"

class GifRecorder : public FrameSink {
 public:
  // Starts a recording to path: to a temporary beside it, which becomes the
  // file when the recording is closed complete. On failure returns nullptr
  // and sets error.
  static std::unique_ptr<GifRecorder> open(const std::string& path, int fps, std::string& error);
  virtual ~GifRecorder() = default;
  // Finishes the file (the last frame's delay, the trailer) and puts it in
  // place; after a failed write it removes it instead. Idempotent.
  virtual bool close(std::string& error) = 0;
};
