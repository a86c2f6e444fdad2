// PLY, in its three encodings (ascii, binary_little_endian,
// binary_big_endian); see mesh.h. The header declares elements, each a count
// of records of typed properties; the 'vertex' element's x, y and z and the
// 'face' element's list of vertex numbers ('vertex_indices' or
// 'vertex_index') make the model, and red, green and blue give colours:
// a face's own, or else the mean of its corners' (on the scale 0..255, each
// channel apart), to the nearest colour. Every other element and property
// is skipped by its declared type. Coordinates written in text are the
// float nearest to the decimal; stored in binary, the value stored, rounded
// once to float when it is a double.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"
#include "launcher/model/read_support.h"

using namespace model_read;

namespace {

// The eight value types of a PLY property; the size and the decoding of each follow from it.
enum class Type : uint8_t { i8, u8, i16, u16, i32, u32, f32, f64 };

struct TypeName {
  const char* name;
  Type type;
};
// Each type has two spellings. The order matters to type_label, which gives the first match: a
// property declared 'uint8' is called 'uchar' in messages.
constexpr TypeName type_names[] = {
    {"char", Type::i8},   {"uchar", Type::u8},   {"short", Type::i16},   {"ushort", Type::u16},
    {"int", Type::i32},   {"uint", Type::u32},   {"float", Type::f32},   {"double", Type::f64},
    {"int8", Type::i8},   {"uint8", Type::u8},   {"int16", Type::i16},   {"uint16", Type::u16},
    {"int32", Type::i32}, {"uint32", Type::u32}, {"float32", Type::f32}, {"float64", Type::f64}};

// Bytes one value takes in a binary file. The binary reader steps by it and check_counts works out
// the least size of a record from it, so a wrong size would shift every value that follows.
std::size_t size_of(Type t) {
  switch (t) {
    case Type::i8:
    case Type::u8:
      return 1;
    case Type::i16:
    case Type::u16:
      return 2;
    case Type::i32:
    case Type::u32:
    case Type::f32:
      return 4;
    case Type::f64:
      return 8;
  }
  return 1;
}

bool is_float(Type t) {
  return t == Type::f32 || t == Type::f64;
}

// One 'property' line of the header. The order of an element's properties is the order of the
// values in its records, and Roles refers to them by that position.
struct Property {
  std::string name;
  Type type = Type::f32;  // of the values (a list's items)
  bool list = false;
  Type count_type = Type::u8;
};

// One 'element' line with the properties declared under it. The records follow the header in the
// order of the elements, and no two elements share a name.
struct Element {
  std::string name;
  std::size_t count = 0;
  std::size_t line = 0;  // of its 'element' line
  std::vector<Property> properties;
};

enum class Encoding : uint8_t { ascii, little, big };

// Which properties of an element the model takes: their numbers among the
// element's properties, or -1.
struct Roles {
  int xyz[3] = {-1, -1, -1};
  int rgb[3] = {-1, -1, -1};
  int corners = -1;
  // A colour needs all three channels. An element with only red and green counts as having none,
  // and those two are then skipped like any other property.
  bool has_rgb() const { return rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0; }
};

// The total of corners a mesh may hold.
constexpr std::size_t max_corners_total = max_model_corners;

// Reads one file, once: read takes the header, checks the counts, then goes through the elements
// in turn, sharing one position in the bytes (words_ for text, at_ for binary). It keeps
// references to the source, the mesh and the reporter of failures, which must outlive it.
class PlyReader {
 public:
  PlyReader(const ModelSource& source, Mesh& mesh, const Fail& fail)
      : source_(source),
        bytes_(source.bytes),
        u_(reinterpret_cast<const unsigned char*>(source.bytes.data())),
        mesh_(mesh),
        fail_(fail),
        progress_(source.progress, source.bytes.size()) {}

  bool read() {
    if (!read_header()) return false;
    if (!check_counts()) return false;
    // Nothing in the data marks where an element begins, so the ones the model does not use must
    // be stepped through as well to find the next. Faces may come before vertices: corners are
    // checked against the header's count, not against what has been read.
    for (const Element& e : elements_)
      if (!(encoding_ == Encoding::ascii ? read_ascii(e) : read_binary(e))) return false;
    // Both positions stand in the records by now, since check_counts lets no file through without
    // a face element and the first element read sets them. Bytes left over give a note, not a
    // failure.
    if (encoding_ == Encoding::ascii) {
      if (!words_.at_end())
        mesh_.notes.push_back(source_.path + ":" + std::to_string(words_.line()) +
                              ": left out what follows the last element the header gives");
    } else if (at_ < bytes_.size()) {
      mesh_.notes.push_back(source_.path + ": left out " +
                            plural(bytes_.size() - at_, "byte", "bytes") +
                            " after the last element the header gives");
    }
    // Only after every element, because the vertices may follow the faces in the file.
    colour_faces_from_vertices();
    // Tells the user of face_where whether it holds byte offsets or line numbers.
    mesh_.where_is_byte = encoding_ != Encoding::ascii;
    if (source_.progress) source_.progress(1.0);
    return true;
  }

 private:
  // ---- The header -------------------------------------------------------
  bool read_header() {
    std::size_t at = 0, line = 0;
    bool format_seen = false;
    for (;;) {
      if (at >= bytes_.size()) return fail_.at_line(line, "the header ends without 'end_header'");
      std::size_t end = bytes_.find('\n', at);
      if (end == std::string_view::npos) end = bytes_.size();
      const std::string_view text = bytes_.substr(at, end - at);
      // One past the newline, or one past the end of the bytes when the last line has none; that
      // is why data_ is held to the size below.
      at = end + 1;
      ++line;
      Words words(text);
      std::string_view w;
      if (!words.next(w)) continue;
      if (line == 1) {
        if (w != "ply" || words.next(w)) return fail_.at_line(1, "a PLY file begins with 'ply'");
        continue;
      }
      if (w == "end_header") {
        if (!format_seen) return fail_.at_line(line, "no 'format' line before 'end_header'");
        // The records begin at the very next byte after this line's newline. In binary nothing may
        // be skipped here, as a byte that looks like a space can be data.
        data_ = std::min(at, bytes_.size());
        header_lines_ = line;
        return true;
      }
      // Passed over before the arguments are gathered, so free text in a comment is never taken
      // for a keyword's arguments.
      if (w == "comment" || w == "obj_info") continue;
      const std::string_view keyword = w;
      std::vector<std::string_view> args;
      while (words.next(w))
        args.push_back(w);
      if (keyword == "format") {
        if (format_seen) return fail_.at_line(line, "a second 'format' line");
        if (args.size() != 2)
          return fail_.at_line(line, "'format' takes an encoding and a version");
        if (args[0] == "ascii")
          encoding_ = Encoding::ascii;
        else if (args[0] == "binary_little_endian")
          encoding_ = Encoding::little;
        else if (args[0] == "binary_big_endian")
          encoding_ = Encoding::big;
        else
          return fail_.at_line(line, "the encoding " + quoted(args[0]) +
                                         " is none of ascii, binary_little_endian and "
                                         "binary_big_endian");
        if (args[1] != "1.0")
          return fail_.at_line(line, "PLY version " + quoted(args[1]) + ": only 1.0 is taken");
        format_seen = true;
      } else if (keyword == "element") {
        // Properties need an element before them, so this test puts 'format' ahead of those too.
        if (!format_seen) return fail_.at_line(line, "an element before the 'format' line");
        int64_t count = 0;
        if (args.size() != 2 || !parse_integer(args[1], count) || count < 0)
          return fail_.at_line(line, "'element' takes a name and a count");
        Element e;
        e.name = std::string(args[0]);
        e.count = static_cast<std::size_t>(count);
        e.line = line;
        if (std::any_of(elements_.begin(), elements_.end(),
                        [&](const Element& o) { return o.name == e.name; }))
          return fail_.at_line(line, "a second element " + quoted(e.name));
        // Properties attach to the last element in the list, so the element must be in place
        // before its first 'property' line is read.
        elements_.push_back(std::move(e));
      } else if (keyword == "property") {
        if (elements_.empty()) return fail_.at_line(line, "a property before any element");
        Property p;
        std::size_t name_at = 1;
        if (!args.empty() && args[0] == "list") {
          if (args.size() != 4)
            return fail_.at_line(line,
                                 "'property list' takes the count's type, the items' type and a "
                                 "name");
          p.list = true;
          if (!type_of(args[1], p.count_type, line) || !type_of(args[2], p.type, line))
            return false;
          // The count steers how far the reader goes, and whole_at relies on its type being whole.
          if (is_float(p.count_type))
            return fail_.at_line(line, "a list's count is a whole number, not " + quoted(args[1]));
          // Where the name stands among the arguments: 'list uchar int vertex_indices' has it at
          // 3, 'float x' at 1.
          name_at = 3;
        } else {
          if (args.size() != 2) return fail_.at_line(line, "'property' takes a type and a name");
          if (!type_of(args[0], p.type, line)) return false;
        }
        p.name = std::string(args[name_at]);
        // Names must differ within an element because Roles keeps a single position for each
        // channel and axis.
        for (const Property& o : elements_.back().properties)
          if (o.name == p.name) return fail_.at_line(line, "a second property " + quoted(p.name));
        elements_.back().properties.push_back(std::move(p));
      } else {
        return fail_.at_line(line, quoted(keyword) +
                                       " is not a header line of PLY (format, element, property, "
                                       "comment, obj_info, end_header)");
      }
    }
  }

  // Sets the error itself when the word is unknown, so callers just pass the false on.
  bool type_of(std::string_view word, Type& type, std::size_t line) {
    for (const TypeName& t : type_names)
      if (word == t.name) {
        type = t.type;
        return true;
      }
    return fail_.at_line(line, quoted(word) + " is not a type of PLY");
  }

  // What the model takes of the vertex and face elements, and counts the
  // file can hold: each record needs a byte for each value in binary (its
  // size, in fact) and two in text (a digit and a space), before a single
  // array is sized from them.
  bool check_counts() {
    const Element* vertex = nullptr;
    const Element* face = nullptr;
    // The pointers and numbers taken here stay good because elements_ no longer changes once the
    // header is read.
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      Element& e = elements_[i];
      if (e.name == "vertex") vertex_ = static_cast<int>(i), vertex = &e;
      if (e.name == "face") face_ = static_cast<int>(i), face = &e;
    }
    if (vertex) {
      if (!find_roles(*vertex, vertex_roles_, false)) return false;
      if (vertex->count > max_model_vertices)
        return fail_.at_line(vertex->line, std::to_string(vertex->count) +
                                               " vertices: a model has at most " +
                                               std::to_string(max_model_vertices));
    }
    // A missing 'vertex' element is let through at this point; the first corner then fails in
    // take_corner, as the vertex count is 0.
    if (!face || face->count == 0)
      return fail_.file(face ? "no faces: the header's 'face' element holds none"
                             : "no faces: the header names no 'face' element");
    if (!find_roles(*face, face_roles_, true)) return false;
    if (face->count > max_model_faces)
      return fail_.at_line(face->line, std::to_string(face->count) +
                                           " faces: a model has at most " +
                                           std::to_string(max_model_faces));
    const std::size_t rest = bytes_.size() - data_;
    std::size_t need = 0;
    for (const Element& e : elements_) {
      std::size_t least = 0;
      // A list is reckoned at its count alone, since it may be empty. In binary, three floats and
      // a uchar-counted list come to 12 + 1 = 13 bytes a record.
      for (const Property& p : e.properties)
        least += encoding_ == Encoding::ascii ? 2 : size_of(p.list ? p.count_type : p.type);
      // Ahead of the test for no properties, so an element without properties passes as long as it
      // has no records either.
      if (e.count == 0) continue;
      if (least == 0)
        return fail_.at_line(e.line, "the element " + quoted(e.name) +
                                         " has no properties, so its records hold nothing");
      // The last value of the file may end without a space after it.
      const std::size_t room = rest + (encoding_ == Encoding::ascii ? 1 : 0) - need;
      // Divided rather than multiplied, as count * least could overflow on a huge count. With 100
      // bytes in binary and 12 a record, 8 records pass and 9 do not.
      if (e.count > room / least)
        return fail_.at_byte(bytes_.size(),
                             "the header promises more than follows: " + count_name(e, e.count) +
                                 " (line " + std::to_string(e.line) + ") need " +
                                 (encoding_ == Encoding::ascii
                                      ? "2 bytes a value or more"
                                      : "at least " + std::to_string(least) + " bytes each") +
                                 ", and " + plural(rest, "byte follows", "bytes follow") +
                                 " the header");
      need += e.count * least;
    }
    const std::size_t nv = vertex ? vertex->count : 0;
    mesh_.xyz.reserve(3 * nv);
    mesh_.face_start.reserve(face->count + 1);
    // A guess of triangles; faces with more corners make the array grow as they come.
    mesh_.corners.reserve(3 * face->count);
    mesh_.face_colour.reserve(face->count);
    mesh_.face_where.reserve(face->count);
    // The vertices' colours are stored only if they will be used: a face element with all three
    // channels wins over them.
    keep_vertex_rgb_ = vertex && vertex_roles_.has_rgb() && !face_roles_.has_rgb();
    if (keep_vertex_rgb_) vertex_rgb_.reserve(3 * nv);
    vertex_count_ = nv;
    return true;
  }

  // Finds by name which properties matter and stores their positions, failing if a needed one is
  // missing: x, y and z for vertices, the list of corners for faces. Colours are optional on both.
  bool find_roles(const Element& e, Roles& roles, bool face) {
    const char* axes[3] = {"x", "y", "z"};
    const char* channels[3] = {"red", "green", "blue"};
    for (std::size_t i = 0; i < e.properties.size(); ++i) {
      const Property& p = e.properties[i];
      for (int a = 0; a < 3; ++a) {
        if (!face && p.name == axes[a]) {
          if (p.list)
            return fail_.at_line(e.line,
                                 "the vertices' " + quoted(p.name) + " is a list, not a number");
          roles.xyz[a] = static_cast<int>(i);
        }
        // A channel declared as a list is ignored, not refused, unlike a coordinate, which the
        // model cannot do without.
        if (p.name == channels[a] && !p.list) roles.rgb[a] = static_cast<int>(i);
      }
      if (face && (p.name == "vertex_indices" || p.name == "vertex_index")) {
        if (!p.list)
          return fail_.at_line(e.line,
                               "the faces' " + quoted(p.name) + " is not a list of vertex numbers");
        if (is_float(p.type))
          return fail_.at_line(e.line, "the faces' " + quoted(p.name) +
                                           " holds whole numbers, not floating-point ones");
        // If an element has both spellings, the later list is the one used and the earlier is
        // skipped.
        roles.corners = static_cast<int>(i);
      }
    }
    if (face && roles.corners < 0)
      return fail_.at_line(e.line,
                           "the 'face' element has no list 'vertex_indices' (or 'vertex_index')");
    if (!face)
      for (int a = 0; a < 3; ++a)
        if (roles.xyz[a] < 0)
          return fail_.at_line(
              e.line, std::string("the 'vertex' element has no property '") + axes[a] + "'");
    return true;
  }

  static std::string count_name(const Element& e, std::size_t n) {
    if (e.name == "vertex") return plural(n, "vertex", "vertices");
    if (e.name == "face") return plural(n, "face", "faces");
    return std::to_string(n) + " " + quoted(e.name) + (n == 1 ? " element" : " elements");
  }

  // ---- The records --------------------------------------------------------
  // What a record gives the model, as it is read.
  struct Record {
    double xyz[3] = {0, 0, 0};
    double rgb[3] = {0, 0, 0};
    std::size_t where = 0;  // its line, or its first byte
  };

  // Compares addresses, so it works only on a reference into elements_, not on a copy of an
  // element.
  bool is_vertex(const Element& e) const {
    return vertex_ >= 0 && &e == &elements_[static_cast<std::size_t>(vertex_)];
  }
  bool is_face(const Element& e) const {
    return face_ >= 0 && &e == &elements_[static_cast<std::size_t>(face_)];
  }

  // The meaning of where depends on the encoding: a line number for text, a byte offset for
  // binary. Record::where follows the same rule.
  bool fail_at(std::size_t where, const std::string& what) const {
    return encoding_ == Encoding::ascii ? fail_.at_line(where, what) : fail_.at_byte(where, what);
  }

  // A record's colour channel: a whole number 0..255, or a fraction 0..1.
  bool colour_value(const Element& e, std::size_t record, const Property& p, double value,
                    std::size_t where, double& out) const {
    const bool fraction = is_float(p.type);
    const double top = fraction ? 1.0 : 255.0;
    // Written as a negation so that NaN, for which both comparisons are false, is refused along
    // with values out of range.
    if (!(value >= 0 && value <= top)) {
      char text[48];
      std::snprintf(text, sizeof text, "%.9g", value);
      return fail_at(where, std::string(e.name == "face" ? "face " : "vertex ") +
                                std::to_string(record) + "'s " + quoted(p.name) + " is " + text +
                                ": a colour of type " + type_label(p.type) + " takes " +
                                (fraction ? "0.0 to 1.0" : "0 to 255"));
    }
    // From here on both kinds share the scale 0 to 255: a float 0.5 becomes 127.5, a uchar 128
    // stays 128.
    out = fraction ? value * 255.0 : value;
    return true;
  }

  static const char* type_label(Type t) {
    for (const TypeName& n : type_names)
      if (n.type == t) return n.name;
    return "?";
  }

  // A finished vertex record: its coordinates as floats (finite), its colour.
  bool take_vertex(const Element& e, std::size_t index, const Record& r) {
    for (int a = 0; a < 3; ++a) {
      const double v = r.xyz[a];
      // The negated test catches NaN as well. A double such as 1e39 is finite but greater than the
      // largest float, so it is stopped before the cast, which could not represent it.
      if (!(std::fabs(v) <= std::numeric_limits<float>::max())) {
        const Property& p = e.properties[static_cast<std::size_t>(vertex_roles_.xyz[a])];
        return fail_at(r.where, "vertex " + std::to_string(index) + "'s " + quoted(p.name) +
                                    (std::isnan(v)   ? " is not a finite number (NaN)"
                                     : std::isinf(v) ? " is not a finite number (infinite)"
                                                     : " is beyond the range of a float"));
      }
      mesh_.xyz.push_back(static_cast<float>(v));
    }
    // Three floats a vertex in the order of mesh_.xyz, so the colour of vertex v starts at 3 * v.
    if (keep_vertex_rgb_)
      for (int c = 0; c < 3; ++c)
        vertex_rgb_.push_back(static_cast<float>(r.rgb[c]));
    return true;
  }

  // Vets a face's number of corners before any of them is read or stored. Testing for less than 3
  // first leaves n positive, so the unsigned casts that follow keep its value; the limit for one
  // face then keeps the sum with the corners so far small.
  bool begin_face(std::size_t index, int64_t n, std::size_t where) {
    if (n < 3)
      return fail_at(where,
                     "face " + std::to_string(index) + " has " +
                         plural(n < 0 ? 0 : static_cast<std::size_t>(n), "corner", "corners") +
                         ": a face needs three corners or more");
    if (static_cast<uint64_t>(n) > max_face_corners)
      return fail_at(where, "face " + std::to_string(index) + " has " + std::to_string(n) +
                                " corners: a face has at most " + std::to_string(max_face_corners));
    if (mesh_.corners.size() + static_cast<std::size_t>(n) > max_corners_total)
      return fail_at(where, "face " + std::to_string(index) + " takes the corners past the " +
                                std::to_string(max_corners_total) + " a model may have");
    return true;
  }

  // Appends one corner to the face being read. Every number stored is below vertex_count_, which
  // colour_faces_from_vertices depends on when it indexes with it.
  bool take_corner(std::size_t face, int64_t v, std::size_t where) {
    if (v < 0 || static_cast<uint64_t>(v) >= vertex_count_)
      return fail_at(where,
                     "face " + std::to_string(face) + ": vertex " + std::to_string(v) +
                         (vertex_count_ == 0 ? " does not exist: the file has no vertices"
                                             : " does not exist: the vertices are numbered 0 to " +
                                                   std::to_string(vertex_count_ - 1)));
    mesh_.corners.push_back(static_cast<uint32_t>(v));
    return true;
  }

  // Closes a face once its whole record is read, since the colour may stand before or after the
  // list of corners. The stored position is the end of this face and the start of the next.
  void end_face(const Record& r) {
    mesh_.face_start.push_back(static_cast<uint32_t>(mesh_.corners.size()));
    mesh_.face_colour.push_back(face_roles_.has_rgb() ? nearest_colour(r.rgb[0], r.rgb[1], r.rgb[2])
                                                      : static_cast<int8_t>(-1));
    mesh_.face_where.push_back(static_cast<uint32_t>(r.where));
  }

  // The faces' colours from their corners' when the faces give none.
  void colour_faces_from_vertices() {
    // Empty when the faces have their own colours or the vertices have none; face_colour then
    // stays as end_face set it.
    if (vertex_rgb_.empty()) return;
    for (std::size_t j = 0; j < mesh_.face_count(); ++j) {
      double sum[3] = {0, 0, 0};
      const std::size_t from = mesh_.face_start[j], to = mesh_.face_start[j + 1];
      for (std::size_t k = from; k < to; ++k)
        for (int c = 0; c < 3; ++c)
          sum[c] += vertex_rgb_[3 * mesh_.corners[k] + static_cast<std::size_t>(c)];
      // At least 3, as begin_face refuses smaller faces, so the division is sound. Corners with
      // red 255, 255 and 0 give 510 / 3 = 170.
      const auto n = static_cast<double>(to - from);
      mesh_.face_colour[j] = nearest_colour(sum[0] / n, sum[1] / n, sum[2] / n);
    }
  }

  // ---- Text ---------------------------------------------------------------
  bool read_ascii(const Element& e) {
    // Started on the first element, when data_ is known, and only then: starting again for the
    // next element would go back to the first record. Lines are numbered on from the header's
    // last.
    if (!ascii_started_) {
      words_ = Words(bytes_, data_, header_lines_ + 1);
      ascii_started_ = true;
    }
    const bool vertex = is_vertex(e), face = is_face(e);
    const Roles* roles = vertex ? &vertex_roles_ : face ? &face_roles_ : nullptr;
    std::string_view w;
    std::string why;
    for (std::size_t i = 0; i < e.count; ++i) {
      progress_.at(words_.offset());
      Record r;
      for (std::size_t k = 0; k < e.properties.size(); ++k) {
        const Property& p = e.properties[k];
        // Words are taken one after another whatever the line breaks, so a record may spread over
        // several lines or share one.
        if (!words_.next(w)) return ended(e, i, words_.line());
        // Asked after next, which may have moved on to a later line; the record is then placed at
        // its first word.
        if (k == 0) r.where = words_.line();
        const int role = role_of(roles, k);
        if (p.list) {
          int64_t n = 0;
          if (!parse_integer(w, n) || n < 0)
            return fail_.at_line(words_.line(),
                                 quoted(w) + " is not a count of the list " + quoted(p.name));
          const bool corners = face && role == corner_role;
          if (corners && !begin_face(i, n, words_.line())) return false;
          // A list the model does not use has no limit on n, but each turn takes a word, so a
          // false count stops at the end of the file.
          for (int64_t m = 0; m < n; ++m) {
            if (!words_.next(w)) return ended(e, i, words_.line());
            if (!corners) continue;
            int64_t v = 0;
            if (!parse_integer(w, v))
              return fail_.at_line(words_.line(), quoted(w) + " is not a vertex number");
            if (!take_corner(i, v, words_.line())) return false;
          }
          continue;
        }
        if (role < 0) continue;  // skipped: any word
        if (role < 3) {
          float f = 0;
          // Read straight to float: going through double would round twice and could miss the
          // float nearest to the decimal. Held as a double in the record, the value is unchanged
          // when take_vertex casts it back.
          if (!parse_float(w, f, why)) return fail_.at_line(words_.line(), why);
          r.xyz[role] = f;
        } else {
          // Only 3 to 5 arrive here, because corner_role belongs to a list and lists have been
          // dealt with above.
          double d = 0;
          if (!parse_double(w, d, why)) return fail_.at_line(words_.line(), why);
          if (!colour_value(e, i, p, d, words_.line(), r.rgb[role - 3])) return false;
        }
      }
      if (vertex && !take_vertex(e, i, r)) return false;
      if (face) end_face(r);
    }
    return true;
  }

  // The first number after the coordinates (0 to 2) and the channels (3 to 5); it must stay
  // outside both ranges, since the readers index xyz with role and rgb with role - 3.
  static constexpr int corner_role = 6;
  // The property's part in the model: 0..2 a coordinate, 3..5 a colour
  // channel, corner_role the face's corners, -1 none.
  static int role_of(const Roles* roles, std::size_t k) {
    if (!roles) return -1;
    const int i = static_cast<int>(k);
    for (int a = 0; a < 3; ++a) {
      if (roles->xyz[a] == i) return a;
      // Without all three channels a lone one gets -1, so its values are neither kept nor checked
      // for range.
      if (roles->rgb[a] == i && roles->has_rgb()) return 3 + a;
    }
    return roles->corners == i ? corner_role : -1;
  }

  // Here whole is the number of records read completely; the one cut short is not counted.
  bool ended(const Element& e, std::size_t whole, std::size_t where) const {
    return fail_at(where, "the file ends after " + count_name(e, whole) + " of the " +
                              std::to_string(e.count) + " its header (line " +
                              std::to_string(e.line) + ") gives");
  }

  // ---- Binary -------------------------------------------------------------
  double value_at(Type t, const unsigned char* p) const {
    const bool big = encoding_ == Encoding::big;
    switch (t) {
      case Type::i8:
        return static_cast<int8_t>(p[0]);
      case Type::u8:
        return p[0];
      case Type::i16:
        // The cast brings back the sign: FF FE in big-endian order is 65534 unsigned and -2 as a
        // short.
        return static_cast<int16_t>(big ? be16(p) : le16(p));
      case Type::u16:
        return big ? be16(p) : le16(p);
      case Type::i32:
        return static_cast<int32_t>(big ? be32(p) : le32(p));
      case Type::u32:
        return big ? be32(p) : le32(p);
      case Type::f32: {
        const uint32_t bits = big ? be32(p) : le32(p);
        float f;
        // Copies the bit pattern into the float; a cast would convert the integer's value instead.
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
      case Type::f64: {
        const uint64_t bits = big ? be64(p) : le64(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
    }
    return 0;
  }

  // Called for list counts and corner numbers alone, whose types the header checks have found to
  // be whole.
  int64_t whole_at(Type t, const unsigned char* p) const {
    return static_cast<int64_t>(value_at(t, p));  // the types are whole: exact
  }

  bool read_binary(const Element& e) {
    // Zero can stand for 'not started' because the header comes first, so data_ is never 0.
    if (at_ == 0) at_ = data_;
    if (e.count == 0) return true;
    const bool vertex = is_vertex(e), face = is_face(e);
    const Roles* roles = vertex ? &vertex_roles_ : face ? &face_roles_ : nullptr;
    // An element of fixed-size records skipped whole.
    if (!roles && std::none_of(e.properties.begin(), e.properties.end(),
                               [](const Property& p) { return p.list; })) {
      std::size_t size = 0;
      for (const Property& p : e.properties)
        size += size_of(p.type);
      // The size is above zero: check_counts refuses an element that has records but no
      // properties. Counting the records that fit avoids an overflow in count * size and gives the
      // number for the message: 100 bytes left at 12 each hold 8.
      const std::size_t whole = (bytes_.size() - at_) / size;
      if (e.count > whole) return ended(e, whole, bytes_.size());
      at_ += e.count * size;
      return true;
    }
    const std::size_t n = bytes_.size();
    for (std::size_t i = 0; i < e.count; ++i) {
      progress_.at(at_);
      Record r;
      r.where = at_;
      for (std::size_t k = 0; k < e.properties.size(); ++k) {
        const Property& p = e.properties[k];
        const int role = role_of(roles, k);
        if (p.list) {
          const std::size_t cs = size_of(p.count_type);
          // at_ never passes n, as each step forward is checked first, so the difference cannot
          // wrap.
          if (n - at_ < cs) return ended(e, i, n);
          const int64_t count = whole_at(p.count_type, u_ + at_);
          const std::size_t count_at = at_;
          at_ += cs;
          const bool corners = face && role == corner_role;
          // Before the general test for a negative count, so a negative number of corners is
          // reported as a fault of that face.
          if (corners && !begin_face(i, count, r.where)) return false;
          if (count < 0)
            return fail_.at_byte(count_at, "a negative count of the list " + quoted(p.name));
          const std::size_t is = size_of(p.type);
          // Settles at once that the whole list is there, so the loop below reads without further
          // checks. With 10 bytes left and items of 4, a count of 2 passes and 3 does not. The
          // cast needs count to be non-negative, which the test above ensures.
          if (static_cast<uint64_t>(count) > (n - at_) / is) return ended(e, i, n);
          if (corners) {
            for (int64_t m = 0; m < count; ++m, at_ += is)
              if (!take_corner(i, whole_at(p.type, u_ + at_), at_)) return false;
          } else {
            at_ += static_cast<std::size_t>(count) * is;
          }
          continue;
        }
        const std::size_t s = size_of(p.type);
        if (n - at_ < s) return ended(e, i, n);
        if (role >= 0 && role < 3) {
          // Kept as a double until take_vertex, which checks the range and then rounds a single
          // time.
          r.xyz[role] = value_at(p.type, u_ + at_);
        } else if (role >= 3 && role < 6) {
          if (!colour_value(e, i, p, value_at(p.type, u_ + at_), at_, r.rgb[role - 3]))
            return false;
        }
        // Skipped properties (role -1) come here too: their bytes are passed over without being
        // decoded.
        at_ += s;
      }
      if (vertex && !take_vertex(e, i, r)) return false;
      if (face) end_face(r);
    }
    return true;
  }

  const ModelSource& source_;
  std::string_view bytes_;
  const unsigned char* u_;
  Mesh& mesh_;
  const Fail& fail_;
  ProgressEvery progress_;
  Encoding encoding_ = Encoding::ascii;
  std::vector<Element> elements_;
  std::size_t data_ = 0;  // where the records start
  std::size_t header_lines_ = 0;
  int vertex_ = -1, face_ = -1;
  Roles vertex_roles_, face_roles_;
  std::size_t vertex_count_ = 0;
  bool keep_vertex_rgb_ = false;
  std::vector<float> vertex_rgb_;  // 0..255, when the faces' colours come from them
  // Empty until read_ascii puts it at data_.
  Words words_{std::string_view{}};
  bool ascii_started_ = false;
  std::size_t at_ = 0;  // the next byte of binary records
};

}  // namespace

bool read_ply(const ModelSource& source, Mesh& mesh, std::string& error) {
  const Fail fail(source.path, error);
  // Cleared at the start because the reader only appends to the mesh's arrays.
  mesh = Mesh{};
  mesh.up = UpAxis::y;
  // Ahead of the reader, so a file over the limit is refused before its header is searched.
  if (!within_file_limit(source, fail)) return false;
  PlyReader reader(source, mesh, fail);
  if (reader.read()) return true;
  // What was read before the failure is thrown away, so a caller given false never holds half a
  // model.
  mesh = Mesh{};
  return false;
}
