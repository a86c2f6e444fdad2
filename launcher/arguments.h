// The command line read before the option parser sees it, so that every
// mistake in it is told in the program's own words: an option that does not
// exist (with the nearest one when a name is close), a value missing or given
// to a flag, an option given twice that takes one value, a value that is not
// one of the choices, a word where no word is taken. What passes is handed on
// in one form the parser cannot read otherwise: each option's value after an
// '=' ("--fps=5"), so that a value that begins with '-' stays a value.
// Each failure is one line (without the "solids: " that main puts in front).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One option as the command line may give it.
struct OptionForm {
  std::vector<std::string> names;    // "--fps"; "-h", "--help"
  int values = 0;                    // 0: a flag; 1; 2: the two words after it
  bool repeatable = false;           // may be given more than once
  std::string wants;                 // "a frame rate (0 to 1000; 0: unpaced)"
  std::vector<std::string> choices;  // the only values allowed, when there are such
};

// What an option wants, in words, and its choices: the launcher's table, by
// the option's long name; an option missing from it wants its type_name
// ("a value: DIR").
struct OptionWants {
  std::string wants;
  std::vector<std::string> choices;
};
OptionWants option_wants(std::string_view name, std::string_view type_name);

// Checks args (without the program's name) against forms. takes_words: a
// word that is no option's value is the parser's (plain arguments: files to
// load), but for one right after an option's values that names no file,
// refused as the value too many it likely is; else every such word is
// refused. False with error for the first fault, in the order given;
// else canonical holds the arguments for the parser.
bool check_arguments(const std::vector<OptionForm>& forms, bool takes_words,
                     const std::vector<std::string>& args, std::vector<std::string>& canonical,
                     std::string& error);

// The edits (a character put in, taken out, changed, or two side by side
// swapped) that turn a into b.
int edit_distance(std::string_view a, std::string_view b);
