// What an installation carries besides the binary, held to the program: the
// manual page and the bash completion name every option --help lists and no
// other; --version, CHANGELOG.md, the AppStream metadata, the Debian
// changelog made from CHANGELOG.md and the package all carry the CMake
// project's version; the desktop entry, metadata and icons use one id; and
// the committed icons are what tools/icons.sh makes from the program now.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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
  const std::regex line(R"(^\s+(-[^\s,]+(?:,-[^\s,]+)*)((?: \S+)*)(?:\s{2,}|$).*)");
  for (const std::string& text : split_lines(run.out)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    std::stringstream names(m[1].str());
    for (std::string name; std::getline(names, name, ',');) {
      options.all.insert(name);
      if (m[2].length() > 0) options.with_value.insert(name);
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
  const std::regex flag(R"(\bFl (\\-)?([A-Za-z0-9][\w\\-]*))");
  for (const std::string& text : split_lines(page)) {
    if (text.rfind(".Sh ", 0) == 0) in_options = text == ".Sh OPTIONS";
    if (!in_options || text.rfind(".It Fl ", 0) != 0) continue;
    for (std::sregex_iterator it(text.begin(), text.end(), flag), end; it != end; ++it) {
      std::string name = std::regex_replace((*it)[2].str(), std::regex(R"(\\-)"), "-");
      described.insert(((*it)[1].matched ? "--" : "-") + name);
    }
  }
  expect_covers(described, help.all,
                "listed by --help but not in dist/solids.1: add an '.It Fl \\-NAME' item to its "
                "OPTIONS section");
  expect_covers(help.all, described,
                "in dist/solids.1's OPTIONS but not listed by --help: remove it from the page");
}

TEST(InstallTest, CompletionOffersEveryOptionAndHandlesEveryValue) {
  const HelpOptions help = help_options();
  const std::string script = source_file("dist/solids.bash");
  // The words offered for "-*", and the options of the "case $prev in" labels.
  std::set<std::string> offered, handled;
  std::smatch m;
  const std::regex option_words(R"(\$cur == -\*[^']*compgen -W '([^']*)')");
  ASSERT_TRUE(std::regex_search(script, m, option_words))
      << "dist/solids.bash: no compgen -W '...' for a word starting with -";
  std::stringstream words(m[1].str());
  for (std::string word; words >> word;)
    offered.insert(word);
  const std::regex label(R"(^\s*(--[\w-]+(?:\s*\|\s*--[\w-]+)*)\)$)");
  for (const std::string& text : split_lines(script)) {
    if (!std::regex_match(text, m, label)) continue;
    const std::regex name(R"(--[\w-]+)");
    const std::string names = m[1].str();
    for (std::sregex_iterator it(names.begin(), names.end(), name), end; it != end; ++it)
      handled.insert(it->str());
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
  const std::regex heading(R"(^## (\S+) \((\d{4}-\d\d-\d\d) (\d\d:\d\d) UTC\)$)");
  for (const std::string& text : split_lines(source_file("CHANGELOG.md"))) {
    std::smatch m;
    if (std::regex_match(text, m, heading))
      releases.push_back({m[1], m[2], m[3]});
    else
      EXPECT_NE(text.rfind("## ", 0), 0u)
          << "CHANGELOG.md: '" << text << "' is not '## VERSION (YYYY-MM-DD HH:MM UTC)'";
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
  return std::string(days[weekday(sys_days(date)).c_encoding()]) + ", " + release.day.substr(8) +
         " " + months[m - 1] + " " + release.day.substr(0, 4) + " " + release.time + ":00 +0000";
}

TEST(InstallTest, EveryPlaceThatNamesTheVersionAgrees) {
  const std::string version = SOLIDS_PROJECT_VERSION;
  RunResult run = run_solids({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "solids " + version + "\n") << "--version";

  const std::vector<Release> releases = changelog_releases();
  ASSERT_FALSE(releases.empty()) << "CHANGELOG.md has no release";
  EXPECT_EQ(releases[0].version, version)
      << "CHANGELOG.md's newest entry is not CMakeLists.txt's project version";

  // The metadata's releases: the same, in the same order, at the same times.
  const std::string metainfo = source_file("dist/" + app_id + ".metainfo.xml");
  const std::regex release(R"re(<release version="([^"]+)" date="([^"]+)")re");
  std::vector<std::string> listed, expected;
  for (std::sregex_iterator it(metainfo.begin(), metainfo.end(), release), end; it != end; ++it)
    listed.push_back((*it)[1].str() + " " + (*it)[2].str());
  for (const Release& r : releases)
    expected.push_back(r.version + " " + r.day + "T" + r.time + ":00Z");
  EXPECT_EQ(listed, expected) << "the AppStream metadata's releases are not CHANGELOG.md's";

  // The Debian changelog the build made from CHANGELOG.md: each entry's
  // version, and its date in the form Debian writes it.
  std::vector<std::string> entries, dates;
  const std::string debian = read_file(build_dir + "/dist/changelog");
  for (const std::string& text : split_lines(debian)) {
    std::smatch m;
    if (std::regex_match(text, m, std::regex(R"(^solids \((\S+)\) unstable; urgency=medium$)")))
      entries.push_back(m[1]);
    else if (std::regex_match(text, m, std::regex(R"(^ -- .+ <.+@.+>  (.+)$)")))
      dates.push_back(m[1]);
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
  std::smatch m;
  const std::string cpack = read_file(build_dir + "/CPackConfig.cmake");
  ASSERT_TRUE(
      std::regex_search(cpack, m, std::regex(R"re(set\(CPACK_PACKAGE_VERSION "([^"]*)"\))re")))
      << "no CPACK_PACKAGE_VERSION in " << build_dir << "/CPackConfig.cmake";
  EXPECT_EQ(m[1].str(), version) << "the package's version";
  EXPECT_EQ(cpack.find("CPACK_DEBIAN_PACKAGE_VERSION"), std::string::npos)
      << "the Debian package's version is set apart from the project's";
}

TEST(InstallTest, DesktopEntryMetadataAndIconsUseOneId) {
  const std::string desktop = source_file("dist/" + app_id + ".desktop");
  EXPECT_NE(desktop.find("\nIcon=" + app_id + "\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nExec=solids --window\n"), std::string::npos) << desktop;
  const std::string metainfo = source_file("dist/" + app_id + ".metainfo.xml");
  EXPECT_NE(metainfo.find("<id>" + app_id + "</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + app_id + ".desktop</launchable>"),
            std::string::npos);
  int icons = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(source_dir + "/dist/icons/hicolor")) {
    if (!entry.is_regular_file()) continue;
    ++icons;
    EXPECT_EQ(entry.path().filename(), app_id + ".png") << entry.path();
    // hicolor/NxN/apps/ID.png
    const std::string size = entry.path().parent_path().parent_path().filename();
    EXPECT_TRUE(std::regex_match(size, std::regex(R"((\d+)x\1)"))) << entry.path();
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
