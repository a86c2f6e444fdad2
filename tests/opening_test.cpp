// Solids opened from anywhere: files as plain arguments beside --solid, the
// object a run starts on (--object, a saved script's), --up, the progress
// line of a long load, and what an address carries of the solids (the
// shipped examples, relative paths) and says of them. In process where a
// function decides, end to end where the trace, the saved file and the one
// line on standard error are the point.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/link.h"
#include "launcher/opening.h"
#include "launcher/solid_file.h"
#include "tests/support.h"

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A tetrahedron, right way round.
const char* const tetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

std::string example(const std::string& name) {
  return read_file(std::string(SOLIDS_SOURCE_DIR) + "/examples/" + name);
}

// The trace's object on frame 1 of a run: "4 star.obj", or "0" without a name.
std::string first_object(const RunResult& run) {
  const std::vector<std::string> lines = split_lines(run.out);
  if (lines.empty()) return "no trace: " + run.err;
  std::string text = std::to_string(static_cast<int>(json_number(lines[0], "object_index")));
  const std::string_view line = lines[0];
  const std::size_t at = line.find("\"object\":\"");
  if (at == std::string_view::npos) return text;
  const std::string_view rest = line.substr(at + 10);
  return text + " " + std::string(rest.substr(0, rest.find('"')));
}

TEST(OpeningTest, ObjectChoicesByNumberNameOrPathAndTheirRefusals) {
  const std::vector<std::string> two = {"models/a.obj", "b.off"};
  const std::vector<std::string> twins = {"x/a.obj", "y/a.obj"};
  struct Case {
    const std::vector<std::string>& paths;
    const char* text;
    int index;  // -1: refused with error
    const char* error;
  } cases[] = {
      {two, "1", 0, ""},
      {two, "4", 3, ""},
      {two, "5", 4, ""},
      {two, "6", 5, ""},
      {two, "prism", 3, ""},
      {two, "octahedron", 1, ""},
      {two, "a.obj", 4, ""},
      {two, "models/a.obj", 4, ""},
      {two, "b.off", 5, ""},
      {twins, "x/a.obj", 4, ""},
      {two, "0", -1,
       "--object: '0' is not an object: 1 to 4 are the built-in solids, 5 to 6 the files loaded"},
      {two, "7", -1,
       "--object: '7' is not an object: 1 to 4 are the built-in solids, 5 to 6 the files loaded"},
      {{},
       "5",
       -1,
       "--object: '5' is not an object: 1 to 4 are the built-in solids (cube, octahedron, "
       "bipyramid, prism), and no file is loaded"},
      {{"one.obj"},
       "6",
       -1,
       "--object: '6' is not an object: 1 to 4 are the built-in solids, 5 the file loaded"},
      {two, "+5", -1,
       "--object: '+5' is no built-in solid (cube, octahedron, bipyramid, prism) nor a file "
       "loaded (a.obj, b.off)"},
      {two, "5x", -1,
       "--object: '5x' is not an object: 1 to 4 are the built-in solids, 5 to 6 the files loaded"},
      {two, "99999999999", -1,
       "--object: '99999999999' is not an object: 1 to 4 are the built-in solids, 5 to 6 the "
       "files loaded"},
      {two, "Cube", -1,
       "--object: 'Cube' is no built-in solid (cube, octahedron, bipyramid, prism) nor a file "
       "loaded (a.obj, b.off)"},
      {{},
       "a.obj",
       -1,
       "--object: 'a.obj' is no built-in solid (cube, octahedron, bipyramid, prism) and no file "
       "is loaded"},
      {twins, "a.obj", -1,
       "--object: 'a.obj' names 2 files loaded (objects 5 and 6): give its number"},
      {two, "", -1,
       "--object: '' is no built-in solid (cube, octahedron, bipyramid, prism) nor a file loaded "
       "(a.obj, b.off)"},
  };
  for (const Case& c : cases) {
    int index = -7;
    std::string error;
    const bool ok = parse_object_choice(c.text, c.paths, index, error);
    EXPECT_EQ(ok, c.index >= 0) << "'" << c.text << "': " << error;
    if (c.index >= 0) {
      EXPECT_EQ(index, c.index) << c.text;
    } else {
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

TEST(OpeningTest, UpIsOneOfTheThreeAxes) {
  struct Case {
    const char* text;
    bool ok;
    UpAxis up;
  } cases[] = {
      {"x", true, UpAxis::x},   {"y", true, UpAxis::y},   {"z", true, UpAxis::z},
      {"Z", false, UpAxis::y},  {"+z", false, UpAxis::y}, {"", false, UpAxis::y},
      {"xy", false, UpAxis::y},
  };
  for (const Case& c : cases) {
    UpAxis up = UpAxis::y;
    std::string error;
    EXPECT_EQ(parse_up_axis(c.text, up, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(up, c.up) << c.text;
    } else {
      EXPECT_EQ(error, std::string("--up: '") + c.text + "' is not an axis (x, y or z)");
    }
  }
}

// --object, then a saved script's object, then a file given as an argument.
TEST(OpeningTest, TheStartObjectAndWhatSavedKeysSayOfIt) {
  EXPECT_EQ(choose_start_object(-1, -1, false), 0);
  EXPECT_EQ(choose_start_object(-1, -1, true), 4);
  EXPECT_EQ(choose_start_object(-1, 0, true), 0);
  EXPECT_EQ(choose_start_object(2, 0, true), 2);
  EXPECT_EQ(choose_start_object(-1, 5, false), 5);
  EXPECT_EQ(start_object_note(0), "");
  EXPECT_EQ(start_object_note(4), "--object 5");
  const std::string header = key_script_file({}, 0);
  struct Case {
    std::string script;
    bool saved;
    int index;
  } cases[] = {
      {header, true, 0},
      {"# solids --save-keys: x\n# --solid a.obj sha256 00\n# --object 5\n3:o\n", true, 4},
      {"# solids --save-keys: x\r\n# --object 12\r\n", true, 11},
      {"# solids --save-keys: x\n3:o\n# --object 5\n", true, 0},  // not among the notes
      {"# solids --save-keys: x\n# --object 0\n", true, 0},
      {"# solids --save-keys: x\n# --object 5x\n", true, 0},
      {"# my keys\n# --object 5\n", false, 0},
      {"3:o", false, 0},
  };
  for (const Case& c : cases) {
    int index = -7;
    EXPECT_EQ(saved_start_object(c.script, index), c.saved) << c.script;
    EXPECT_EQ(index, c.index) << c.script;
  }
}

TEST(OpeningTest, TheWindowTitleNamesTheObjectOnlyWithSolidsLoaded) {
  const std::vector<std::string> names = {"cube", "octahedron", "bipyramid", "prism", "spider.obj"};
  EXPECT_EQ(object_title(names, 4), "solids \xE2\x80\x94 spider.obj");
  EXPECT_EQ(object_title(names, 0), "solids \xE2\x80\x94 cube");
  EXPECT_EQ(object_title({}, 0), "solids");
  EXPECT_EQ(object_title(names, 5), "solids");
}

// The progress line on a fake clock: silent for a second, then on a
// terminal one line rewritten as the share changes (at most every tenth of
// a second) and wiped at the end; elsewhere a line every three seconds; the
// title every quarter of a second.
TEST(OpeningTest, ProgressIsSilentAtFirstThenRewritesOneLineOrWritesAFew) {
  struct Step {
    double at, done;
  };
  const std::vector<Step> steps = {{0.2, 0.1}, {0.9, 0.2},  {1.0, 0.25}, {1.05, 0.3},
                                   {1.2, 0.3}, {1.3, 0.35}, {3.1, 0.5},  {3.15, 0.6},
                                   {5.0, 0.7}, {6.2, 0.99}, {6.3, 1.0}};
  for (const bool terminal : {true, false}) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    double now = 0;
    std::vector<std::string> titles;
    {
      LoadProgress progress(
          "spider.obj", out, terminal, [&](const std::string& t) { titles.push_back(t); },
          [&] { return now; });
      Progress report = progress.progress();
      for (const Step& step : steps) {
        now = step.at;
        report(step.done);
      }
      progress.finish();
    }
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    if (terminal) {
      EXPECT_EQ(text,
                "\rsolids: loading spider.obj: 25%\x1b[K"
                "\rsolids: loading spider.obj: 30%\x1b[K"
                "\rsolids: loading spider.obj: 35%\x1b[K"
                "\rsolids: loading spider.obj: 50%\x1b[K"
                "\rsolids: loading spider.obj: 70%\x1b[K"
                "\rsolids: loading spider.obj: 99%\x1b[K"  // 100% within a tenth of it
                "\r\x1b[K");
    } else {
      EXPECT_EQ(text,
                "solids: loading spider.obj: 50%\n"
                "solids: loading spider.obj: 99%\n");
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"loading spider.obj: 25%", "loading spider.obj: 35%",
                                        "loading spider.obj: 50%", "loading spider.obj: 70%",
                                        "loading spider.obj: 99%"}));
  }
  // A load done within the second leaves nothing.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  double now = 0;
  LoadProgress quick("a.obj", out, true, {}, [&] { return now; });
  now = 0.5;
  quick(0.5);
  quick.finish();
  std::fclose(out);
  EXPECT_EQ(size, 0u);
  std::free(buffer);
}

TEST(OpeningTest, WhatAnAddressCarriesOfASolid) {
  const std::string star = sha256_hex(example("star.obj"));
  ASSERT_EQ(star.size(), 64u);
  struct Case {
    const char* path;
    std::string digest;
    const char* carried;  // nullptr: not carried, why
    const char* why;
  } cases[] = {
      {"/usr/share/solids/examples/star.obj", star, "examples/star.obj", ""},
      {"../../elsewhere/renamed.obj", star, "examples/star.obj", ""},
      {"examples/star.obj", star, "examples/star.obj", ""},
      {"models/spider.obj", "00", "models/spider.obj", ""},
      {"./a/../b/c.obj", "00", "./a/../b/c.obj", ""},
      {"a//b.obj", "00", "a//b.obj", ""},
      {"/home/me/spider.obj", "00", nullptr, "an absolute path"},
      {"../spider.obj", "00", nullptr, "a path outside its folder"},
      {"a/../../spider.obj", "00", nullptr, "a path outside its folder"},
  };
  for (const Case& c : cases) {
    std::string carried, why;
    const bool ok = link_solid(c.path, c.digest, carried, why);
    EXPECT_EQ(ok, c.carried != nullptr) << c.path;
    if (c.carried) {
      EXPECT_EQ(carried, c.carried) << c.path;
    } else {
      EXPECT_EQ(why, c.why) << c.path;
    }
  }
  // Every shipped example is in the table, by its bytes.
  for (const char* name : {"dodecahedron.obj", "icosahedron.off", "star.obj"}) {
    bool found = false;
    for (std::size_t i = 0; i < shipped_example_count; ++i)
      found = found || (shipped_examples[i].name == std::string(name) &&
                        shipped_examples[i].sha256 == sha256_hex(example(name)));
    EXPECT_TRUE(found) << name;
  }
}

// Files as arguments and --solid load in the command line's order; the run
// starts on the first solid loaded when a file is an argument, on the cube
// otherwise, and wherever --object says.
TEST(OpeningE2E, ArgumentFormsLoadInOrderAndChooseTheFirstObject) {
  const std::string dir = temp_dir();
  const std::string a = dir + "/a.obj", b = dir + "/b.obj", dash = dir + "/-d.obj";
  for (const std::string& path : {a, b, dash})
    write_file(path, tetrahedron);
  struct Case {
    std::vector<std::string> args;
    const char* first;     // the trace's object on frame 1
    const char* on_fifth;  // object 5's name, through the O presses
  } cases[] = {
      {{a}, "4 a.obj", "a.obj"},
      {{a, b}, "4 a.obj", "a.obj"},
      {{"--solid", a}, "0 cube", "a.obj"},
      {{"--solid", b, a}, "4 b.obj", "b.obj"},
      {{a, "--solid", b}, "4 a.obj", "a.obj"},
      {{"--solid", a, "--solid", b}, "0 cube", "a.obj"},
      {{a, b, "--object", "6"}, "5 b.obj", "a.obj"},
      {{a, b, "--object", "b.obj"}, "5 b.obj", "a.obj"},
      {{a, "--object", "prism"}, "3 prism", "a.obj"},
      {{"--object", "2"}, "1", ""},
      {{"--", dash}, "4 -d.obj", "-d.obj"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "1", "--trace", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_solids(args);
    ASSERT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
    EXPECT_EQ(first_object(run), c.first) << c.args[0] << " " << c.args.back();
    if (*c.on_fifth) {
      // From the cube, four presses reach object 5.
      args = {"--headless", "--frames", "5",      "--trace",        "-",
              "--object",   "1",        "--keys", "1:o 2:o 3:o 4:o"};
      for (const std::string& arg : c.args)
        if (arg != "--object" && arg != "6" && arg != "b.obj" && arg != "prism")
          args.push_back(arg);
      const RunResult stepped = run_solids(args);
      const std::vector<std::string> lines = split_lines(stepped.out);
      ASSERT_EQ(lines.size(), 5u) << stepped.err;
      EXPECT_NE(lines[4].find(std::string("\"object\":\"") + c.on_fifth + "\""), std::string::npos)
          << c.args[0];
    }
  }
  // A word that begins with '-' and is no option stays an unknown option.
  const RunResult unknown = run_solids({"--headless", "--frames", "1", "-d.obj"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.find('\n'), unknown.err.size() - 1) << unknown.err;
  EXPECT_NE(unknown.err.find("-d.obj"), std::string::npos) << unknown.err;
  // Refusals, one line each, status 2, before the run.
  struct Refusal {
    std::vector<std::string> args;
    const char* line;
  } refusals[] = {
      {{"--object", "6", a},
       "--object: '6' is not an object: 1 to 4 are the built-in solids, 5 the file loaded"},
      {{"--object", "spider.obj", a},
       "--object: 'spider.obj' is no built-in solid (cube, octahedron, bipyramid, prism) nor a "
       "file loaded (a.obj)"},
      {{"--up", "w", a}, "--up wants x, y or z, not 'w'"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> all = {"--headless", "--frames", "1", "--trace", "-"};
    all.insert(all.end(), r.args.begin(), r.args.end());
    const RunResult run = run_solids(all);
    EXPECT_EQ(run.status, 2) << r.line;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("solids: ") + r.line + "\n");
  }
}

// --up reaches the fit: the format's own axis unless it says another, for
// every file loaded (+Y for OBJ, +Z for STL).
TEST(OpeningE2E, UpChoosesTheAxisThatStandsUp) {
  const std::string dir = temp_dir();
  // A tetrahedron whose three axes differ in length, so that each turn shows.
  const char* const corners[4] = {"0 0 0", "2 0 0", "0 1 0", "0 0 3"};
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  std::string obj, stl = "solid t\n";
  for (const char* corner : corners)
    obj += std::string("v ") + corner + "\n";
  for (const auto& face : faces) {
    obj += "f " + std::to_string(face[0] + 1) + " " + std::to_string(face[1] + 1) + " " +
           std::to_string(face[2] + 1) + "\n";
    stl += "facet normal 0 0 0\nouter loop\n";
    for (int corner : face)
      stl += std::string("vertex ") + corners[corner] + "\n";
    stl += "endloop\nendfacet\n";
  }
  stl += "endsolid t\n";
  write_file(dir + "/t.obj", obj);
  write_file(dir + "/t.stl", stl);
  auto vertices = [&](const std::string& file, const char* up) {
    std::vector<std::string> args = {"--headless", "--frames", "1",
                                     "--trace",    "-",        dir + "/" + file};
    if (*up) args.insert(args.end(), {"--up", up});
    const RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string line = split_lines(run.out).empty() ? "" : split_lines(run.out)[0];
    const std::size_t at = line.find("\"vertices\":");
    return at == std::string::npos ? std::string("none")
                                   : line.substr(at, line.find("]]", at) - at);
  };
  const std::string obj_own = vertices("t.obj", ""), stl_own = vertices("t.stl", "");
  EXPECT_EQ(vertices("t.obj", "y"), obj_own);
  EXPECT_NE(vertices("t.obj", "z"), obj_own);
  EXPECT_NE(vertices("t.obj", "x"), obj_own);
  EXPECT_NE(vertices("t.obj", "x"), vertices("t.obj", "z"));
  EXPECT_EQ(vertices("t.stl", "z"), stl_own);
  EXPECT_NE(vertices("t.stl", "y"), stl_own);
}

// A run started on object 5 saves --object 5 with its solid; the replay,
// given the file again as --solid or as an argument, starts there and runs
// the same frames; another --object says in one line that it cannot match.
TEST(OpeningE2E, SavedKeysStartTheReplayOnTheSameObject) {
  const std::string dir = temp_dir();
  const std::string a = dir + "/a.obj", saved = dir + "/saved";
  write_file(a, tetrahedron);
  const RunResult run = run_solids({"--headless", "--frames", "30", "--keys", "3:x 9:o 10:z",
                                    "--trace", dir + "/first", "--save-keys", saved, a});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string keys = read_file(saved);
  EXPECT_NE(
      keys.find("\n# --solid " + a + " sha256 " + sha256_hex(tetrahedron) + "\n# --object 5\n"),
      std::string::npos)
      << keys;
  for (const std::vector<std::string>& given :
       std::vector<std::vector<std::string>>{{"--solid", a}, {a}}) {
    std::vector<std::string> args = {"--headless", "--keys", "@" + saved, "--trace",
                                     dir + "/again"};
    args.insert(args.end(), given.begin(), given.end());
    const RunResult replay = run_solids(args);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(read_file(dir + "/again"), read_file(dir + "/first")) << given[0];
  }
  const RunResult other =
      run_solids({"--headless", "--keys", "@" + saved, "--object", "1", "--solid", a});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.err, "solids: --keys @" + saved +
                           " was saved starting on object 5; this run starts on 1, so the "
                           "replay will not match\n");
  // A run of the built-in solids alone saves no object line, as it always
  // did; started elsewhere it does, and its replay starts there.
  const RunResult plain =
      run_solids({"--headless", "--frames", "3", "--save-keys", dir + "/plain"});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(read_file(dir + "/plain"), key_script_file({}, 3));
  const RunResult prism = run_solids({"--headless", "--frames", "3", "--object", "4", "--save-keys",
                                      dir + "/prism", "--trace", dir + "/p1"});
  ASSERT_EQ(prism.status, 0);
  EXPECT_NE(read_file(dir + "/prism").find("\n# --object 4\n"), std::string::npos);
  ASSERT_EQ(
      run_solids({"--headless", "--keys", "@" + dir + "/prism", "--trace", dir + "/p2"}).status, 0);
  EXPECT_EQ(read_file(dir + "/p2"), read_file(dir + "/p1"));
}

// An address carries the solids it can (a shipped example by its bytes, a
// relative path as given) and the first object, says in one line each file
// it cannot, and comes back as a script that replays the same run.
TEST(OpeningE2E, LinksCarryTheSolidsTheSiteHasAndTheFirstObject) {
  const std::string dir = temp_dir();
  write_file(dir + "/renamed.obj", example("star.obj"));
  write_file(dir + "/own.obj", tetrahedron);
  // Saved by a run given dir/renamed.obj, own/own.obj from dir, and
  // dir/own.obj, started on object 6.
  const std::string saved = dir + "/saved";
  const std::string script = std::string(key_script_file_header) + "\n# --solid " + dir +
                             "/renamed.obj sha256 " + sha256_hex(example("star.obj")) +
                             "\n# --solid own/own.obj sha256 " + sha256_hex(tetrahedron) +
                             "\n# --solid " + dir + "/own.obj sha256 " + sha256_hex(tetrahedron) +
                             "\n# --object 6\n5:o\n20:STOP\n";
  write_file(saved, script);
  const RunResult link = run_solids({"--link-keys", saved, "https://example.org/solids/"});
  ASSERT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(link.out,
            "https://example.org/solids/?solid=examples/star.obj&solid=own/own.obj&object=6&"
            "keys=.UFo\n");
  EXPECT_EQ(link.err, "solids: --link-keys: the address cannot carry --solid " + dir +
                          "/own.obj (an absolute path): only the site's examples and paths "
                          "relative to the site go in one\n");
  // And back: the solids named in one line and noted, the object kept.
  const RunResult back = run_solids(
      {"--keys-from-link",
       "https://example.org/solids/?solid=examples/star.obj&solid=own%2Fown.obj&object=6&"
       "keys=.UFo",
       "-"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err,
            "solids: the address asks for solids: examples/star.obj, own/own.obj; it starts on "
            "object 6\n");
  EXPECT_EQ(back.out, std::string(key_script_file_header) +
                          "\n# --solid examples/star.obj sha256 " +
                          sha256_hex(example("star.obj")) +
                          "\n# --solid own/own.obj\n# --object 6\n5:o\n20:STOP\n");
  // That script replays with the files it names: no mismatch said (own.obj
  // by its name, the address names no bytes), starting on object 6.
  write_file(dir + "/from-link", back.out);
  const RunResult replay =
      run_solids({"--headless", "--keys", "@" + dir + "/from-link", "--trace", "-",
                  std::string(SOLIDS_SOURCE_DIR) + "/examples/star.obj", dir + "/own.obj"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err.find("will not match"), std::string::npos) << replay.err;
  EXPECT_EQ(first_object(replay), "5 own.obj");
  // An address that asks for solids while its site's address has them.
  const RunResult twice =
      run_solids({"--link-keys", saved, "https://example.org/?solid=examples/star.obj"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err,
            "solids: --link-keys: the site's address 'https://example.org/?solid=examples/"
            "star.obj' has ?solid= already\n");
  // A file to load beside the conversion: refused, as any other option is.
  const RunResult beside = run_solids({"--link-keys", saved, "https://x/", dir + "/own.obj"});
  EXPECT_EQ(beside.status, 2);
  EXPECT_EQ(beside.err,
            "solids: --link-keys converts and exits: it takes no other option (a file "
            "to load, " +
                dir + "/own.obj)\n");
  const RunResult bad = run_solids({"--keys-from-link", "https://x/?object=two&keys=.A", "-"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "solids: --keys-from-link: the object 'two' of 'https://x/?object=two&keys=.A' is not "
            "an object number (1 or more)\n");
}

}  // namespace
