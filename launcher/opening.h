// Opening solids from anywhere: which object a run starts on (--object, a
// saved key script's, the first file given as an argument), the up axis a
// user asks for (--up), and the progress line while a large file loads.
// Each failure is one line, without the "solids: " that main puts in front.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/model/mesh.h"

// --object TEXT: 1 to 4 the built-in solids (or their names: cube,
// octahedron, bipyramid, prism), 5 on the files loaded in their order (paths
// as given), or a loaded file's name or path as given. True with index set
// to the object number from 0 (the cube); false with error, one line naming
// what there is to choose from.
bool parse_object_choice(std::string_view text, const std::vector<std::string>& paths, int& index,
                         std::string& error);

// --up x|y|z; false with error for anything else.
bool parse_up_axis(std::string_view text, UpAxis& up, std::string& error);

// The note that saved keys carry for the object their run started on
// ("--object 5"), written only when it is not the cube, so that a run
// without a solid of its own saves what it always saved.
std::string start_object_note(int index);
// The object a key script saved by --save-keys starts on (0 when its notes
// name none): true with index set; false for a script that --save-keys did
// not write, which says nothing about it.
bool saved_start_object(std::string_view script, int& index);

// The object a run starts on, from 0: --object's (chosen >= 0) when given;
// else a saved key script's (saved >= 0); else the first file loaded when
// one was given as a plain argument; else the cube.
int choose_start_object(int chosen, int saved, bool files_as_arguments);

// "solids — spider.obj": the window's title for the object on show, or
// "solids" when no solid of one's own is loaded (names empty).
std::string object_title(const std::vector<std::string>& names, int index);

// How far a long load has come, for the person waiting: nothing for the
// first second, so that the usual small file loads in silence; then on a
// terminal one line rewritten in place ("\rsolids: loading spider.obj: 42%")
// as the share shown changes, at most every tenth of a second, and wiped
// when the load ends; elsewhere (a log, a pipe) a plain line at most every
// three seconds. `title`, when given, is handed "loading spider.obj: 42%" at
// most every quarter of a second, for a window that is already up. The clock
// is seconds from any start: a test's own, or the steady clock.
class LoadProgress {
 public:
  using Clock = std::function<double()>;
  using Title = std::function<void(const std::string&)>;
  LoadProgress(std::string name, std::FILE* out, bool terminal, Title title = {}, Clock clock = {});
  // The share done, 0..1, as a reader reports it (model/mesh.h's Progress).
  void operator()(double done);
  // The load has ended (either way): a line left on a terminal is wiped.
  void finish();
  Progress progress() {
    return [this](double done) { (*this)(done); };
  }

 private:
  std::string name_;
  std::FILE* out_;
  bool terminal_;
  Title title_;
  Clock clock_;
  double start_ = 0;
  double last_line_ = -1;   // when a line was last written
  double last_title_ = -1;  // when the title was last handed one
  int shown_ = -1;          // the percentage on the terminal's line; -1: none
};
