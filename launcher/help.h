// --help as a person reads it: the options in named groups, each with its
// text wrapped beside it, and paragraphs below; every line within 80
// columns. Knows nothing of the option parser: main hands it the groups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t help_width = 80;

struct HelpEntry {
  std::string left;  // "--shot F:FILE.png"
  std::string text;  // one paragraph, wrapped to fit
};

struct HelpGroup {
  std::string title;  // "Outputs ('-': standard output):"
  std::vector<HelpEntry> entries;
};

// text broken at spaces into lines of at most width columns, the first
// starting after `first` columns already used and every later one indented
// by `indent` spaces (included in the lines returned). A word longer than a
// line stands alone on its line. No line but the first starts with '-', so
// that a wrapped "--frames" is never taken for an option of its own.
std::vector<std::string> wrap_words(std::string_view text, std::size_t first, std::size_t indent,
                                    std::size_t width = help_width);

// The whole help: the usage line, the description, each group (its title,
// then "  LEFT  TEXT", the text in one column; a left side too wide for it
// stands on a line of its own), and the closing paragraphs, which are
// wrapped unless a line of theirs starts with two spaces (kept as written).
std::string format_help(const std::string& usage, const std::string& description,
                        const std::vector<HelpGroup>& groups,
                        const std::vector<std::string>& paragraphs);
