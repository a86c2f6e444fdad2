// The launcher's checks of its options; see options.h.
#include "launcher/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "host/output_file.h"

namespace {

// No int64_t is above this, so the upper check in parse_whole_number always passes for --frames; a
// number too long for int64_t is already refused in whole_number.
constexpr int64_t no_bound = std::numeric_limits<int64_t>::max();

// Digits only, no sign, no spaces: what --frames 1e3 or --fps " 5" meant is a guess.
bool whole_number(std::string_view text, int64_t& value) {
  // from_chars takes a leading minus for a signed type, so the first character is tested here. The
  // empty test comes first because text[0] would have nothing to read.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both halves are needed: ec catches a number that does not fit, and end catches leftovers.
  // "1e3" parses as 1 and stops at the 'e', short of the end. In that case value has already been
  // changed although the answer is false.
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads all of file into text; false with errno set.
bool read_all(std::FILE* file, std::string& text) {
  char buffer[65536];
  std::size_t n;
  // fread gives 0 both at the end of the file and on an error, so the loop cannot tell which it
  // was; ferror does that afterwards. What was read before an error stays in text.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  if (std::ferror(file)) {
    // C does not promise that a failing fread sets errno. The caller zeroes errno beforehand, so a
    // 0 here means no reason was given, and EIO stands in to give strerror something to say.
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

std::string shown(std::string_view text, std::size_t most) {
  // The cut is made before the dots are added, so a 50-byte text comes out as 40 bytes and "...",
  // 43 in all, while one of exactly 40 stays whole.
  std::string out(text.substr(0, most));
  for (char& c : out) {
    // Without the cast, bytes from 128 up are negative where char is signed and would count as
    // below 32, turning every UTF-8 letter beyond ASCII into question marks.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  if (text.size() > most) out += "...";
  return out;
}

const WholeNumberOption frames_option{"--frames", "a frame count", 0, no_bound,
                                      "0 or more; 0: no limit"};
const WholeNumberOption scale_option{"--scale", "a window scale", 1, 16, "1 to 16"};
const WholeNumberOption fps_option{"--fps", "a frame rate", 0, 1000, "0 to 1000; 0: unpaced"};
// The minimum of 1 keeps a typed 0 out, because parse_upscale uses 0 to mean raw.
const WholeNumberOption upscale_option{"--upscale", "a picture scale", 1, 8, "1 to 8, or raw"};

bool parse_whole_number(const WholeNumberOption& option, std::string_view text, int64_t& value,
                        std::string& error) {
  // Parsed into a local first, so that value keeps what it held (a default, say) when the text is
  // refused.
  int64_t parsed = 0;
  if (!whole_number(text, parsed) || parsed < option.min || parsed > option.max) {
    error = std::string(option.name) + ": '" + shown(text) + "' is not " + option.noun + " (" +
            option.allowed + ")";
    return false;
  }
  value = parsed;
  return true;
}

bool parse_upscale(std::string_view text, int64_t& value, std::string& error) {
  if (text == "raw") {
    value = 0;
    return true;
  }
  return parse_whole_number(upscale_option, text, value, error);
}

bool parse_shot(std::string_view text, int64_t& frame, std::string& path, std::string& error) {
  // The first colon divides, so the file name may hold more of them: "2:a:b.png" is frame 2 and
  // the file "a:b.png".
  std::size_t colon = text.find(':');
  // Catches "5" and "5:". A missing frame, as in ":a.png", gets past this and fails below, since
  // whole_number refuses empty text.
  if (colon == std::string_view::npos || colon + 1 == text.size()) {
    error = "--shot: '" + shown(text) + "' is not FRAME:FILE.png";
    return false;
  }
  // Writes straight into frame, so after a failure frame may hold a partial number: "12x:a.png"
  // leaves 12 there. path is set on success alone.
  if (!whole_number(text.substr(0, colon), frame)) {
    error = "--shot: '" + shown(text.substr(0, colon)) + "' in '" + shown(text) +
            "' is not a frame (0 or more; 0: the end of start-up)";
    return false;
  }
  path = std::string(text.substr(colon + 1));
  return true;
}

bool key_script_text(const std::string& argument, std::string& script, std::string& error) {
  // read_all appends, so old text has to go first. This also means script must not be the same
  // string as argument, which would be emptied before it is looked at.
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
  // Cleared so that read_all can tell an error that set errno from one that did not.
  errno = 0;
  if (path == "-") {
    if (!read_all(stdin, script)) {
      error = std::string("--keys: cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // When fopen fails, read_all is skipped and errno is still the one from fopen, so a missing file
  // and a failed read share the message below.
  bool ok = file && read_all(file, script);
  // Kept before fclose, which may change errno.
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
  // Has to be stable: F1 and the key that answers it may share a frame, and swapping them would
  // put F1 last and change the result. The sort also finds pairs written out of order, such as a
  // key for frame 20 listed before F1 for frame 10.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const KeyEvent& key = sorted[i];
    // ESC is 27 (0x1B) and ';' is 59 (0x3B), which differ in bit 0x20 alone. Setting that bit
    // makes both 59, and no other code gives 59.
    if ((key.code | 0x20) == ';') return true;  // ESC (27) or ';' (59)
    // F1 as the last key does not count, since nothing follows to answer it. The next key may be
    // any key, at any later frame.
    if (key.code == 0 && key.scan == 59 && i + 1 < sorted.size()) return true;  // F1, then a key
  }
  return false;
}

std::string pictures_folder(const std::string& home, const std::string& config_home,
                            const std::string& pictures_env) {
  if (home.empty()) return "";
  // Lines of the form XDG_PICTURES_DIR="$HOME/Pictures" or ="/abs/path"; the
  // last one counts, as when a shell reads the file.
  std::string found;
  // A file that cannot be opened needs no check: the first getline fails, found stays empty and
  // the fallbacks below apply.
  std::ifstream dirs((config_home.empty() ? home + "/.config" : config_home) + "/user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    std::size_t at = line.find_first_not_of(" \t");
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    // The key must come straight after the leading blanks, so a line commented out with '#' is
    // passed over. npos means a blank line and is tested first, as compare would throw for that
    // position.
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    // Trailing blanks, and the '\r' of a file with DOS line ends, go before the quotes are looked
    // at; otherwise the closing quote would not be the last character.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    // A lone quote is both first and last, so a pair needs at least two characters.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    for (std::string_view name : {"$HOME", "${HOME}"}) {
      // The name must end the value or be followed by '/', so that "$HOMEWORK/x" is not taken for
      // $HOME. With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures".
      if (value.compare(0, name.size(), name) == 0 &&
          (value.size() == name.size() || value[name.size()] == '/')) {
        value = home + value.substr(name.size());
        break;
      }
    }
    // A relative or empty value is ignored and leaves an earlier good line in force, so it is the
    // last absolute path that counts.
    if (!value.empty() && value[0] == '/') found = value;
  }
  if (!found.empty()) return found;
  if (!pictures_env.empty() && pictures_env[0] == '/') return pictures_env;
  return home + "/Pictures";
}

bool make_capture_folder(const std::string& given, const std::string& folder, std::string& error) {
  // The folder is added in brackets when it differs from the word typed, so that "xdg-pictures"
  // also shows which path was tried.
  const std::string named =
      "--capture-dir " + shown(given) + (given == folder ? "" : " (" + shown(folder) + ")");
  if (folder.empty()) {
    error = "--capture-dir: an empty name is no folder (give DIR, or xdg-pictures)";
    return false;
  }
  // Each missing folder on the way, as mkdir -p makes them.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    // EEXIST is no proof of a folder, as a plain file in that place gives it too. In the middle of
    // the path the next mkdir then fails; at the end the S_ISDIR test below finds it.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = named + ": cannot make the folder " + shown(part) + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  // stat follows links, so a link to a folder is accepted, while a link to nothing passes mkdir
  // with EEXIST and fails here.
  if (stat(folder.c_str(), &st) != 0) {
    error = named + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = named + ": not a folder";
    return false;
  }
  // Written in, not only allowed to (a read-only file system; root).
  std::string probe = folder + "/.solids-capture-XXXXXX";
  // mkstemp writes the name it chose over the X's in probe itself, so the buffer must be writable,
  // and probe then holds the name that unlink needs.
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = named + ": cannot write in it: " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool check_output_paths(const std::vector<std::string>& paths, std::string& error) {
  for (const std::string& path : paths) {
    if (!check_output_path(path, error)) return false;
  }
  return true;
}

namespace {

// Picture and video formats by extension, for names that promise one the
// option does not write.
struct Format {
  // named_format lowers the name's extension and not this one, so an entry with a capital here
  // would match nothing.
  const char* extension;  // lower case, without the dot
  // Not just for messages: check_name compares it with kind_name's text, so "PNG", "GIF" and
  // "animated PNG" must be spelled alike in both places.
  const char* name;
};
constexpr Format known_formats[] = {
    {"png", "PNG"},
    {"apng", "animated PNG"},
    {"gif", "GIF"},
    {"jpg", "JPEG"},
    {"jpeg", "JPEG"},
    {"jpe", "JPEG"},
    {"jfif", "JPEG"},
    {"jxl", "JPEG XL"},
    {"jp2", "JPEG 2000"},
    {"bmp", "BMP"},
    {"dib", "BMP"},
    {"webp", "WebP"},
    {"tif", "TIFF"},
    {"tiff", "TIFF"},
    {"avif", "AVIF"},
    {"heic", "HEIF"},
    {"heif", "HEIF"},
    {"ico", "icon"},
    {"tga", "TGA"},
    {"pcx", "PCX"},
    {"ppm", "PPM"},
    {"pgm", "PGM"},
    {"pbm", "PBM"},
    {"pnm", "PNM"},
    {"xpm", "XPM"},
    {"xbm", "XBM"},
    {"xwd", "XWD"},
    {"qoi", "QOI"},
    {"exr", "OpenEXR"},
    {"psd", "Photoshop"},
    {"svg", "SVG"},
    {"pdf", "PDF"},
    {"mp4", "MP4 video"},
    {"m4v", "MP4 video"},
    {"mov", "QuickTime video"},
    {"webm", "WebM video"},
    {"mkv", "Matroska video"},
    {"avi", "AVI video"},
    {"mpg", "MPEG video"},
    {"mpeg", "MPEG video"},
    {"ogv", "Ogg video"},
    {"flv", "Flash video"},
};

// The known format the last part of path names by its extension, if any: a
// name with no dot after its first character has none (".png" is a hidden
// file named png).
const Format* named_format(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // Only the last part counts, so a dot in a folder's name, as in "out.gif/shot", promises no
  // format.
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  // What follows the last dot, so "a.gif.png" is a png. The lowering below handles A to Z by hand
  // and so does not depend on the locale.
  std::string extension = base.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const Format& format : known_formats) {
    if (extension == format.extension) return &format;
  }
  return nullptr;
}

const char* kind_name(Output::Kind kind) {
  switch (kind) {
    case Output::Kind::png:
      return "PNG";
    case Output::Kind::gif:
      return "GIF";
    case Output::Kind::apng:
      return "animated PNG";
    case Output::Kind::text:
      break;
  }
  // Null stands for a text output. check_name takes it to mean that no picture name fits, and
  // check_outputs rules text out before it puts the result in a message.
  return nullptr;
}

// "--shot 2:a.png", "--trace t.json": the option as given, for messages.
std::string shown_output(const Output& output) {
  return std::string(output.option) + " " + shown(output.given);
}

bool check_name(const Output& output, std::string& error) {
  const Format* format = named_format(output.path);
  // Unknown extensions and names without one pass, "-" among them; only a name that promises a
  // listed format can be refused.
  if (!format) return true;
  const char* writes = kind_name(output.kind);
  // The string_view makes this compare the letters; two plain char pointers would be compared by
  // address.
  if (writes && format->name == std::string_view(writes)) return true;
  // An animated PNG is named .png as often as .apng.
  if (output.kind == Output::Kind::apng && format->name == std::string_view("PNG")) return true;
  const std::string start = std::string(output.option) + ": '" + shown(output.path) +
                            "' names a file in " + format->name + " format, and ";
  if (!writes) {
    // Any text output other than --trace is described as a key script, so a new text option needs
    // its own wording here.
    error = start + output.option + " writes " +
            (output.kind == Output::Kind::text && std::string_view(output.option) == "--trace"
                 ? "JSON lines"
                 : "a key script") +
            ", no picture (--shot, --screenshot and --record save pictures)";
  } else if (std::string_view(output.option) == "--record") {
    error = start +
            "--record writes GIF or animated PNG only: name it FILE.gif or FILE.png, or "
            "give a name without an extension (GIF)";
  } else {
    const std::string extension = output.kind == Output::Kind::png ? ".png" : ".gif";
    error = start + output.option + " writes " + writes + " only: name it FILE" + extension +
            ", or give a name without an extension";
  }
  return false;
}

}  // namespace

bool check_outputs(const std::vector<Output>& outputs, bool stdout_drawn_on,
                   bool stdout_is_terminal, std::string& error) {
  for (const Output& output : outputs) {
    if (!check_name(output, error)) return false;
  }
  for (const Output& output : outputs) {
    if (output.path != "-") continue;
    // Comes before the two tests on what standard output is, because it holds even when the output
    // is redirected to a file.
    if (output.kind == Output::Kind::apng) {
      error = shown_output(output) +
              ": an animated PNG cannot go to standard output (its frame count is written "
              "last, in its header); name a file, or record a GIF to '-'";
      return false;
    }
    if (stdout_drawn_on) {
      error = shown_output(output) +
              ": standard output is the terminal the picture is drawn in; name a file";
      return false;
    }
    // Text may go to a terminal, so --trace - is allowed there unless the picture is being drawn
    // on it.
    if (stdout_is_terminal && output.kind != Output::Kind::text) {
      error = shown_output(output) + ": standard output is a terminal, which shows no " +
              kind_name(output.kind) + "; redirect it (> FILE, | PROGRAM) or name a file";
      return false;
    }
  }
  // Kept in step with outputs: identities[i] belongs to outputs[i].
  std::vector<std::string> identities;
  for (const Output& output : outputs)
    identities.push_back(output_identity(output.path));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // With j below i, each pair is met once and no output is compared with itself; the message can
    // then name the earlier one first.
    for (std::size_t j = 0; j < i; ++j) {
      const bool both_stdout = outputs[i].path == "-" && outputs[j].path == "-";
      // An empty identity matches nothing, not even another empty one. Two "-" clash by their path
      // alone, whatever their identities are.
      if (!both_stdout && (identities[i].empty() || identities[i] != identities[j])) continue;
      const bool stdout_named = outputs[i].path == "-" || outputs[j].path == "-";
      error = shown_output(outputs[j]) + " and " + shown_output(outputs[i]) +
              (stdout_named ? " both write to standard output, which takes only one of them"
                            : " name the same file, which would keep only one of them") +
              ": give each output a file of its own";
      return false;
    }
  }
  return true;
}

bool check_shots_reachable(const std::vector<std::pair<int64_t, std::string>>& shots,
                           int64_t frame_limit, bool by_stop, std::string& error) {
  if (frame_limit <= 0) return true;
  for (const auto& [frame, path] : shots) {
    // The limit's own frame is still shown: with a limit of 100, a shot at 100 passes and one at
    // 101 is refused.
    if (frame <= frame_limit) continue;
    const std::string limit = std::to_string(frame_limit);
    error = "--shot " + std::to_string(frame) + ":" + shown(path) + ": the run stops after frame " +
            limit + " (" + (by_stop ? limit + ":STOP in --keys" : "--frames " + limit) +
            "), so frame " + std::to_string(frame) + " is never shown";
    return false;
  }
  return true;
}

std::string late_keys_note(const std::vector<KeyEvent>& events, int64_t frame_limit, bool by_stop) {
  if (frame_limit <= 0) return "";
  // An exit key in time brings up the closing notice, which waits for a key:
  // the script's next, whatever its frame (saved scripts end so).
  for (const KeyEvent& key : events) {
    const bool exit_key = (key.code | 0x20) == ';' || (key.code == 0 && key.scan == 59);
    // One exit key in time silences the note for all late keys. F1 is enough by itself here, while
    // run_comes_to_an_end also asks for a key after it.
    if (key.frame <= frame_limit && exit_key) return "";
  }
  const KeyEvent* first = nullptr;
  std::size_t late = 0;
  for (const KeyEvent& key : events) {
    if (key.frame <= frame_limit) continue;
    ++late;
    // The strict comparison keeps the first in script order when two late keys share the earliest
    // frame. first points into events, which stays unchanged while it is in use.
    if (!first || key.frame < first->frame) first = &key;
  }
  if (!first) return "";
  const std::string limit = std::to_string(frame_limit);
  std::string note = "--keys " + key_event_text(*first) + ": the run stops after frame " + limit +
                     " (" + (by_stop ? limit + ":STOP in --keys" : "--frames " + limit) +
                     "), so the key never goes in";
  // The key already named is taken off the count: for keys at 150, 120 and 130 with a limit of
  // 100, the note names the one at 120 and adds "nor 2 more after it".
  if (late > 1) note += ", nor " + std::to_string(late - 1) + " more after it";
  return note;
}

std::vector<std::string> no_effect_notes(RunMode mode, const GivenOptions& given) {
  using Mode = RunMode;
  // option, given, where it acts, what it does there
  struct Row {
    const char* option;
    bool given;
    // Worked out from the mode and the other options: --aspect does nothing in a plain headless
    // run but acts once --shot is given. where is read only when this is false, so its text need
    // not cover the modes in which the option acts.
    bool acts;
    const char* where;  // where it has none
    const char* what;
  } rows[] = {
      {"--terminal-graphics", given.terminal_graphics, mode == Mode::terminal,
       mode == Mode::window ? "in the window" : "headless", "it chooses how a terminal draws"},
      {"--aspect", given.aspect, mode != Mode::headless || given.pictures || given.record,
       "headless without --shot, --screenshot or --record", "it shapes the picture shown"},
      {"--scale", given.scale, mode == Mode::window,
       mode == Mode::terminal ? "in the terminal" : "headless", "it sizes the window"},
      {"--fps", given.fps, mode != Mode::headless || given.record, "headless without --record",
       "headless runs are unpaced; it sets a recording's rate"},
      {"--upscale", given.upscale, mode != Mode::headless || given.record || given.pictures,
       "headless without --shot, --screenshot or --record", "it sizes the pictures saved"},
      {"--capture-format", given.capture_format, mode != Mode::headless || given.record,
       "headless without --record", "it chooses the format of recordings not named by extension"},
      {"--capture-dir", given.capture_dir, mode != Mode::headless, "headless",
       "it is where Ctrl+F5 and Ctrl+F7 save"},
  };
  std::vector<std::string> notes;
  for (const Row& row : rows) {
    // The table's order is the order of the notes, so a new option's row goes where its note
    // should appear.
    if (row.given && !row.acts)
      notes.push_back(std::string(row.option) + " has no effect " + row.where + " (" + row.what +
                      ")");
  }
  return notes;
}
