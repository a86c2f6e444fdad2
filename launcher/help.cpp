// --help's layout; see help.h.
#include "launcher/help.h"

namespace {

// Lays out the help text in two layers. wrap_words splits a text into words and fits them into
// lines, and format_help calls it for the usage line, the description, titles, option texts and
// paragraphs, joining the results with newlines. An option's left side is padded to a fixed column
// and set before the first wrapped line, which is why wrap_words can be told that columns are
// already used.
constexpr std::size_t left_indent = 2;
constexpr std::size_t text_column = 24;  // where the options' texts start

// Returns views into text, so text must outlive them. Runs of spaces count as one break. No other
// character separates words, which is why format_help turns newlines into spaces before it wraps a
// paragraph.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ')
      ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<std::string> wrap_words(std::string_view text, std::size_t first, std::size_t indent,
                                    std::size_t width) {
  std::vector<std::string_view> words = words_of(text);
  // Each line as the range of words it holds.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t begin = 0;
  while (begin < words.size()) {
    // The first line starts with the columns the caller has filled, later ones with their own
    // indent. Both count towards width.
    std::size_t used = lines.empty() ? first : indent;
    std::size_t end = begin;
    std::size_t length = used;
    while (end < words.size()) {
      std::size_t add = (end > begin ? 1 : 0) + words[end].size();
      // The first word of a line is taken whatever its length, so a word wider than the line
      // cannot stall the loop. With width 10, words of 4, 4 and 2 letters use 4, then 9; the third
      // would make 12 and starts the next line.
      if (end > begin && length + add > width) break;
      length += add;
      ++end;
    }
    // The next line would start with '-': that word takes the one before it along.
    while (end < words.size() && end - begin > 1 && words[end][0] == '-')
      --end;
    // Moving a word down stops at one word, so each range holds something and begin advances.
    lines.push_back({begin, end});
    begin = end;
  }
  std::vector<std::string> out;
  for (const auto& [from, to] : lines) {
    // The first line gets no leading spaces: the caller puts its own text there.
    std::string line(out.empty() ? 0 : indent, ' ');
    for (std::size_t w = from; w < to; ++w) {
      if (w > from) line += ' ';
      line += words[w];
    }
    out.push_back(line);
  }
  return out;
}

std::string format_help(const std::string& usage, const std::string& description,
                        const std::vector<HelpGroup>& groups,
                        const std::vector<std::string>& paragraphs) {
  std::string out;
  auto add_lines = [&out](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      out += line + '\n';
  };
  add_lines(wrap_words(usage, 0, 2));
  add_lines(wrap_words(description, 0, 0));
  for (const HelpGroup& group : groups) {
    out += '\n';
    add_lines(wrap_words(group.title, 0, 2));
    for (const HelpEntry& entry : group.entries) {
      std::string left = std::string(left_indent, ' ') + entry.left;
      // Two spaces must separate the columns. With the indent of 2, an entry's left side of up to
      // 20 characters shares the line with its text; one of 21 gets its own line, and the text
      // then starts after 24 blanks.
      if (left.size() + 2 > text_column) {
        out += left + '\n';
        left.clear();
      }
      left.resize(text_column, ' ');
      std::vector<std::string> lines = wrap_words(entry.text, text_column, text_column);
      // An empty text wraps to no lines at all; one empty line is added so that the left side is
      // still printed.
      if (lines.empty()) lines.emplace_back();
      lines[0] = left + lines[0];
      add_lines(lines);
    }
  }
  for (const std::string& paragraph : paragraphs) {
    out += '\n';
    std::size_t start = 0;
    // Lines of a paragraph that start with two spaces are kept as they are.
    while (start < paragraph.size()) {
      std::size_t end = paragraph.find('\n', start);
      if (end == std::string::npos) end = paragraph.size();
      std::string_view line(paragraph.data() + start, end - start);
      if (line.substr(0, 2) == "  ") {
        out += std::string(line) + '\n';
        start = end + 1;
        continue;
      }
      // Up to the next kept line: one run of text to wrap.
      std::size_t run_end = end;
      // At a line's end, looks whether the next line starts with two spaces. If the newline is the
      // last character, the comparison starts exactly at the end of the string, which std::string
      // allows, and the run then closes there.
      while (run_end < paragraph.size() && paragraph.compare(run_end + 1, 2, "  ") != 0) {
        std::size_t next = paragraph.find('\n', run_end + 1);
        run_end = next == std::string::npos ? paragraph.size() : next;
      }
      std::string run(paragraph.substr(start, run_end - start));
      for (char& c : run)
        if (c == '\n') c = ' ';
      add_lines(wrap_words(run, 0, 0));
      start = run_end + 1;
    }
  }
  return out;
}
