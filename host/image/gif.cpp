// Recordings as animated GIF files (giflib). A picture is written once the
// next different one shows when it ends; repeated pictures just lengthen it.
// The delays come from GifSchedule: never under 2 hundredths, adding up to
// the run's time. Only the rectangle that changed since the frame written
// before is stored, over it. The file goes to a temporary that replaces the
// destination when the recording is closed complete; a recording that failed
// part-way is removed.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/image/recording.h"
#include "host/output_file.h"
#include "pc/graphics.h"

namespace {

constexpr size_t page_size = size_t{screen_width} * screen_height;

class GifFile : public Recorder {
 public:
  GifFile(const RecordingOptions& options, std::string path)
      : shape_(options.shape),
        own_clock_(options.fps),
        clock_(options.clock ? options.clock : &own_clock_),
        path_(std::move(path)),
        written_(page_size, 0),
        ready_(page_size, 0),
        pending_(page_size, 0),
        line_(static_cast<size_t>(shape_.width())) {}
  ~GifFile() override {
    std::string error;
    close(error);
  }

  void frame(const uint8_t* pixels) override;
  bool close(std::string& error) override;
  bool start(std::string& error);

 private:
  // Writes picture (a page) to last `delay` hundredths, as the rectangle in
  // which it differs from the picture written before.
  void write(const std::vector<uint8_t>& picture, int delay);
  void fail(const char* what);
  // giflib's output: into the temporary file, noting why a write failed.
  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

  ImageShape shape_;
  FrameRateClock own_clock_;  // without a clock of the run's
  const RunClock* clock_;     // see RecordingOptions::clock
  OutputFile file_;
  int write_errno_ = 0;  // the first failed write's error number
  GifFileType* gif_ = nullptr;
  std::string path_;
  std::string error_;
  Timeline timeline_;
  GifSchedule schedule_;
  bool have_pending_ = false;
  bool written_any_ = false;
  std::vector<uint8_t> written_;  // the picture as of the last frame written
  std::vector<uint8_t> ready_;    // the frame whose delay is known, to be written next
  int ready_delay_ = 0;
  std::vector<uint8_t> pending_;  // the picture on show now
  std::vector<uint8_t> line_;     // one image row of a frame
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
  // The pixel shape of the exact page; giflib writes the byte as it finds it.
  gif_->AspectByte = static_cast<GifByteType>(shape_.gif_aspect_byte());
  bool ok = EGifPutScreenDesc(gif_, shape_.width(), shape_.height(), 4, 0, map) == GIF_OK;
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
  const Rational t = timeline_.frame(*clock_);
  // The same picture again: the pending frame lasts longer.
  if (have_pending_ && std::memcmp(pending_.data(), pixels, page_size) == 0) return;
  const int delay = schedule_.change(t);
  if (delay >= 0) {
    if (schedule_.has_ready() && ready_delay_ > 0) write(ready_, ready_delay_);
    ready_.swap(pending_);
    ready_delay_ = delay;
  }
  std::memcpy(pending_.data(), pixels, page_size);
  have_pending_ = true;
}

void GifFile::write(const std::vector<uint8_t>& picture, int delay) {
  if (!error_.empty()) return;
  PageRect r = written_any_ ? changed_rect(written_.data(), picture.data())
                            : PageRect{0, 0, screen_width - 1, screen_height - 1};
  if (r.empty()) r = PageRect{0, 0, 0, 0};  // the picture again: one pixel carries the delay
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next rectangle goes over this picture
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  const int x0 = r.left * std::max(shape_.upscale(), 1);
  const int x1 = (r.right + 1) * std::max(shape_.upscale(), 1) - 1;
  const int y0 = shape_.first_row(r.top), y1 = shape_.last_row(r.bottom);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, nullptr) != GIF_OK) {
    fail("frame header");
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    shape_.row(picture.data(), y, x0, x1, line_.data());
    if (EGifPutLine(gif_, line_.data(), x1 - x0 + 1) != GIF_OK) {
      fail("frame data");
      return;
    }
  }
  for (int y = r.top; y <= r.bottom; ++y)
    std::memcpy(written_.data() + y * screen_width + r.left,
                picture.data() + y * screen_width + r.left,
                static_cast<size_t>(r.right - r.left + 1));
  written_any_ = true;
}

bool GifFile::close(std::string& error) {
  if (!gif_) {
    if (!error_.empty()) error = error_;
    return error_.empty();
  }
  if (have_pending_ && error_.empty()) {
    const GifSchedule::End last = schedule_.end(timeline_.end(*clock_));
    if (last.joins_ready) {
      // Too short a last picture takes the place of the one before.
      write(pending_, ready_delay_ + last.delay);
    } else {
      if (schedule_.has_ready()) write(ready_, ready_delay_);
      write(pending_, last.delay);
    }
  }
  have_pending_ = false;
  int gif_error = 0;
  if (EGifCloseFile(gif_, &gif_error) != GIF_OK && error_.empty()) {
    error_ = "recording to " + output_name(path_) + " failed: " +
             (write_errno_ != 0 ? std::strerror(write_errno_) : GifErrorString(gif_error));
  }
  gif_ = nullptr;
  // Kept only whole: up to its last frame, with the trailer.
  if (file_.finish(error_)) return true;
  error = error_;
  return false;
}

}  // namespace

std::unique_ptr<Recorder> open_gif_recording(const std::string& path,
                                             const RecordingOptions& options, std::string& error) {
  auto file = std::make_unique<GifFile>(options, path);
  if (!file->start(error)) return nullptr;
  return file;
}
