// What an installation carries besides the binary, and the documents, held to
// the program: the manual page, the bash completion and docs/manual.md name
// every option --help lists and no other; the README's and docs/' links lead
// somewhere; --version, CHANGELOG.md, the AppStream metadata, the Debian
// changelog made from CHANGELOG.md and the package all carry the CMake
// project's version; the desktop entry, metadata and icons use one id; the
// committed icons are what tools/icons.sh makes from the program now; the
// documents' counts of the trace comparisons are the tool's, and the map of
// the code names every file of the folders it lists; the sections `make
// bench` writes into docs/benchmarks.md are whole and dated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

const std::string source_dir = SOLIDS_SOURCE_DIR;
const std::string build_dir = SOLIDS_BUILD_DIR;
const std::string app_id = SOLIDS_APP_ID;

std::string source_file(const std::string& name) {
  std::string text = read_file(source_dir + "/" + name);
  if (text.empty()) ADD_FAILURE() << "cannot read " << name;
  return text;
}

// Parts appended one after another: GCC 12 warns falsely of overlapping
// copies in a Release build where a literal is concatenated with a string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts)
    out += part;
  return out;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> split(const std::string& text, char separator = ' ') {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The text between the first `before` at or after `from` and the next `after`
// ("" when either is missing); from moves past it.
std::string between(const std::string& text, const std::string& before, const std::string& after,
                    std::size_t& from) {
  std::size_t start = text.find(before, from);
  if (start == std::string::npos) return from = std::string::npos, "";
  start += before.size();
  std::size_t end = text.find(after, start);
  if (end == std::string::npos) return from = std::string::npos, "";
  from = end + after.size();
  return text.substr(start, end - start);
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : " ") + name;
  return out;
}

// The options --help lists: the left column of each option line (up to two
// spaces), its first word split at commas ("-h,--help"); those followed by a
// value's name ("--keys SCRIPT", "--shot F:FILE.png ...") go to with_value too.
struct HelpOptions {
  std::set<std::string> all, with_value;
};

HelpOptions help_options() {
  RunResult run = run_solids({"--help"});
  EXPECT_EQ(run.status, 0);
  HelpOptions options;
  for (const std::string& text : split_lines(run.out)) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || start == 0 || text[start] != '-') continue;
    const std::vector<std::string> left = split(text.substr(start, text.find("  ", start) - start));
    for (const std::string& name : split(left[0], ',')) {
      options.all.insert(name);
      if (left.size() > 1) options.with_value.insert(name);
    }
  }
  return options;
}

// Each name in `want` that `have` lacks, one line each, saying where to add it.
void expect_covers(const std::set<std::string>& have, const std::set<std::string>& want,
                   const std::string& what) {
  for (const std::string& name : want) {
    EXPECT_TRUE(have.count(name)) << name << ": " << what;
  }
}

TEST(InstallTest, ManualPageDescribesExactlyTheOptionsOfHelp) {
  const HelpOptions help = help_options();
  ASSERT_TRUE(help.all.count("--help") && help.all.count("-h") && help.all.count("--keys"))
      << "--help's option lines were not recognised: " << joined(help.all);
  // The OPTIONS section's ".It Fl \-name ..." items; "Fl h , Fl \-help" names two.
  const std::string page = source_file("dist/solids.1");
  std::set<std::string> described;
  bool in_options = false;
  for (const std::string& text : split_lines(page)) {
    if (starts_with(text, ".Sh ")) in_options = text == ".Sh OPTIONS";
    if (!in_options || !starts_with(text, ".It Fl ")) continue;
    const std::vector<std::string> words = split(text);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] != "Fl") continue;
      // "\-save\-keys" for --save-keys, "h" for -h: the backslashes dropped.
      std::string flag = "-";
      for (char c : words[i + 1])
        if (c != '\\') flag += c;
      described.insert(flag);
    }
  }
  expect_covers(described, help.all,
                "listed by --help but not in dist/solids.1: add an '.It Fl \\-NAME' item to its "
                "OPTIONS section");
  expect_covers(help.all, described,
                "in dist/solids.1's OPTIONS but not listed by --help: remove it from the page");
}

// The manual page as man shows it (mandoc, else groff): every quote closed
// before the next opens (no "‘A...‘Z’’" of a quoting macro left open over
// the rest of its line), and a synopsis that names every option of --help,
// the conversions' forms with their two arguments.
TEST(InstallTest, ManualPageRendersItsQuotesAndASynopsisOfEveryOption) {
  const std::string path = std::string(SOLIDS_SOURCE_DIR) + "/dist/solids.1";
  Output rendered;
  if (have_tool("mandoc"))
    rendered = capture({"mandoc", "-Tutf8", path});
  else if (have_tool("groff"))
    rendered = capture({"groff", "-mdoc", "-Tutf8", path});
  else
    GTEST_SKIP() << "neither mandoc nor groff is installed (make test installs mandoc)";
  ASSERT_EQ(rendered.status, 0);
  // Bold and underline are overstruck: "X\bX", "_\bX".
  std::string text;
  for (char c : rendered.text) {
    if (c == '\b') {
      if (!text.empty()) text.pop_back();
      continue;
    }
    text += c;
  }
  std::vector<std::string> lines = split_lines(text);
  ASSERT_GT(lines.size(), 100u) << text;
  for (const auto& [open, close] :
       {std::pair<std::string, std::string>{"\u2018", "\u2019"}, {"\u201c", "\u201d"}}) {
    for (const std::string& line : lines) {
      bool inside = false;
      for (std::size_t at = 0; at < line.size(); ++at) {
        if (line.compare(at, open.size(), open) == 0) {
          EXPECT_FALSE(inside) << "a quote opened inside another: " << line;
          inside = true;
        } else if (line.compare(at, close.size(), close) == 0) {
          EXPECT_TRUE(inside) << "a quote closed that was not open: " << line;
          inside = false;
        }
      }
    }
  }
  std::string synopsis;
  bool in_synopsis = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] != ' ') in_synopsis = line == "SYNOPSIS";
    if (in_synopsis) synopsis += line + "\n";
  }
  ASSERT_NE(synopsis, "") << text;
  for (const char* form : {"solids --link-keys FILE BASE", "solids --keys-from-link URL FILE",
                           "solids --print-solid NAME"})
    EXPECT_NE(synopsis.find(form), std::string::npos) << form << " in:\n" << synopsis;
  for (const std::string& name : help_options().all) {
    const std::string bare = name.substr(name.find_first_not_of('-'));
    bool found = false;
    for (std::size_t at = synopsis.find(bare); at != std::string::npos && !found;
         at = synopsis.find(bare, at + 1)) {
      const std::size_t end = at + bare.size();
      found = at > 0 && synopsis[at - 1] == '-' &&
              (end == synopsis.size() ||
               !(std::isalnum(static_cast<unsigned char>(synopsis[end])) || synopsis[end] == '-'));
    }
    EXPECT_TRUE(found) << name << " is not in the manual page's synopsis:\n" << synopsis;
  }
}

// The option table of docs/manual.md, the users' manual: its rows in the
// "## Options" section, each option a `-name ...` code span in the first cell.
TEST(InstallTest, ManualDocumentDescribesExactlyTheOptionsOfHelp) {
  const HelpOptions help = help_options();
  std::set<std::string> described;
  bool in_options = false;
  for (const std::string& text : split_lines(source_file("docs/manual.md"))) {
    if (starts_with(text, "## ")) in_options = text == "## Options";
    if (!in_options || !starts_with(text, "| `")) continue;
    // The first cell ends at the first " | "; "\|" inside it is a value's bar.
    const std::string cell = text.substr(2, text.find(" | ", 2) - 2);
    for (std::size_t at = 0;;) {
      const std::string code = between(cell, "`", "`", at);
      if (at == std::string::npos) break;
      const std::vector<std::string> words = split(code);
      if (!words.empty() && starts_with(words[0], "-")) described.insert(words[0]);
    }
  }
  expect_covers(described, help.all,
                "listed by --help but not in the option table of docs/manual.md: add a row");
  expect_covers(help.all, described,
                "in the option table of docs/manual.md but not listed by --help: remove it");
}

// A heading's anchor as the Markdown renderers of code hosts make it: lower
// case, spaces as '-', punctuation dropped (letters beyond ASCII kept), and
// "-1", "-2" ... after a heading met before.
std::set<std::string> heading_anchors(const std::string& markdown) {
  std::set<std::string> anchors;
  std::map<std::string, int> seen;
  bool fenced = false;
  for (const std::string& text : split_lines(markdown)) {
    if (starts_with(text, "```")) fenced = !fenced;
    if (fenced || !starts_with(text, "#")) continue;
    const std::size_t start = text.find_first_not_of('#');
    if (start == std::string::npos || text[start] != ' ') continue;
    std::string anchor;
    for (char c : text.substr(start + 1)) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == ' ')
        anchor += '-';
      else if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_')
        anchor += static_cast<char>(std::tolower(u));
    }
    const int n = seen[anchor]++;
    anchors.insert(n == 0 ? anchor : cat({anchor, "-", std::to_string(n)}));
  }
  return anchors;
}

// Every relative link and picture of the README and docs/ ("[text](target)",
// outside code blocks) names a file that exists, and a heading of it that
// exists when it names one: moving a section breaks no reader's way in.
TEST(InstallTest, EveryRelativeLinkOfTheDocumentsNamesAFileAndHeadingThatExist) {
  namespace fs = std::filesystem;
  std::vector<fs::path> documents = {fs::path(source_dir) / "README.md",
                                     fs::path(source_dir) / "CHANGELOG.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(source_dir) / "docs"))
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  for (const fs::path& document : documents) {
    const std::string name = document.lexically_relative(source_dir).string();
    std::string prose;  // the text outside fenced code blocks
    bool fenced = false;
    for (const std::string& text : split_lines(read_file(document.string()))) {
      if (starts_with(text, "```")) fenced = !fenced;
      if (!fenced) prose += text + "\n";
    }
    std::vector<std::string> targets;
    for (std::size_t at = 0;;) {
      const std::string target = between(prose, "](", ")", at);
      if (at == std::string::npos) break;
      if (target.find("://") == std::string::npos && !starts_with(target, "mailto:"))
        targets.push_back(target);
    }
    if (name == "README.md") {
      EXPECT_FALSE(targets.empty()) << "no links found in README.md";
    }
    for (const std::string& target : targets) {
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path path = file.empty() ? document : document.parent_path() / file;
      if (!fs::exists(path)) {
        ADD_FAILURE() << name << ": the link (" << target << ") names no file";
        continue;
      }
      if (hash == std::string::npos) continue;
      EXPECT_EQ(path.extension(), ".md") << name << ": (" << target << ") is not a document";
      EXPECT_TRUE(heading_anchors(read_file(path.string())).count(target.substr(hash + 1)))
          << name << ": the link (" << target << ") names no heading of " << file;
    }
  }
}

// The rooms list their sources by hand, so a file left out of a list would
// be compiled by nothing, and its tests would fail to link or, where a
// library's definition stands in (pc/runtime_heap.cpp), pass for the wrong
// reason. Every source of the four rooms is in this build's compile
// commands, but for the web page's entry points, its solid reader and its
// pictures' recorder, which only its build has.
TEST(InstallTest, EverySourceOfTheRoomsIsCompiled) {
  const std::string commands = read_file(build_dir + "/compile_commands.json");
  ASSERT_FALSE(commands.empty()) << "no compile_commands.json in " << build_dir;
  std::set<std::string> compiled;
  const std::string key = "\"file\": \"";
  for (size_t at = commands.find(key); at != std::string::npos; at = commands.find(key, at)) {
    at += key.size();
    const size_t end = commands.find('"', at);
    compiled.insert(std::filesystem::weakly_canonical(commands.substr(at, end - at)).string());
  }
  const std::set<std::string> only_in_the_page = {
      "launcher/web/entry.cpp", "launcher/web/reader.cpp", "launcher/web/recorder.cpp"};
  int sources = 0;
  for (const char* room : {"pc", "program", "host", "launcher"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(source_dir + "/" + room)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string name = std::filesystem::relative(entry.path(), source_dir).generic_string();
      if (name.find("node_modules") != std::string::npos || only_in_the_page.count(name)) continue;
      ++sources;
      EXPECT_TRUE(compiled.count(std::filesystem::weakly_canonical(entry.path()).string()))
          << name << " is in no target's sources (its room's CMakeLists.txt lists them)";
    }
  }
  EXPECT_GT(sources, 40) << "the rooms' sources were not found under " << source_dir;
}

// A document's paragraphs: the runs of lines between blank lines.
std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out(1);
  for (const std::string& line : split_lines(text)) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (!out.back().empty()) out.emplace_back();
      continue;
    }
    out.back() += line + "\n";
  }
  return out;
}

// The figures the documents give of the trace comparisons, held to what
// tools/compare-traces.sh compares now (its --count): "288 runs", "40 seeded
// random", "10 more with the example solids", "200 aimed", "the suite's 34
// scripts" wherever they are written.
TEST(InstallTest, DocumentsGiveTheTraceComparisonsAsTheToolMakesThem) {
  Output count = capture({"bash", source_dir + "/tools/compare-traces.sh", "--count"}, {}, true);
  ASSERT_EQ(count.status, 0) << count.text;
  std::map<std::string, std::string> made;  // "runs" -> "288"
  const std::vector<std::string> words = split(split_lines(count.text).at(0));
  for (size_t i = 0; i + 1 < words.size(); i += 2)
    made[words[i]] = words[i + 1];
  ASSERT_TRUE(made.count("runs") && made.count("random") && made.count("aimed") &&
              made.count("suite"))
      << count.text;
  struct Figure {
    std::regex pattern;  // the figure is its first group
    const char* kind;    // as --count names it
  };
  const Figure figures[] = {
      {std::regex(R"(([0-9][0-9,]*)\s+runs\b)"), "runs"},
      {std::regex(R"(([0-9]+)\s+seeded\s+random)"), "random"},
      {std::regex(R"(([0-9]+)\s+(?:seeded\s+scripts\s+)?aimed)"), "aimed"},
      {std::regex(R"(suite's\s+([0-9]+)\s+scripts)"), "suite"},
      {std::regex(R"(([0-9]+)\s+more\s+with\s+(?:the|every)\s+example)"), "random_solids"},
  };
  std::vector<std::string> documents = {"README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/docs"))
    if (entry.path().extension() == ".md")
      documents.push_back("docs/" + entry.path().filename().string());
  int runs_stated = 0;
  for (const std::string& document : documents) {
    // Only the paragraphs that speak of the tool: "16 seeded random scripts"
    // elsewhere are the soaks'.
    std::string text;
    for (const std::string& paragraph : paragraphs(source_file(document)))
      if (paragraph.find("compare-traces") != std::string::npos) text += paragraph + "\n\n";
    for (const Figure& figure : figures) {
      for (std::sregex_iterator at(text.begin(), text.end(), figure.pattern), end; at != end;
           ++at) {
        std::string figure_text = (*at)[1];
        figure_text.erase(std::remove(figure_text.begin(), figure_text.end(), ','),
                          figure_text.end());
        runs_stated += std::string(figure.kind) == "runs";
        EXPECT_EQ(figure_text, made[figure.kind])
            << document << " says \"" << at->str() << "\": tools/compare-traces.sh --count says "
            << count.text;
      }
    }
  }
  EXPECT_GE(runs_stated, 1) << "no document says how many runs the traces are compared over";
}

// The map of the code (docs/development.md, "Inside the rooms") names every
// source of each folder it gives a line of its own: a file added to a folder
// is added to its line. A name counts as `stem`, `stem.h`, `stem.cpp` or the
// path from the top.
TEST(InstallTest, TheMapOfTheCodeNamesEveryFileOfTheFoldersItLists) {
  const std::string map = source_file("docs/development.md");
  const std::regex folder_line(R"(^- `([a-z_/]+/)`: (.*)$)");
  const std::regex quoted("`([^`]+)`");
  int folders = 0;
  for (const std::string& line : split_lines(map)) {
    std::smatch match;
    if (!std::regex_match(line, match, folder_line)) continue;
    const std::string folder = match[1];
    std::set<std::string> named;
    for (std::sregex_iterator at(line.begin(), line.end(), quoted), end; at != end; ++at) {
      for (std::string name : split((*at)[1], ',')) {
        name.erase(0, name.find_first_not_of(' '));
        if (starts_with(name, folder)) name.erase(0, folder.size());
        const std::size_t dot = name.rfind('.');
        named.insert(name);
        if (dot != std::string::npos) named.insert(name.substr(0, dot));
      }
    }
    ASSERT_TRUE(std::filesystem::is_directory(source_dir + "/" + folder))
        << "docs/development.md maps " << folder << ", which is no folder";
    ++folders;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/" + folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(named.count(file) || named.count(entry.path().stem().string()))
          << folder << file << " is not named on docs/development.md's line for " << folder;
    }
  }
  EXPECT_GE(folders, 10) << "docs/development.md's map of the code was not found";
}

// docs/fuzzing.md's table has a row for each target fuzz/CMakeLists.txt
// builds, and none for a target it does not.
TEST(InstallTest, TheFuzzingTableHasARowForEveryTarget) {
  const std::string list = source_file("fuzz/CMakeLists.txt");
  std::set<std::string> built, rows;
  const std::regex target(R"(^solids_fuzz_target\(([a-z_]+))");
  const std::regex row(R"(^\| `([a-z_]+)` \|)");
  for (const std::string& line : split_lines(list)) {
    std::smatch match;
    if (std::regex_search(line, match, target)) built.insert(match[1]);
  }
  for (const std::string& line : split_lines(source_file("docs/fuzzing.md"))) {
    std::smatch match;
    if (std::regex_search(line, match, row)) rows.insert(match[1]);
  }
  EXPECT_GE(built.size(), 5u) << "fuzz/CMakeLists.txt's targets were not found";
  EXPECT_EQ(joined(rows), joined(built)) << "docs/fuzzing.md's table against fuzz/CMakeLists.txt";
}

namespace {

// The sections `make bench` writes into a document (tools/bench-docs.py):
// each "<!-- bench:NAME begin -->" alone on its line (as the script reads
// them: a line opening a comment on "bench" is a marker), closed by its end marker
// before the next begins, NAME once, its first line the day, commit and
// machine of the run, then a blank line and a table or block whose rows all
// have the header's columns. Returns the faults, "LINE: what", and adds each
// section's name to `names`.
std::vector<std::string> bench_section_faults(const std::string& text,
                                              std::set<std::string>& names) {
  const std::regex marker(R"(^<!-- bench:([a-z-]+) (begin|end) -->$)");
  const std::regex stamp(
      R"(^_Measured by `make bench` on ([1-9]|[12][0-9]|3[01]) (January|February|March|April|)"
      R"(May|June|July|August|September|October|November|December) 20[0-9]{2} at )"
      R"([0-9a-f]{7,40}: [^,]+, [0-9]+ cores.*, (one core pinned \(`taskset -c [0-9]+`\)|)"
      R"(not pinned)\._$)");
  std::vector<std::string> faults;
  std::string open;               // the section being read, "" outside
  std::vector<std::string> body;  // its lines
  const std::vector<std::string> lines = split_lines(text);
  auto fault = [&](std::size_t at, const std::string& what) {
    faults.push_back(std::to_string(at + 1) + ": " + what);
  };
  auto close = [&](std::size_t at) {
    if (body.empty() || !std::regex_match(body[0], stamp))
      fault(at, "bench:" + open + " does not open with the line of its day and machine");
    if (body.size() < 3 || !body[1].empty())
      fault(at, "bench:" + open + " has no blank line and figures after its date");
    long columns = -1;
    for (std::size_t i = 2; i < body.size(); ++i) {
      if (!starts_with(body[i], "|")) {
        columns = -1;
        continue;
      }
      const long here = std::count(body[i].begin(), body[i].end(), '|');
      if (columns < 0) columns = here;
      if (here != columns) fault(at, "bench:" + open + "'s table has a row of other columns");
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, marker)) {
      if (starts_with(lines[i], "<!--") && lines[i].find("bench") != std::string::npos)
        fault(i, "a marker not alone on its line or misspelt");
      else if (!open.empty())
        body.push_back(lines[i]);
      continue;
    }
    const std::string name = match[1];
    if (match[2] == "begin") {
      if (!open.empty()) fault(i, "bench:" + name + " begins inside bench:" + open);
      if (!names.insert(name).second) fault(i, "bench:" + name + " a second time");
      open = name;
      body.clear();
    } else if (open != name) {
      fault(i, "bench:" + name + " ends where it did not begin");
    } else {
      close(i);
      open.clear();
    }
  }
  if (!open.empty()) fault(lines.size(), "bench:" + open + " has no end");
  return faults;
}

}  // namespace

// The generated sections of the README and docs/ are whole and dated, and
// docs/benchmarks.md has one for every section tools/bench-docs.py fills: a
// hand edit that breaks a marker, drops the date or a column fails here
// rather than in the next `make bench`. The checker first meets the faults.
TEST(InstallTest, TheSectionsMakeBenchWritesAreWholeAndDated) {
  const std::string stamp =
      "_Measured by `make bench` on 2 January 2027 at 2e93faf: AMD EPYC, 15 cores at 2596 MHz, "
      "one core pinned (`taskset -c 14`)._";
  const std::string table = "| a | b |\n|--:|--:|\n| 1 | 2 |\n";
  const std::string good =
      "<!-- bench:t begin -->\n" + stamp + "\n\n" + table + "<!-- bench:t end -->\n";
  const std::pair<std::string, std::string> cases[] = {
      {good, ""},
      {"<!-- bench:t begin -->\n" + stamp + "\n\n" + table, "has no end"},
      {"<!-- bench:t begin -->\n\n" + table + "<!-- bench:t end -->\n", "day and machine"},
      {"<!-- bench:t begin -->\n_Measured by `make bench` on 2 Jan 2027 at 2e93faf: AMD EPYC, 15 "
       "cores, not pinned._\n\n" +
           table + "<!-- bench:t end -->\n",
       "day and machine"},
      {"<!-- bench:t begin -->\n" + stamp + "\n\n| a | b |\n|--:|--:|\n| 1 | 2 | 3 |\n" +
           "<!-- bench:t end -->\n",
       "other columns"},
      {"<!-- bench:t begin -->\n" + stamp + "\n<!-- bench:t end -->\n", "no blank line"},
      {good + good, "a second time"},
      {"<!-- bench:t begin -->\n" + stamp + "\n\n" + table + "<!-- bench:u end -->\n",
       "ends where it did not begin"},
      {"<!-- bench:t begin -->\n" + stamp + "\n\n" + table + "<!-- bench:t end --> x\n",
       "not alone on its line"},
      {"<!-- bench:t begin -->\n" + stamp + "\n\n" + table + "<!-- bench: t end -->\n", "misspelt"},
  };
  for (const auto& [text, fault] : cases) {
    std::set<std::string> names;
    const std::vector<std::string> faults = bench_section_faults(text, names);
    std::string all;
    for (const std::string& f : faults)
      all += f + "\n";
    if (fault.empty())
      EXPECT_TRUE(faults.empty()) << all;
    else
      EXPECT_NE(all.find(fault), std::string::npos) << "expected \"" << fault << "\" in:\n"
                                                    << all << "for:\n"
                                                    << text;
  }

  std::vector<std::string> documents{"README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/docs"))
    if (entry.path().extension() == ".md")
      documents.push_back("docs/" + entry.path().filename().string());
  std::set<std::string> everywhere, in_benchmarks;
  for (const std::string& document : documents) {
    std::set<std::string> names;
    for (const std::string& f : bench_section_faults(source_file(document), names))
      ADD_FAILURE() << document << ":" << f;
    if (document == "docs/benchmarks.md") in_benchmarks = names;
    everywhere.insert(names.begin(), names.end());
  }
  std::set<std::string> filled;
  const std::regex sections(R"(^SECTIONS = \{(.*)\}$)"), key(R"('([a-z-]+)':)");
  for (const std::string& line : split_lines(source_file("tools/bench-docs.py"))) {
    std::smatch match;
    if (!std::regex_match(line, match, sections)) continue;
    const std::string list = match[1];
    for (std::sregex_iterator at(list.begin(), list.end(), key), end; at != end; ++at)
      filled.insert((*at)[1]);
  }
  EXPECT_GE(filled.size(), 1u) << "tools/bench-docs.py's SECTIONS were not found";
  EXPECT_EQ(joined(in_benchmarks), joined(filled))
      << "docs/benchmarks.md's sections against those tools/bench-docs.py fills";
  EXPECT_EQ(joined(everywhere), joined(in_benchmarks))
      << "a generated section outside docs/benchmarks.md, which `make bench` does not rewrite";
}

TEST(InstallTest, CompletionOffersEveryOptionAndHandlesEveryValue) {
  const HelpOptions help = help_options();
  const std::string script = source_file("dist/solids.bash");
  // The words offered for "-*", and the options of the "case $prev in" labels.
  std::set<std::string> offered, handled;
  std::size_t at = script.find("$cur == -*");
  ASSERT_NE(at, std::string::npos) << "dist/solids.bash: no branch for a word starting with -";
  for (const std::string& word : split(between(script, "compgen -W '", "'", at)))
    offered.insert(split(word, '\n')[0]);
  // A label is a line of "--name" words separated by "|", ending in ")".
  for (const std::string& text : split_lines(script)) {
    const std::vector<std::string> words = split(text);
    if (words.empty() || !ends_with(words.back(), ")")) continue;
    std::set<std::string> names;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string word = words[i];
      if (i + 1 == words.size()) word.pop_back();
      if (i % 2 == 1
              ? word != "|"
              : !starts_with(word, "--") ||
                    word.find_first_not_of("-abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        break;
      if (i % 2 == 0) names.insert(word);
      if (i + 1 == words.size()) handled.insert(names.begin(), names.end());
    }
  }
  expect_covers(offered, help.all,
                "listed by --help but not offered by dist/solids.bash: add it to the compgen -W "
                "list of options");
  expect_covers(help.all, offered, "offered by dist/solids.bash but not listed by --help");
  expect_covers(handled, help.with_value,
                "takes a value, and dist/solids.bash has no 'case $prev' branch for it: add "
                "one that completes its values (or completes nothing)");
  expect_covers(help.with_value, handled,
                "has a 'case $prev' branch in dist/solids.bash but takes no value in --help");
}

// CHANGELOG.md's "## VERSION (YYYY-MM-DD HH:MM UTC)" entries, newest first.
struct Release {
  std::string version, day, time;
};

std::vector<Release> changelog_releases() {
  std::vector<Release> releases;
  bool first = true;
  for (const std::string& text : split_lines(source_file("CHANGELOG.md"))) {
    if (!starts_with(text, "## ")) continue;
    // What the next release will carry, above the newest one.
    if (std::exchange(first, false) && text == "## Unreleased") continue;
    // ## VERSION (YYYY-MM-DD HH:MM UTC)
    const std::vector<std::string> w = split(text);
    const bool good =
        w.size() == 5 && w[2].size() == 11 && w[2][0] == '(' && w[3].size() == 5 && w[4] == "UTC)";
    EXPECT_TRUE(good) << "CHANGELOG.md: '" << text
                      << "' is not '## VERSION (YYYY-MM-DD HH:MM UTC)'";
    if (good) releases.push_back({w[1], w[2].substr(1), w[3]});
  }
  return releases;
}

// "Tue, 22 Dec 2026 09:30:00 +0000", as a Debian changelog dates an entry.
std::string debian_date(const Release& release) {
  using namespace std::chrono;
  const int y = std::stoi(release.day.substr(0, 4));
  const unsigned m = std::stoul(release.day.substr(5, 2)), d = std::stoul(release.day.substr(8));
  const year_month_day date{year{y}, month{m}, day{d}};
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return cat({days[weekday(sys_days(date)).c_encoding()], ", ", release.day.substr(8), " ",
              months[m - 1], " ", release.day.substr(0, 4), " ", release.time, ":00 +0000"});
}

TEST(InstallTest, EveryPlaceThatNamesTheVersionAgrees) {
  const std::string version = SOLIDS_PROJECT_VERSION;
  RunResult run = run_solids({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, cat({"solids ", version, "\n"})) << "--version";

  const std::vector<Release> releases = changelog_releases();
  ASSERT_FALSE(releases.empty()) << "CHANGELOG.md has no release";
  EXPECT_EQ(releases[0].version, version)
      << "CHANGELOG.md's newest entry is not CMakeLists.txt's project version";

  // The metadata's releases: the same, in the same order, at the same times.
  const std::string metainfo = source_file(cat({"dist/", app_id, ".metainfo.xml"}));
  std::vector<std::string> listed, expected;
  for (std::size_t at = 0;;) {
    const std::string version = between(metainfo, "<release version=\"", "\"", at);
    if (at == std::string::npos) break;
    listed.push_back(cat({version, " ", between(metainfo, "date=\"", "\"", at)}));
  }
  for (const Release& r : releases)
    expected.push_back(cat({r.version, " ", r.day, "T", r.time, ":00Z"}));
  EXPECT_EQ(listed, expected) << "the AppStream metadata's releases are not CHANGELOG.md's";

  // The Debian changelog the build made from CHANGELOG.md: each entry's
  // version, and its date in the form Debian writes it.
  std::vector<std::string> entries, dates;
  const std::string debian = read_file(build_dir + "/dist/changelog");
  for (const std::string& text : split_lines(debian)) {
    const std::string tail = ") unstable; urgency=medium";
    if (starts_with(text, "solids (") && ends_with(text, tail))
      entries.push_back(text.substr(8, text.size() - 8 - tail.size()));
    else if (starts_with(text, " -- ") && text.find(">  ") != std::string::npos)
      dates.push_back(text.substr(text.find(">  ") + 3));
  }
  std::vector<std::string> want_entries, want_dates;
  for (const Release& r : releases) {
    want_entries.push_back(r.version);
    want_dates.push_back(debian_date(r));
  }
  EXPECT_EQ(entries, want_entries) << build_dir << "/dist/changelog";
  EXPECT_EQ(dates, want_dates) << build_dir << "/dist/changelog";

  // The package CPack makes (none when this is another project's part).
  if (!SOLIDS_PACKAGED) return;
  const std::string cpack = read_file(build_dir + "/CPackConfig.cmake");
  std::size_t at = 0;
  const std::string packaged = between(cpack, "set(CPACK_PACKAGE_VERSION \"", "\"", at);
  ASSERT_NE(at, std::string::npos)
      << "no CPACK_PACKAGE_VERSION in " << build_dir << "/CPackConfig.cmake";
  EXPECT_EQ(packaged, version) << "the package's version";
  EXPECT_EQ(cpack.find("CPACK_DEBIAN_PACKAGE_VERSION"), std::string::npos)
      << "the Debian package's version is set apart from the project's";
}

TEST(InstallTest, DesktopEntryMetadataAndIconsUseOneId) {
  const std::string desktop = source_file(cat({"dist/", app_id, ".desktop"}));
  EXPECT_NE(desktop.find(cat({"\nIcon=", app_id, "\n"})), std::string::npos) << desktop;
  // The menu's run saves its captures in the pictures folder, not the home folder.
  EXPECT_NE(desktop.find("\nExec=solids --window --capture-dir xdg-pictures %F\n"),
            std::string::npos)
      << desktop;
  const std::string metainfo = source_file(cat({"dist/", app_id, ".metainfo.xml"}));
  EXPECT_NE(metainfo.find(cat({"<id>", app_id, "</id>"})), std::string::npos);
  EXPECT_NE(
      metainfo.find(cat({"<launchable type=\"desktop-id\">", app_id, ".desktop</launchable>"})),
      std::string::npos);
  int icons = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(source_dir + "/dist/icons/hicolor")) {
    if (!entry.is_regular_file()) continue;
    ++icons;
    EXPECT_EQ(entry.path().filename(), cat({app_id, ".png"})) << entry.path();
    // hicolor/NxN/apps/ID.png
    const std::string size = entry.path().parent_path().parent_path().filename();
    const std::vector<std::string> sides = split(size, 'x');
    EXPECT_TRUE(sides.size() == 2 && sides[0] == sides[1] &&
                sides[0].find_first_not_of("0123456789") == std::string::npos)
        << entry.path();
  }
  EXPECT_GE(icons, 1);
}

TEST(InstallTest, CommittedIconsAreWhatTheToolMakesFromTheProgramNow) {
  const std::string committed = source_dir + "/dist/icons/hicolor";
  const std::string made = temp_dir() + "/hicolor";
  Output run = capture({"bash", source_dir + "/tools/icons.sh", build_dir, made}, {}, true);
  ASSERT_EQ(run.status, 0) << run.text;
  std::set<std::string> committed_files, made_files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(committed))
    if (e.is_regular_file()) committed_files.insert(e.path().lexically_relative(committed));
  for (const auto& e : std::filesystem::recursive_directory_iterator(made))
    if (e.is_regular_file()) made_files.insert(e.path().lexically_relative(made));
  EXPECT_EQ(committed_files, made_files) << "run tools/icons.sh and commit dist/icons";
  for (const std::string& file : made_files) {
    if (!committed_files.count(file)) continue;
    EXPECT_TRUE(read_file(committed + "/" + file) == read_file(made + "/" + file))
        << "dist/icons/hicolor/" << file
        << " is not what tools/icons.sh makes now: run it and commit dist/icons";
  }
}

}  // namespace
