// Solids from files (--solid FILE): a polyhedron read from a Wavefront OBJ or
// an OFF file, checked whole before the run, fitted, and handed to the
// program as a finished record (scene_add_model, program/scene/model.h),
// which itself reads no files. And the other way round, --print-solid: a
// built-in solid written as OBJ.
//
// The file is untrusted: every fault is one line "FILE:LINE: what is wrong"
// ("FILE: what is wrong" for the file as a whole), and nothing of it is used.
// The checks, in this order: the file can be read and is at most 1 MB; each
// line, in order: numbers are decimal and finite, vertex numbers name a
// vertex, at most 127 vertices, 127 faces and 127 corners a face; then each
// face: three distinct corners or more, none at the same point as another,
// some area, flat, convex, its first three corners not on a line (the
// back-face test reads those three); then every edge joins exactly two faces
// running it opposite ways; every vertex is a corner; the faces enclose a
// volume. Tolerances are relative to the solid's size (the largest distance
// of a coordinate from the middle of the bounding box): flat within 1/10000
// of it, corners on a line within 1/10000 of it.
//
// A solid wound inside out (its faces clockwise seen from outside) is turned
// the right way round by reversing each face's corners from the same first
// corner, with a note; a solid that is not convex loads with a warning (the
// back-face test alone, the program's method, can then show faces that
// should be hidden).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/scene/model.h"

constexpr std::size_t max_solid_file_bytes = 1024 * 1024;

enum class SolidFit {
  box,   // centred on the middle of its bounding box, the largest coordinate 1, file's +Y up
  none,  // the file's coordinates as they are
};

// A solid as read, checked and fitted, in arrays of its own: what the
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
  std::vector<std::string> notes;  // one line each: turned the right way round, not convex
};

// Reads and checks the solid in bytes, named path in messages. True with
// model (and notes) set; false with error "PATH:LINE: what is wrong".
bool parse_solid(std::string_view bytes, const std::string& path, SolidFit fit, LoadedModel& model,
                 std::vector<std::string>& notes, std::string& error);

// Reads the file (at most max_solid_file_bytes) and parses it: true with
// solid set; false with error.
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
// The digests named by the solid notes of a key script (in order); true when
// the script was saved by --save-keys (its first line says so).
bool saved_solid_digests(std::string_view script, std::vector<std::string>& digests,
                         std::vector<std::string>& names);
// Empty when a replay of script (from --keys as given) can match a run with
// these solids; else the one line that says why it cannot.
std::string replay_mismatch(std::string_view script, const std::string& keys_option,
                            const std::vector<SolidFile>& solids);
