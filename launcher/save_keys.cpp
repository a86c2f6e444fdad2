// Saving the session's keys; see save_keys.h. Keys are written to the
// temporary file as they arrive, with nothing allocated on the way.
#include "launcher/save_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launcher/key_script.h"
#include "pc/keyboard.h"

namespace {

struct SavedKeys {
  std::string path;
  std::string temporary;
  std::FILE* file = nullptr;
  int64_t first_poll = 0;  // polls before the run: the frame of a key is its poll less these
  int64_t line_frame = 0;  // the frame of the keys on the current line; 0: none yet

  // Closes and removes an unfinished file, so that none is left behind
  // whichever way the launcher ends (an early return from main included).
  void discard() {
    if (file) {
      std::fclose(file);
      unlink(temporary.c_str());
    }
    clear();
  }
  void clear() {
    path.clear();
    temporary.clear();
    file = nullptr;
    first_poll = 0;
    line_frame = 0;
  }
  ~SavedKeys() { discard(); }
};

SavedKeys saved;

void note_key(uint8_t code, uint8_t scan, int64_t poll) {
  KeyEvent event{poll - saved.first_poll, code, scan};
  char text[key_event_text_size];
  std::size_t length = key_event_text(event, text);
  // Keys of one frame share a line.
  std::fputc(saved.line_frame == event.frame ? ' ' : '\n', saved.file);
  std::fwrite(text, 1, length, saved.file);
  saved.line_frame = event.frame;
}

std::string failure(const std::string& path, int error_number) {
  return "cannot write the saved keys to '" + path + "' (" + std::strerror(error_number) + ")";
}

}  // namespace

bool save_keys_begin(const std::string& path, std::string& error) {
  save_keys_reset();
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    error = failure(path, EISDIR);
    return false;
  }
  std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!file) {
    int error_number = errno;
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
    error = failure(path, error_number);
    return false;
  }
  saved.path = path;
  saved.temporary = temporary;
  saved.file = file;
  saved.first_poll = keyboard_poll_count();
  std::fputs(
      "# solids --save-keys: each key before the frame that first saw it; replay with "
      "--headless --keys",
      file);
  keyboard_set_observer(note_key);
  return true;
}

bool save_keys_end(int64_t last_frame, std::string& error) {
  if (!saved.file) return true;
  keyboard_set_observer(nullptr);
  if (last_frame <= 0) {
    saved.discard();
    return true;
  }
  errno = 0;
  std::fprintf(saved.file, "\n%lld:STOP\n", static_cast<long long>(last_frame));
  bool written = std::fflush(saved.file) == 0 && std::ferror(saved.file) == 0 &&
                 fsync(fileno(saved.file)) == 0;
  int error_number = errno;
  written = std::fclose(saved.file) == 0 && written;
  if (!written && error_number == 0) error_number = errno;
  saved.file = nullptr;
  if (written && std::rename(saved.temporary.c_str(), saved.path.c_str()) != 0) {
    error_number = errno;
    written = false;
  }
  if (!written) {
    unlink(saved.temporary.c_str());
    error = failure(saved.path, error_number != 0 ? error_number : EIO);
  }
  saved.clear();
  return written;
}

void save_keys_reset() {
  if (saved.file) keyboard_set_observer(nullptr);
  saved.discard();
}
