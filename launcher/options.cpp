// The launcher's checks of its options; see options.h.
#include "launcher/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/output_file.h"

namespace {

constexpr int64_t no_bound = std::numeric_limits<int64_t>::max();

// The argument as shown in a message: at most 40 characters, control
// characters as '?', so that the line stays one line.
std::string shown(std::string_view text) {
  std::string out(text.substr(0, 40));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  if (text.size() > 40) out += "...";
  return out;
}

// Digits only, no sign, no spaces: what --frames 1e3 or --fps " 5" meant is a guess.
bool whole_number(std::string_view text, int64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads all of file into text; false with errno set.
bool read_all(std::FILE* file, std::string& text) {
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  if (std::ferror(file)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

const WholeNumberOption frames_option{"--frames", "a frame count", 0, no_bound,
                                      "0 or more; 0: no limit"};
const WholeNumberOption scale_option{"--scale", "a window scale", 1, 16, "1 to 16"};
const WholeNumberOption fps_option{"--fps", "a frame rate", 0, 1000, "0 to 1000; 0: unpaced"};

bool parse_whole_number(const WholeNumberOption& option, std::string_view text, int64_t& value,
                        std::string& error) {
  int64_t parsed = 0;
  if (!whole_number(text, parsed) || parsed < option.min || parsed > option.max) {
    error = std::string(option.name) + ": '" + shown(text) + "' is not " + option.noun + " (" +
            option.allowed + ")";
    return false;
  }
  value = parsed;
  return true;
}

bool parse_shot(std::string_view text, int64_t& frame, std::string& path, std::string& error) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) {
    error = "--shot: '" + shown(text) + "' is not FRAME:FILE.png";
    return false;
  }
  if (!whole_number(text.substr(0, colon), frame)) {
    error = "--shot: '" + shown(text.substr(0, colon)) + "' in '" + shown(text) +
            "' is not a frame (0 or more; 0: the end of start-up)";
    return false;
  }
  path = std::string(text.substr(colon + 1));
  return true;
}

bool key_script_text(const std::string& argument, std::string& script, std::string& error) {
  script.clear();
  if (argument.empty() || argument[0] != '@') {
    script = argument;
    return true;
  }
  std::string path = argument.substr(1);
  if (path.empty()) {
    error = "--keys: '@' needs a file name after it (@-: standard input)";
    return false;
  }
  errno = 0;
  if (path == "-") {
    if (!read_all(stdin, script)) {
      error = std::string("--keys: cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  bool ok = file && read_all(file, script);
  int err = errno;
  if (file) std::fclose(file);
  if (!ok) {
    error = "--keys: cannot read " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

bool run_comes_to_an_end(const std::vector<KeyEvent>& events, int64_t frame_limit) {
  if (frame_limit > 0) return true;
  // The keys go in in frame order, those of one frame in script order.
  std::vector<KeyEvent> sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const KeyEvent& key = sorted[i];
    if ((key.code | 0x20) == ';') return true;  // ESC (27) or ';' (59)
    if (key.code == 0 && key.scan == 59 && i + 1 < sorted.size()) return true;  // F1, then a key
  }
  return false;
}

bool check_output_paths(const std::vector<std::string>& paths, std::string& error) {
  for (const std::string& path : paths) {
    if (!check_output_path(path, error)) return false;
  }
  return true;
}
