// Saving the session's keys; see save_keys.h. Keys are written to the
// temporary file as they arrive, with nothing allocated on the way.
#include "launcher/save_keys.h"

#include <cstdio>

#include "host/output_file.h"
#include "launcher/key_script.h"
#include "pc/keyboard.h"

namespace {

struct SavedKeys {
  OutputFile file;         // an unfinished one goes with its temporary
  int64_t first_poll = 0;  // polls before the run: the frame of a key is its poll less these
  int64_t line_frame = 0;  // the frame of the keys on the current line; 0: none yet
};

SavedKeys saved;

void note_key(uint8_t code, uint8_t scan, int64_t poll) {
  KeyEvent event{poll - saved.first_poll, code, scan};
  char text[key_event_text_size];
  std::size_t length = key_event_text(event, text);
  // Keys of one frame share a line.
  std::fputc(saved.line_frame == event.frame ? ' ' : '\n', saved.file.stream());
  std::fwrite(text, 1, length, saved.file.stream());
  saved.line_frame = event.frame;
}

}  // namespace

bool save_keys_begin(const std::string& path, const std::vector<std::string>& notes,
                     std::string& error) {
  save_keys_reset();
  if (!saved.file.open(path, error)) return false;
  saved.first_poll = keyboard_poll_count();
  std::fputs(key_script_file_header, saved.file.stream());
  for (const std::string& note : notes)
    std::fprintf(saved.file.stream(), "\n# %s", note.c_str());
  keyboard_set_observer(note_key);
  return true;
}

bool save_keys_end(int64_t last_frame, std::string& error) {
  if (!saved.file.is_open()) return true;
  keyboard_set_observer(nullptr);
  if (last_frame <= 0) {
    save_keys_reset();
    return true;
  }
  std::fprintf(saved.file.stream(), "\n%lld:STOP\n", static_cast<long long>(last_frame));
  bool written = saved.file.commit(error);
  saved.line_frame = 0;
  return written;
}

void save_keys_reset() {
  keyboard_set_observer(nullptr);
  saved.file.discard();
  saved.first_poll = 0;
  saved.line_frame = 0;
}
