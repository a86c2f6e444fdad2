// Opening solids from anywhere; see opening.h.
#include "launcher/opening.h"

#include <charconv>
#include <cmath>

#include "launcher/options.h"
#include "launcher/solid_file.h"
#include "program/scene/model.h"

namespace {

// Without a '/' the whole path is the name.
std::string base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

constexpr std::string_view saved_header = "# solids --save-keys:";
constexpr std::string_view object_note = "--object ";

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// An index counts the built-in solids from 0, then the files in the order of paths; the number
// typed is one higher, so "2" gives index 1. index is written only on success, error only on
// failure.
bool parse_object_choice(std::string_view text, const std::vector<std::string>& paths, int& index,
                         std::string& error) {
  const int count = builtin_objects + static_cast<int>(paths.size());
  int number = 0;
  const char* end = text.data() + text.size();
  // A leading digit settles that the text is a number: "3x" fails here and is not tried as a name.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    auto [at, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc() || at != end || number < 1 || number > count) {
      error = "--object: '" + shown(text) + "' is not an object: 1 to 4 are the built-in solids";
      if (paths.empty())
        error += " (cube, octahedron, bipyramid, prism), and no file is loaded";
      else
        error += ", " + std::to_string(builtin_objects + 1) +
                 (paths.size() > 1 ? " to " + std::to_string(count) + " the files loaded"
                                   : std::string(" the file loaded"));
      return false;
    }
    index = number - 1;
    return true;
  }
  const std::vector<std::string>& builtins = builtin_solid_names();
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    if (text == builtins[i]) {
      index = static_cast<int>(i);
      return true;
    }
  }
  // A file by its path as given, else by its name.
  std::vector<int> named;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (text == paths[i]) named.push_back(builtin_objects + static_cast<int>(i));
  // Bare names count only when no path matches exactly, so a full path still picks one of two
  // files that share a name.
  if (named.empty())
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (text == base_name(paths[i])) named.push_back(builtin_objects + static_cast<int>(i));
  if (named.size() == 1) {
    index = named[0];
    return true;
  }
  // The same path loaded twice ends here too; the message gives the first two matches as typed
  // numbers, hence the + 1.
  if (named.size() > 1) {
    error = "--object: '" + shown(text) + "' names " + std::to_string(named.size()) +
            " files loaded (objects " + std::to_string(named[0] + 1) + " and " +
            std::to_string(named[1] + 1) + "): give its number";
    return false;
  }
  std::string loaded;
  for (const std::string& path : paths)
    loaded += (loaded.empty() ? "" : ", ") + base_name(path);
  error = "--object: '" + shown(text) + "' is no built-in solid (cube, octahedron, bipyramid, " +
          "prism) " +
          (paths.empty() ? std::string("and no file is loaded")
                         : "nor a file loaded (" + shown(loaded) + ")");
  return false;
}

bool parse_up_axis(std::string_view text, UpAxis& up, std::string& error) {
  if (text == "x" || text == "y" || text == "z") {
    up = text == "x" ? UpAxis::x : text == "y" ? UpAxis::y : UpAxis::z;
    return true;
  }
  error = "--up: '" + shown(text) + "' is not an axis (x, y or z)";
  return false;
}

std::string start_object_note(int index) {
  // Index 0 needs no note, because saved_start_object starts from 0 when it finds none; index 4 is
  // written as "--object 5".
  return index <= 0 ? std::string() : std::string(object_note) + std::to_string(index + 1);
}

// False means the script lacks the saved header; true with index 0 means it has no usable object
// note.
bool saved_start_object(std::string_view script, int& index) {
  index = 0;
  if (script.substr(0, saved_header.size()) != saved_header) return false;
  // The notes stand right after the first line, each "# NOTE".
  std::size_t at = script.find('\n');
  // at is the newline before the line being looked at, so at + 3 skips it and the "# ". The first
  // line without that prefix ends the notes.
  while (at != std::string_view::npos && script.substr(at + 1, 2) == "# ") {
    const std::size_t from = at + 3;
    at = script.find('\n', from);
    std::string_view note = script.substr(from, at == std::string_view::npos ? at : at - from);
    // With CRLF line ends the '\r' would otherwise stay behind the number and fail the whole-note
    // check below.
    if (!note.empty() && note.back() == '\r') note.remove_suffix(1);
    if (note.substr(0, object_note.size()) != object_note) continue;
    note.remove_prefix(object_note.size());
    int number = 0;
    auto [end, ec] = std::from_chars(note.data(), note.data() + note.size(), number);
    // A malformed or zero number leaves index as it was; of several good notes the last one wins.
    if (ec == std::errc() && end == note.data() + note.size() && number >= 1) index = number - 1;
  }
  return true;
}

// A negative chosen or saved means none was given. A saved 0 still goes before the files, the
// first of which has index builtin_objects.
int choose_start_object(int chosen, int saved, bool files_as_arguments) {
  if (chosen >= 0) return chosen;
  if (saved >= 0) return saved;
  return files_as_arguments ? builtin_objects : 0;
}

std::string object_title(const std::vector<std::string>& names, int index) {
  if (names.empty() || index < 0 || static_cast<std::size_t>(index) >= names.size())
    return "solids";
  // The escaped bytes are an em dash in UTF-8.
  return "solids \xE2\x80\x94 " + names[static_cast<std::size_t>(index)];
}

LoadProgress::LoadProgress(std::string name, std::FILE* out, bool terminal, Title title,
                           Clock clock)
    : name_(std::move(name)),
      out_(out),
      terminal_(terminal),
      title_(std::move(title)),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)) {
  // Every delay in operator() is measured from this moment, through the same clock.
  start_ = clock_();
}

// Nothing is shown in the first second, so a quick load stays silent. After that the title, a
// terminal and a plain stream each keep their own pace.
void LoadProgress::operator()(double done) {
  const double now = clock_() - start_;
  if (!(now >= 1.0)) return;
  // The negated test also sends NaN to 0, which must not reach the cast to int. Rounding down
  // keeps 100% for a finished load: 0.999 gives 99.
  const int percent = !(done >= 0) ? 0
                      : done >= 1  ? 100
                                   : static_cast<int>(std::floor(done * 100.0));
  const std::string text = "loading " + name_ + ": " + std::to_string(percent) + "%";
  // At most four titles a second; a negative last_title_ lets the first through at once.
  if (title_ && (last_title_ < 0 || now - last_title_ >= 0.25)) {
    last_title_ = now;
    title_(text);
  }
  if (!out_) return;
  if (terminal_) {
    // A redraw needs both a new percentage and a tenth of a second since the last.
    if (percent == shown_ || (last_line_ >= 0 && now - last_line_ < 0.1)) return;
    shown_ = percent;
    last_line_ = now;
    // '\r' goes back to the line's start and the escape clears to its end, so the new text
    // replaces the old in place.
    std::fprintf(out_, "\rsolids: %s\x1b[K", text.c_str());
    std::fflush(out_);
    return;
  }
  // Elsewhere each report is a line that stays, so the first waits for three seconds and the
  // others keep three seconds apart.
  if (last_line_ >= 0 && now - last_line_ < 3.0) return;
  if (last_line_ < 0 && now < 3.0) return;
  last_line_ = now;
  std::fprintf(out_, "solids: %s\n", text.c_str());
  std::fflush(out_);
}

// Clears the terminal's line only if one was drawn; resetting shown_ makes a second call do
// nothing.
void LoadProgress::finish() {
  if (out_ && terminal_ && shown_ >= 0) {
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
  }
  shown_ = -1;
}
