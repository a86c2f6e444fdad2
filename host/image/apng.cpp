// Recordings as animated PNG files, every frame exactly timed: the chunks
// framed by png_chunks.h and deflated here by zlib (libpng writes no
// animation). A 4-bit indexed image
// with the EGA palette; the first frame is the default image (IDAT), each one
// after it (fdAT) the rectangle that changed since the frame before, drawn
// over it (blend: source, dispose: none). A frame is written once the next
// different picture shows when it ends, its delay the exact time it was on
// show: n/fps at a paced rate (1/70 at 70 frames a second), in steps of
// 1/10000 s unpaced; a new rate begins a new frame. Streaming: the compressed
// rows go out a chunk at a time, and the frame count in the acTL chunk, known
// only at the end, is written last, over the zero put there at the start. So
// the file must be one the writer can go back in: the hidden temporary, or a
// regular file.
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/image/png.h"
#include "host/image/png_chunks.h"
#include "host/image/recording.h"
#include "host/output_file.h"
#include "pc/graphics.h"

namespace {

constexpr size_t page_size = size_t{screen_width} * screen_height;
constexpr size_t chunk_data_max = 1 << 16;  // compressed bytes per IDAT or fdAT chunk

class ApngFile : public Recorder {
 public:
  ApngFile(const RecordingOptions& options, std::string path)
      : shape_(options.shape),
        own_clock_(options.fps),
        clock_(options.clock ? options.clock : &own_clock_),
        path_(std::move(path)),
        written_(page_size, 0),
        pending_(page_size, 0),
        row_(png_row_bytes(shape_.width())),
        line_(static_cast<size_t>(shape_.width())),
        out_(chunk_data_max) {}
  ~ApngFile() override {
    std::string error;
    close(error);
    if (deflating_) deflateEnd(&z_);
  }

  void frame(const uint8_t* pixels) override;
  bool close(std::string& error) override;
  bool start(std::string& error);

 private:
  bool chunk(const char* type, const uint8_t* data, size_t size);
  // Writes picture to last `delay`, in as many frames as its delay needs
  // (each delay is two 16-bit numbers).
  void write(const std::vector<uint8_t>& picture, Rational delay);
  void write_frame(const std::vector<uint8_t>& picture, uint32_t num, uint32_t den);
  // The compressed rows of a frame: out to IDAT or fdAT chunks a buffer full
  // at a time.
  bool deflate_rows(int x0, int x1, int y0, int y1, const std::vector<uint8_t>& picture);
  bool flush_out(size_t size);
  void fail(const std::string& what);

  ImageShape shape_;
  FrameRateClock own_clock_;  // without a clock of the run's
  const RunClock* clock_;     // see RecordingOptions::clock
  OutputFile file_;
  std::string path_;
  std::string error_;
  bool open_ = false;
  long actl_at_ = -1;      // where the acTL chunk's data begins
  uint32_t frames_ = 0;    // frames written
  uint32_t sequence_ = 0;  // of fcTL and fdAT chunks
  Timeline timeline_;
  bool have_pending_ = false;
  Rational pending_start_;
  std::vector<uint8_t> written_;  // the picture as of the last frame written
  std::vector<uint8_t> pending_;  // the picture on show now
  std::vector<uint8_t> row_;      // a filter byte and a row's packed pixels
  std::vector<uint8_t> line_;     // a row's colour numbers
  std::vector<uint8_t> out_;      // compressed bytes, with room for a sequence number first
  z_stream z_{};
  bool deflating_ = false;
};

bool ApngFile::chunk(const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8], tail[4];
  png_chunk_head(head, type, size);
  png_chunk_tail(tail, type, data, size);
  std::FILE* f = file_.stream();
  if (std::fwrite(head, 1, 8, f) != 8 || (size && std::fwrite(data, 1, size, f) != size) ||
      std::fwrite(tail, 1, 4, f) != 4) {
    fail(std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

void ApngFile::fail(const std::string& what) {
  if (error_.empty()) error_ = "recording to " + output_name(path_) + " failed: " + what;
}

bool ApngFile::start(std::string& error) {
  if (!file_.open(path_, error)) return false;
  if (deflateInit2(&z_, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "cannot record to " + output_name(path_) + ": out of memory";
    file_.discard();
    return false;
  }
  deflating_ = true;
  uint32_t ppu_x = 1, ppu_y = 1;
  pixel_aspect_ratio(shape_.pixel_aspect(), ppu_x, ppu_y);
  std::vector<uint8_t> head;
  png_indexed_head(head, shape_.width(), shape_.height(), ppu_x, ppu_y);
  uint8_t actl[8];
  apng_actl(actl, 0);  // the frame count comes at the end
  errno = 0;
  bool ok = std::fwrite(head.data(), 1, head.size(), file_.stream()) == head.size();
  if (!ok) fail(std::strerror(errno != 0 ? errno : EIO));
  if (ok) actl_at_ = std::ftell(file_.stream()) + 8;
  ok = ok && chunk("acTL", actl, sizeof actl);
  if (!ok) {
    error = "cannot record to " + output_name(path_) + ": " + error_.substr(error_.rfind(": ") + 2);
    file_.discard();
    return false;
  }
  open_ = true;
  return true;
}

void ApngFile::frame(const uint8_t* pixels) {
  if (!open_ || !error_.empty()) return;
  const Rational t = timeline_.frame(*clock_);
  if (have_pending_) {
    // The same picture at the same rate: the pending frame lasts longer.
    const bool same = std::memcmp(pending_.data(), pixels, page_size) == 0;
    if (same && !timeline_.rate_changed()) return;
    write(pending_, t - pending_start_);
  }
  std::memcpy(pending_.data(), pixels, page_size);
  pending_start_ = t;
  have_pending_ = true;
}

void ApngFile::write(const std::vector<uint8_t>& picture, Rational delay) {
  // What fits in 16 bits goes as it is: n/fps, or steps of 1/10000 s. Longer
  // ones as whole seconds and then the rest, on frames that change nothing.
  if (delay.num <= 65535 && delay.den <= 65535) {
    write_frame(picture, static_cast<uint32_t>(delay.num), static_cast<uint32_t>(delay.den));
    return;
  }
  int64_t seconds = delay.num / delay.den;
  Rational rest = make_rational(delay.num % delay.den, delay.den);
  if (rest.den > 65535) rest = make_rational((rest.num * 10000 + rest.den / 2) / rest.den, 10000);
  bool first = true;
  while (seconds > 0) {
    const int64_t part = seconds > 65535 ? 65535 : seconds;
    write_frame(first ? picture : written_, static_cast<uint32_t>(part), 1);
    first = false;
    seconds -= part;
  }
  if (rest.num > 0 || first)
    write_frame(first ? picture : written_, static_cast<uint32_t>(rest.num),
                static_cast<uint32_t>(rest.den));
}

void ApngFile::write_frame(const std::vector<uint8_t>& picture, uint32_t num, uint32_t den) {
  if (!error_.empty()) return;
  PageRect r = frames_ > 0 ? changed_rect(written_.data(), picture.data())
                           : PageRect{0, 0, screen_width - 1, screen_height - 1};
  if (r.empty()) r = PageRect{0, 0, 0, 0};  // the picture again: one pixel carries the delay
  const int n = shape_.upscale() == 0 ? 1 : shape_.upscale();
  const int x0 = r.left * n, x1 = (r.right + 1) * n - 1;
  const int y0 = shape_.first_row(r.top), y1 = shape_.last_row(r.bottom);
  uint8_t fctl[26];
  apng_fctl(fctl, sequence_++, x1 - x0 + 1, y1 - y0 + 1, x0, y0, num, den);
  if (!chunk("fcTL", fctl, sizeof fctl)) return;
  if (!deflate_rows(x0, x1, y0, y1, picture)) return;
  for (int y = r.top; y <= r.bottom; ++y)
    std::memcpy(written_.data() + y * screen_width + r.left,
                picture.data() + y * screen_width + r.left,
                static_cast<size_t>(r.right - r.left + 1));
  ++frames_;
}

// The compressed data goes after 4 bytes kept for an fdAT chunk's sequence
// number; the default image's IDAT chunks leave them out.
bool ApngFile::flush_out(size_t size) {
  if (frames_ == 0) return chunk("IDAT", out_.data() + 4, size);
  png_put32(out_.data(), sequence_++);
  return chunk("fdAT", out_.data(), size + 4);
}

bool ApngFile::deflate_rows(int x0, int x1, int y0, int y1, const std::vector<uint8_t>& picture) {
  deflateReset(&z_);
  const size_t room = out_.size() - 4;
  z_.next_out = out_.data() + 4;
  z_.avail_out = static_cast<uInt>(room);
  const int width = x1 - x0 + 1;
  const size_t row_bytes = png_row_bytes(width);
  for (int y = y0; y <= y1 + 1; ++y) {
    const bool last = y > y1;
    if (!last) {
      shape_.row(picture.data(), y, x0, x1, line_.data());
      png_pack_row(line_.data(), width, row_.data());
      z_.next_in = row_.data();
      z_.avail_in = static_cast<uInt>(row_bytes);
    }
    for (;;) {
      const int status = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) {
        fail("compression failed");
        return false;
      }
      if (z_.avail_out == 0) {
        if (!flush_out(room)) return false;
        z_.next_out = out_.data() + 4;
        z_.avail_out = static_cast<uInt>(room);
        continue;
      }
      if (last ? status == Z_STREAM_END : z_.avail_in == 0) break;
    }
  }
  const size_t left = room - z_.avail_out;
  return left == 0 || flush_out(left);
}

bool ApngFile::close(std::string& error) {
  if (!open_) {
    if (!error_.empty()) error = error_;
    return error_.empty();
  }
  open_ = false;
  if (have_pending_) write(pending_, timeline_.end(*clock_) - pending_start_);
  have_pending_ = false;
  if (frames_ == 0) fail("no frame was shown");
  if (error_.empty()) chunk("IEND", nullptr, 0);
  if (error_.empty()) {
    // The frame count, over the zero written at the start.
    uint8_t actl[8], crc[4];
    apng_actl(actl, frames_);
    png_chunk_tail(crc, "acTL", actl, sizeof actl);
    std::FILE* f = file_.stream();
    errno = 0;
    if (std::fflush(f) != 0 || std::fseek(f, actl_at_, SEEK_SET) != 0) {
      fail(errno == ESPIPE ? "it cannot go back to write the frame count (an animated PNG "
                             "needs a file, not a pipe)"
                           : std::strerror(errno != 0 ? errno : EIO));
    } else if (std::fwrite(actl, 1, 8, f) != 8 || std::fwrite(crc, 1, 4, f) != 4 ||
               std::fseek(f, 0, SEEK_END) != 0) {
      fail(std::strerror(errno != 0 ? errno : EIO));
    }
  }
  if (file_.finish(error_)) return true;
  error = error_;
  return false;
}

}  // namespace

std::unique_ptr<Recorder> open_apng_recording(const std::string& path,
                                              const RecordingOptions& options, std::string& error) {
  auto file = std::make_unique<ApngFile>(options, path);
  if (!file->start(error)) return nullptr;
  return file;
}
