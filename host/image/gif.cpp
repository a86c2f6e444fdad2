// Recordings as animated GIF files (giflib). A frame is written when the next
// different one arrives, so that its delay is known and repeated frames just
// lengthen it; only the rectangle that changed is stored, over the last one.
// Delays: 100/fps centiseconds a frame with the rounding carried forward, or
// the measured time when unpaced; the last frame shows for as long as it was
// on show (at least a frame, at most 10 s). The file goes to a temporary
// that replaces the destination when the recording is closed complete; a
// recording that failed part-way is removed.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "host/image/gif.h"
#include "host/output_file.h"
#include "pc/graphics.h"

namespace {

constexpr int width = screen_width;
constexpr int height = screen_height;
constexpr int64_t last_frame_cap_ns = 10'000'000'000LL;

struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool empty() const { return right < left; }
};

// The bounding box of the pixels that differ between a and b.
Rect changed_rect(const uint8_t* a, const uint8_t* b) {
  Rect r;
  int top = 0, bottom = height - 1;
  while (top < height && std::memcmp(a + top * width, b + top * width, width) == 0)
    ++top;
  if (top == height) return r;
  while (std::memcmp(a + bottom * width, b + bottom * width, width) == 0)
    --bottom;
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ra = a + y * width;
    const uint8_t* rb = b + y * width;
    for (int x = 0; x < left; ++x)
      if (ra[x] != rb[x]) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; --x)
      if (ra[x] != rb[x]) {
        right = x;
        break;
      }
  }
  r.left = left, r.top = top, r.right = right, r.bottom = bottom;
  return r;
}

class GifFile : public GifRecorder {
 public:
  GifFile(int fps, std::string path)
      : fps_(fps), path_(std::move(path)), shown_(width * height, 0) {}
  ~GifFile() override {
    std::string error;
    close(error);
  }

  void frame(const uint8_t* pixels) override;
  bool close(std::string& error) override;
  bool start(std::string& error);

 private:
  using Clock = std::chrono::steady_clock;
  int64_t elapsed_ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0_).count();
  }
  // Centiseconds from the start to the end of frame n (paced) or to time ns
  // (unpaced), rounded to nearest.
  int64_t paced_cs(int64_t frames) const { return (frames * 200 + fps_) / (2 * fps_); }
  static int64_t measured_cs(int64_t ns) { return (ns + 5'000'000) / 10'000'000; }
  void write_pending(int64_t end_cs);
  void fail(const char* what);
  // giflib's output: into the temporary file, noting why a write failed.
  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

  OutputFile file_;
  int write_errno_ = 0;  // the first failed write's error number
  GifFileType* gif_ = nullptr;
  int fps_;
  std::string path_;
  std::string error_;
  std::vector<uint8_t> shown_;  // the picture as of the pending frame
  bool have_pending_ = false;
  Rect pending_;
  int64_t frames_ = 0;      // frames seen, repeats included
  int64_t written_cs_ = 0;  // the delays written so far, summed
  Clock::time_point t0_ = Clock::now();
  int64_t pending_since_ns_ = 0;
  int64_t pending_frames_ = 0;  // frames seen when the pending one came
};

int GifFile::write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* self = static_cast<GifFile*>(gif->UserData);
  std::size_t written =
      std::fwrite(bytes, 1, static_cast<std::size_t>(count), self->file_.stream());
  if (written != static_cast<std::size_t>(count) && self->write_errno_ == 0)
    self->write_errno_ = errno != 0 ? errno : EIO;
  return static_cast<int>(written);
}

bool GifFile::start(std::string& error) {
  // Our own file rather than one giflib opens, which would be readable by its
  // owner only (a recording is made to be shared: the umask decides) and
  // would cut an older recording of that name short at once.
  if (!file_.open(path_, error)) return false;
  int gif_error = 0;
  gif_ = EGifOpen(this, write_bytes, &gif_error);
  if (!gif_) {
    error = "cannot record to " + output_name(path_) + ": " + GifErrorString(gif_error);
    file_.discard();
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(16, nullptr);
  if (!map) {
    error = "cannot record to " + output_name(path_) + ": out of memory";
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
    file_.discard();
    return false;
  }
  for (int i = 0; i < 16; ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(ega_palette_rgb[i] >> 16);
    map->Colors[i].Green = static_cast<GifByteType>(ega_palette_rgb[i] >> 8);
    map->Colors[i].Blue = static_cast<GifByteType>(ega_palette_rgb[i]);
  }
  EGifSetGifVersion(gif_, true);
  bool ok = EGifPutScreenDesc(gif_, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Loop for ever.
  static GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif_, sizeof netscape, netscape) == GIF_OK &&
       EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif_) == GIF_OK;
  if (!ok) {
    error = write_errno_ != 0
                ? write_error(path_, write_errno_)
                : "cannot record to " + output_name(path_) + ": " + GifErrorString(gif_->Error);
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
    file_.discard();
    return false;
  }
  return true;
}

void GifFile::fail(const char* what) {
  if (!error_.empty()) return;
  if (write_errno_ != 0) {
    error_ = "recording to " + output_name(path_) + " failed: " + std::strerror(write_errno_);
    return;
  }
  const char* why = gif_ ? GifErrorString(gif_->Error) : nullptr;
  error_ = "recording to " + output_name(path_) + " failed: " + what +
           (why ? std::string(": ") + why : "");
}

void GifFile::frame(const uint8_t* pixels) {
  if (!gif_ || !error_.empty()) return;
  ++frames_;
  if (!have_pending_) {
    std::memcpy(shown_.data(), pixels, shown_.size());
    pending_ = Rect{0, 0, width - 1, height - 1};
    have_pending_ = true;
    pending_since_ns_ = elapsed_ns();
    pending_frames_ = frames_ - 1;
    return;
  }
  Rect r = changed_rect(shown_.data(), pixels);
  if (r.empty()) return;  // the same picture again: the pending frame lasts longer
  write_pending(fps_ > 0 ? paced_cs(frames_ - 1) : measured_cs(elapsed_ns()));
  for (int y = r.top; y <= r.bottom; ++y)
    std::memcpy(shown_.data() + y * width + r.left, pixels + y * width + r.left,
                static_cast<size_t>(r.right - r.left + 1));
  pending_ = r;
  pending_since_ns_ = elapsed_ns();
  pending_frames_ = frames_ - 1;
}

// Writes the pending frame to last until end_cs centiseconds from the start.
void GifFile::write_pending(int64_t end_cs) {
  int delay = static_cast<int>(std::clamp<int64_t>(end_cs - written_cs_, 0, 65535));
  written_cs_ += delay;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next rectangle goes over this picture
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  int w = pending_.right - pending_.left + 1;
  int h = pending_.bottom - pending_.top + 1;
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, pending_.left, pending_.top, w, h, false, nullptr) != GIF_OK) {
    fail("frame header");
    return;
  }
  for (int y = pending_.top; y <= pending_.bottom; ++y) {
    if (EGifPutLine(gif_, shown_.data() + y * width + pending_.left, w) != GIF_OK) {
      fail("frame data");
      return;
    }
  }
}

bool GifFile::close(std::string& error) {
  if (!gif_) {
    if (!error_.empty()) error = error_;
    return error_.empty();
  }
  if (have_pending_ && error_.empty()) {
    // The last picture stays up as long as it was shown, at least one frame.
    int64_t shown_ns = std::min(elapsed_ns() - pending_since_ns_, last_frame_cap_ns);
    int64_t end_cs = 0;
    if (fps_ > 0)
      end_cs = std::max(paced_cs(frames_), paced_cs(pending_frames_) + measured_cs(shown_ns));
    else
      end_cs = std::max(measured_cs(pending_since_ns_ + shown_ns), written_cs_ + 1);
    write_pending(end_cs);
  }
  int gif_error = 0;
  if (EGifCloseFile(gif_, &gif_error) != GIF_OK && error_.empty()) {
    error_ = "recording to " + output_name(path_) + " failed: " +
             (write_errno_ != 0 ? std::strerror(write_errno_) : GifErrorString(gif_error));
  }
  gif_ = nullptr;
  // Kept only whole: up to its last frame, with the trailer.
  std::string commit_error;
  if (error_.empty()) {
    if (!file_.commit(commit_error)) error_ = commit_error;
  } else {
    file_.discard();
  }
  if (!error_.empty()) error = error_;
  return error_.empty();
}

}  // namespace

std::unique_ptr<GifRecorder> GifRecorder::open(const std::string& path, int fps,
                                               std::string& error) {
  auto file = std::make_unique<GifFile>(std::max(0, fps), path);
  if (!file->start(error)) return nullptr;
  return file;
}
