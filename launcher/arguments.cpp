// The command line checked in the program's own words; see arguments.h.
#include "launcher/arguments.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "launcher/options.h"
#include "launcher/solid_file.h"

namespace {

// 'text' as shown (built by appending: g++ 12 warns falsely of an overlap
// in "'" + a temporary).
std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += shown(text);
  out += '\'';
  return out;
}

// Joins the option's two texts: a noun "a frame rate" with allowed "0 to 1000" gives "a frame rate
// (0 to 1000)".
std::string whole_number_wants(const WholeNumberOption& option) {
  return std::string(option.noun) + " (" + option.allowed + ")";
}

// "a, b or c".
std::string one_of(const std::vector<std::string>& choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The last choice is joined with "or", the earlier ones with commas; a single choice gets no
    // separator, and no choices give an empty string.
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i];
  }
  return out;
}

// A word the parser would take for an option: "--x", "-h"; not "-", nor a
// negative number, which is a value (told then as not allowed).
bool option_like(std::string_view word) {
  if (word.size() < 2 || word[0] != '-') return false;
  // A bare "--" counts too, so it is never taken as an option's value and check_arguments gets to
  // see it.
  if (word[1] == '-') return true;
  return (word[1] >= 'a' && word[1] <= 'z') || (word[1] >= 'A' && word[1] <= 'Z');
}

// Matches a whole name exactly. The pointer goes into forms, so the same option found under two of
// its names gives the same address, which check_arguments relies on to notice a repeat.
const OptionForm* find_form(const std::vector<OptionForm>& forms, std::string_view name) {
  for (const OptionForm& form : forms) {
    for (const std::string& n : form.names)
      if (n == name) return &form;
  }
  return nullptr;
}

// "--screenshoot is not an option; did you mean --screenshot?": the nearest
// long names within a few edits (a quarter of the name at most), or that the
// word begins.
std::string unknown_option(const std::vector<OptionForm>& forms, std::string_view name) {
  int best = 1 << 30;
  std::vector<std::string> nearest;
  for (const OptionForm& form : forms) {
    for (const std::string& candidate : form.names) {
      // A name as short as "-h" is within two edits of far too many words to be a useful
      // suggestion.
      if (candidate.size() < 3) continue;
      int d = edit_distance(name, candidate);
      // The limit grows with the name: "--fps" (5 characters) allows one edit, and two edits need
      // at least 8 characters.
      const bool close = d <= 2 && d * 4 <= static_cast<int>(candidate.size());
      // Catches a name left unfinished, whatever its distance: "--screen" is four edits from
      // "--screenshot" but begins it. Four characters are required so that "--s" does not match
      // half the options.
      const bool begins = name.size() >= 4 && candidate.compare(0, name.size(), name) == 0;
      if (!close && !begins) continue;
      // A nearer name drops those collected so far and an equal one joins them. "--sol" begins
      // both "--solid" (2 edits) and "--solid-fit" (6), and only the first is suggested.
      if (d < best) {
        best = d;
        nearest.clear();
      }
      if (d == best) nearest.push_back(candidate);
    }
  }
  const std::string start = quoted(name) + " is not an option";
  if (nearest.empty()) return start + " (solids --help lists them)";
  return start + "; did you mean " + one_of(nearest) + "?";
}

}  // namespace

// The whole-number options return no choices: their range appears in the words, but
// check_arguments does not test it.
OptionWants option_wants(std::string_view name, std::string_view type_name) {
  if (name == "--frames") return {whole_number_wants(frames_option), {}};
  if (name == "--scale") return {whole_number_wants(scale_option), {}};
  if (name == "--fps") return {whole_number_wants(fps_option), {}};
  if (name == "--upscale") return {whole_number_wants(upscale_option), {}};
  struct Row {
    const char* name;
    const char* wants;
    std::vector<std::string> choices;
  };
  // A row with choices leaves its wants empty, as the words are then built from the choices by
  // one_of, and the two cannot disagree.
  static const Row rows[] = {
      {"--terminal-graphics", "", {"auto", "kitty", "sixel", "blocks"}},
      {"--aspect", "", {"4:3", "square"}},
      {"--solid-fit", "", {"box", "none"}},
      {"--hidden", "", {"auto", "back-face", "depth"}},
      {"--capture-format", "", {"gif", "png"}},
      {"--keys",
       "a key script ('F:KEY ...', or @FILE to read it from FILE, @- from standard input)",
       {}},
      {"--solid", "a solid's file to load", {}},
      {"--up", "", {"x", "y", "z"}},
      {"--object",
       "an object to start on (1 to 4 the built-in solids or their names, 5 on the files "
       "loaded, or a loaded file's name)",
       {}},
      {"--save-keys", "a file to write the keys to ('-': standard output)", {}},
      {"--trace", "a file to write the trace to ('-': standard output)", {}},
      {"--shot", "F:FILE.png, a frame and the file to save the page in after it", {}},
      {"--screenshot", "FILE.png, the file to save the last page in ('-': standard output)", {}},
      {"--record",
       "FILE.gif or FILE.png, the file to record the run in ('-': standard output)",
       {}},
      {"--capture-dir", "a folder for Ctrl+F5's and Ctrl+F7's files (or xdg-pictures)", {}},
      {"--link-keys", "two words, FILE BASE: a key script's file and the page's address", {}},
      {"--keys-from-link", "two words, URL FILE: an address with ?keys= and the file to write", {}},
  };
  if (name == "--print-solid") {
    const std::vector<std::string>& solids = builtin_solid_names();
    return {one_of(solids), solids};
  }
  for (const Row& row : rows) {
    if (name != row.name) continue;
    if (!row.choices.empty()) return {one_of(row.choices), row.choices};
    return {row.wants, {}};
  }
  return {"a value: " + std::string(type_name), {}};
}

// Fills the table row by row, keeping three rows because a swap looks two rows back. "--fsp" to
// "--fps" thus costs 1, where two changes would cost 2.
int edit_distance(std::string_view a, std::string_view b) {
  // Rows i-2, i-1 and i of the table of distances between prefixes.
  std::vector<int> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      // In order: drop a's character, put in b's, or go on from both prefixes with a change where
      // the characters differ.
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // The order of the swaps matters: the row before moves to `before`, then the new row to
    // `last`. `row` is left with the oldest values, which the next round overwrites.
    before.swap(last);
    last.swap(row);
  }
  // The last swap put the finished row here. With an empty a the loop never ran, and the answer is
  // b's length.
  return last[b.size()];
}

// Goes through args once, left to right, and returns at the first fault. canonical is cleared at
// the start but not on failure, so after false it may hold the arguments that passed before the
// fault.
bool check_arguments(const std::vector<OptionForm>& forms, bool takes_words,
                     const std::vector<std::string>& args, std::vector<std::string>& canonical,
                     std::string& error) {
  canonical.clear();
  std::vector<std::pair<const OptionForm*, std::string>> given;  // the one-value options so far
  const OptionForm* last_option = nullptr;  // the option whose values came just before
  bool words_only = false;                  // after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (words_only || !option_like(arg)) {
      // Where words are files to load, a word right after an option's
      // values that names no file is told as the near miss it likely is.
      const bool after_values = last_option && last_option->values > 0;
      // In "--fps 5 6" the 6 is refused unless a file of that name exists. A word in any other
      // place is passed on without looking for the file.
      if (!takes_words || (after_values && access(arg.c_str(), F_OK) != 0)) {
        error = quoted(arg) +
                (takes_words ? " is no file to load, nor an option" : " is not an option");
        if (last_option && last_option->values > 0) {
          const std::string& name = last_option->names.back();
          error += ": " + name + " takes " +
                   (last_option->values == 1 ? "one value" : "two values") +
                   (last_option->repeatable ? " (give " + name + " again for another)" : "");
        } else {
          error += " (options begin with --, and solids takes no other words)";
        }
        return false;
      }
      canonical.push_back(arg);
      // Forgetting the option limits the file test to the one word directly after its values.
      last_option = nullptr;
      continue;
    }
    if (arg == "--") {
      words_only = true;
      canonical.push_back(arg);
      last_option = nullptr;
      continue;
    }
    // Only the first '=' divides: "--solid=a=b.obj" has the value "a=b.obj". Without one, substr
    // takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionForm* form = find_form(forms, name);
    if (!form) {
      error = unknown_option(forms, name);
      return false;
    }
    last_option = form;
    if (form->values == 0) {
      if (equals != std::string::npos) {
        error = name + " takes no value (" + quoted(arg) + ")";
        return false;
      }
      canonical.push_back(name);
      continue;
    }
    // Its values: after '=', then the words that follow.
    std::vector<std::string> values;
    // A value after '=' is taken even if it looks like an option, and "--fps=" gives an empty
    // value, refused below.
    if (equals != std::string::npos) values.push_back(arg.substr(equals + 1));
    while (static_cast<int>(values.size()) < form->values && i + 1 < args.size() &&
           !option_like(args[i + 1]))
      values.push_back(args[++i]);
    const bool short_of_values = static_cast<int>(values.size()) < form->values;
    const auto empty = std::find(values.begin(), values.end(), std::string());
    if (short_of_values || empty != values.end()) {
      // An empty word is reported first. Otherwise the values ran short, either at the end of args
      // or at an option-like word, which the message then quotes, as in "--fps --scale".
      error = name + " wants " + form->wants;
      if (empty != values.end())
        error += ", not an empty word";
      else if (i + 1 < args.size())
        error += ", not " + quoted(args[i + 1]);
      return false;
    }
    // Flags have left the loop by now, so a flag given twice passes.
    if (!form->repeatable) {
      for (const auto& [earlier, value] : given) {
        if (earlier != form) continue;
        error = name + " is given twice (" + quoted(value) + " and " + quoted(values[0]) +
                "): give it once";
        return false;
      }
      given.emplace_back(form, values[0]);
    }
    // Only the first value is compared, and exactly, so case matters.
    if (!form->choices.empty() &&
        std::find(form->choices.begin(), form->choices.end(), values[0]) == form->choices.end()) {
      error = name + " wants " + form->wants + ", not " + quoted(values[0]);
      return false;
    }
    if (form->values == 1) {
      // "--fps 5" and "--fps=5" both leave as "--fps=5"; an option with two values leaves as three
      // separate words.
      canonical.push_back(name + "=" + values[0]);
    } else {
      canonical.push_back(name);
      canonical.insert(canonical.end(), values.begin(), values.end());
    }
  }
  return true;
}
