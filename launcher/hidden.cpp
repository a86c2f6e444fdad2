// The --hidden names and their note in saved key scripts; see hidden.h.
#include "launcher/hidden.h"

#include "launcher/key_script.h"

namespace {
// Converts a hiding method to its name and back, and keeps it in a saved script as a comment line
// that with_hidden_note writes and saved_hidden finds. Both directions take their spelling from
// hidden_name.
constexpr std::string_view note_start = "# --hidden ";
}  // namespace

const char* hidden_name(HiddenMethod method) {
  switch (method) {
    case HiddenMethod::back_face:
      return "back-face";
    case HiddenMethod::depth:
      return "depth";
    case HiddenMethod::automatic:
      break;
  }
  return "auto";
}

// On false, method keeps the value it had.
bool parse_hidden(std::string_view text, HiddenMethod& method) {
  for (HiddenMethod m : {HiddenMethod::automatic, HiddenMethod::back_face, HiddenMethod::depth}) {
    if (text == hidden_name(m)) {
      method = m;
      return true;
    }
  }
  return false;
}

std::string hidden_key_note(HiddenMethod method) {
  // Drops the "# ", leaving "--hidden depth".
  return std::string(note_start.substr(2)) + hidden_name(method);
}

bool saved_hidden(std::string_view script, HiddenMethod& method) {
  const std::string_view header = key_script_file_header;
  if (script.substr(0, 3) == "\xEF\xBB\xBF") script.remove_prefix(3);  // a UTF-8 mark
  if (script.substr(0, header.size()) != header) return false;
  std::size_t at = script.find('\n');
  while (at != std::string_view::npos) {
    std::string_view line = script.substr(at + 1);
    const std::size_t end = line.find('\n');
    // The line starts at at + 1, so its own newline is at at + 1 + end; npos ends the loop after
    // the last line.
    at = end == std::string_view::npos ? end : at + 1 + end;
    line = line.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 2) != "# ") break;  // the notes come right after the first line
    if (line.substr(0, note_start.size()) == note_start)
      return parse_hidden(line.substr(note_start.size()), method);
  }
  return false;
}

std::string with_hidden_note(std::string script, HiddenMethod method) {
  const std::size_t end = script.find('\n');
  // The newline comes first because the note goes in before the first line's newline, which then
  // ends the note.
  const std::string note = "\n# " + hidden_key_note(method);
  if (end == std::string::npos) return script + note;
  script.insert(end, note);
  return script;
}
