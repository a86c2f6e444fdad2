// --save-keys: every key that reaches the keyboard buffer, written as a key
// script with the frame that first sees it, so that a headless run with that
// script replays the session exactly. The script ends with F:STOP for the
// last frame that ran. The file is written under a temporary name in the
// same folder and renamed into place when complete, so that it is there
// whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens the temporary file beside `path` (so that a path that cannot be
// written is reported before the run) and starts watching the keyboard.
// Returns false with error set when it cannot.
// notes: lines said in comments after the first (the solids the run has
// loaded, so that a replay can tell whether it has the same).
bool save_keys_begin(const std::string& path, const std::vector<std::string>& notes,
                     std::string& error);
inline bool save_keys_begin(const std::string& path, std::string& error) {
  return save_keys_begin(path, {}, error);
}
// Ends the script with last_frame:STOP and puts it in place. With last_frame
// 0 (the program never reached a frame) nothing is written and the temporary
// file goes. Returns false with error set when the file could not be written.
bool save_keys_end(int64_t last_frame, std::string& error);
// Stops watching and removes an unfinished temporary file.
void save_keys_reset();
