// Models from files (--solid FILE): read by content as OBJ (with its MTL
// files), OFF or STL (launcher/model/), mended where that is safe, fitted, and
// handed to the program as a finished record (program_add_model,
// program/load.h), which itself reads no files. And the other way
// round, --print-solid: a built-in solid written as OBJ.
//
// The file is untrusted: what is refused is one line "FILE:LINE: what is
// wrong" ("FILE: what is wrong" for the file as a whole), and nothing of it
// is used: a file that cannot be read or is over 256 MB; a number that is
// not a plain decimal or not finite; a vertex number that names no vertex;
// counts the data does not hold (OFF); more than 4,000,000 vertices or
// faces, 65,535 corners a face or 16,000,000 corners in all; no faces (in
// the file, or none left once those of no area are dropped). A missing MTL
// file is a note, and the run goes on.
//
// What the shape gets wrong is mended, each kind of mend one line (a note)
// with its count (launcher/model/mend.h): vertices at the same point welded,
// faces of no area dropped, faces not flat or not convex split into
// triangles, faces whose first three corners lie on a line started at
// another corner, vertices of no face left out, faces wound against their
// neighbours turned, a closed solid inside out turned round. A model that is
// not closed (an edge of one face, or of three or more, or a one-sided
// surface) loads as a surface, as it is, and says so. Tolerances are
// relative to the model's size (the largest distance of a coordinate from
// the middle of the bounding box): flat within 1/10000 of it, corners on a
// line within 1/10000 of it. A closed solid that is not convex loads with a
// warning (the back-face test alone, the program's method, can then show
// faces that should be hidden). Faces without a colour in the file take the
// colour of the built-in cube's face that looks their way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/model/mesh.h"
#include "program/scene/model.h"

constexpr std::size_t max_solid_file_bytes = max_model_file_bytes;

enum class SolidFit {
  box,   // centred on the middle of its bounding box, the largest coordinate 1, the up axis up
  none,  // the file's coordinates as they are (the up axis not used)
};

// How a model is loaded: the fit; the axis of the file that is up, when not
// the format's own (+Z for STL, +Y for the others); how far the reading is.
struct SolidLoad {
  SolidFit fit = SolidFit::box;
  std::optional<UpAxis> up;
  Progress progress;
};

// A model as read, mended and fitted, in arrays of its own: what the
// program copies when it is added (program_add_model, program/load.h).
struct LoadedModel {
  std::vector<Vec3> vertices;
  std::vector<int32_t> corners;     // every face's vertex numbers, one face after another
  std::vector<int32_t> face_start;  // face j: corners[face_start[j] .. face_start[j + 1])
  std::vector<int8_t> face_colour;  // 0..15
  bool closed = true;               // see ObjectModel
  bool convex = true;

  int32_t face_count() const { return static_cast<int32_t>(face_colour.size()); }
  // The program's record of it, pointing into these arrays (and into faces
  // of its own): valid while this model lives and is not changed.
  ObjectModel record();

 private:
  std::vector<Face> faces_;
};

struct SolidFile {
  std::string path;    // as given
  std::string name;    // the file name without its folders: the trace's name of the object
  std::string digest;  // SHA-256 of the file's bytes, 64 hexadecimal digits
  LoadedModel model;
  std::vector<std::string> notes;  // one line each: what was left out or mended, not convex
};

// Reads, mends and fits the model in bytes, named path in messages, with
// beside the files it names (an OBJ's mtllib; may be empty). True with model
// and notes (the reader's and the mends' lines, "PATH: ...") set; false with
// error "PATH:LINE: what is wrong" and no notes.
bool parse_solid(std::string_view bytes, const std::string& path, const SolidLoad& load,
                 const OpenBeside& beside, LoadedModel& model, std::vector<std::string>& notes,
                 std::string& error);
// The same with no files beside it and the format's own up axis.
bool parse_solid(std::string_view bytes, const std::string& path, SolidFit fit, LoadedModel& model,
                 std::vector<std::string>& notes, std::string& error);

// The files beside path by names relative to its folder: refuses an absolute
// name and any '..' part, and files over max_model_file_bytes.
OpenBeside files_beside(const std::string& path);

// Reads the file (at most max_model_file_bytes) and parses it, the files it
// names read beside it: true with solid set; false with error.
bool read_solid_file(const std::string& path, const SolidLoad& load, SolidFile& solid,
                     std::string& error);
bool read_solid_file(const std::string& path, SolidFit fit, SolidFile& solid, std::string& error);

// The names --print-solid takes: "cube", "octahedron", "bipyramid", "prism".
const std::vector<std::string>& builtin_solid_names();
// The built-in solid of that name, in object order, as it is at program start,
// as an OBJ file whose numbers read back as the same floats; false for an
// unknown name.
bool builtin_solid_obj(std::string_view name, std::string& text);

// SHA-256 of bytes as 64 lower-case hexadecimal digits (as sha256sum writes it).
std::string sha256_hex(std::string_view bytes);

// The comment line that saved keys carry for a loaded solid, and what a
// replay reads back from such lines.
std::string solid_key_note(const SolidFile& solid);
// The digests named by the solid notes of a key script (in order), and the
// paths the notes give (as --solid was given); true when the script was saved
// by --save-keys (its first line says so).
bool saved_solid_digests(std::string_view script, std::vector<std::string>& digests,
                         std::vector<std::string>& paths);
// Empty when a replay of script (from --keys as given) can match a run with
// these solids; else the one line that says why it cannot.
std::string replay_mismatch(std::string_view script, const std::string& keys_option,
                            const std::vector<SolidFile>& solids);
