// glTF 2.0 in its three packagings: a .gltf (JSON) with its buffers in
// files beside it (source.open_beside) or in data URIs, and a .glb (the
// JSON and a binary chunk in one file); see mesh.h. Every triangle
// primitive of every mesh a node of the scene places, through the node
// hierarchy (the default scene's, else every scene's, else every root
// node's; with no nodes at all, every mesh where it stands), is taken with
// its positions as the buffers store them, moved by the node's transform
// in double and rounded once to float; a transform that mirrors (a negative
// determinant) turns the winding round, as the format says. A primitive's
// material's baseColorFactor is its faces' colour. Indexed or not, indices
// of 8, 16 or 32 bits; sparse accessors are refused in a line of their own.
//
// Every count and offset is checked against what holds it (an accessor
// within its buffer view, the view within its buffer, the buffer within its
// bytes) before anything is read. The JSON is parsed by nlohmann/json
// without exceptions (the page's build has none), after a scan that refuses
// nesting deeper than any glTF needs; a member of the wrong type is refused,
// never converted. Where a face was read (Mesh::face_where) is the byte of
// its first index, or of its first position when it has none, in the bytes
// that hold it: the .glb itself, or the buffer's own file or data.
#define JSON_NOEXCEPTION 1
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"
#include "launcher/model/read_support.h"

using namespace model_read;
using json = nlohmann::json;

namespace {

// Counts open braces and brackets together: the 64th level is taken, the 65th refused.
constexpr std::size_t max_json_depth = 64;
constexpr uint32_t chunk_json = 0x4E4F534A;
constexpr uint32_t chunk_bin = 0x004E4942;

// The parser's own DOM builder, told where the text stops being JSON.
struct DomParser : nlohmann::detail::json_sax_dom_parser<json> {
  // The false tells the base class not to throw on an error, which a build without exceptions
  // could not do.
  explicit DomParser(json& root) : json_sax_dom_parser(root, false) {}
  // Hides the base's handler of the same name; sax_parse calls it through the DomParser type, so
  // no virtual call is needed. Returning false stops the parse.
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception&) {
    where = position;
    last = token;
    return false;
  }
  std::size_t where = 0;
  std::string last;
};

// Column-major 4x4, as glTF writes matrices.
using Matrix = std::array<double, 16>;

Matrix identity() {
  Matrix m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

// The product applies b first and a second, so a child's matrix goes on the right of its parent's.
// Element (row, col) is at col * 4 + row.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(col * 4 + k)];
      c[static_cast<std::size_t>(col * 4 + row)] = s;
    }
  return c;
}

// The determinant of the upper left 3x3 alone, since a translation cannot mirror. A scale of (-1,
// 1, 1) gives -1, a pure rotation 1.
double determinant3(const Matrix& m) {
  return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
         m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Filled by buffer() when a view first needs it. Elements keeps pointers to these, and bytes may
// view owned, so a Buffer must not be moved or its owned string changed once it is ready.
struct Buffer {
  // Set last, after the length check, so a buffer that failed part way never passes as loaded.
  bool ready = false;
  std::string owned;       // a file's or a data URI's bytes
  std::string_view bytes;  // byteLength of them
  std::string label;       // the start of messages about its bytes
  // Not 0 only for the glb's binary chunk, whose bytes are reported by their place in the whole
  // .glb.
  std::size_t base = 0;    // the offset of its first byte in what label names
};

// A stride of 0 means the view gave none; accessor() then packs the elements end to end.
struct View {
  std::size_t buffer = 0, offset = 0, length = 0, stride = 0;
};

// Reads one file, once: read() unpacks and parses, place() lists the mesh placements, and take()
// appends the triangles of each to the mesh. Accessors, views and buffers are resolved only from
// take(), each step checking its range against the next one down. A method that returns false has
// already reported through fail_, so callers just pass the false on. The source, mesh and Fail are
// held by reference and must outlive the reader.
class GltfReader {
 public:
  GltfReader(const ModelSource& source, Mesh& mesh, const Fail& fail)
      : source_(source), mesh_(mesh), fail_(fail) {}

  // The order matters: the tables point into the parsed document, place() needs the tables, and
  // the progress total needs every placement. On failure the mesh may be partly filled; read_gltf
  // clears it.
  bool read() {
    std::string_view text = source_.bytes;
    std::size_t json_at = 0;
    if (source_.bytes.substr(0, 4) == "glTF") {
      if (!read_glb(text, json_at)) return false;
    }
    if (!parse(text, json_at)) return false;
    if (!check_asset()) return false;
    if (!count_tables()) return false;
    std::vector<Instance> instances;
    if (!place(instances)) return false;
    // The work of all placements is summed before the first is taken, so progress runs once from
    // start to end and not afresh for each mesh.
    std::size_t total = 0;
    for (const Instance& i : instances)
      total += i.work;
    progress_.emplace(source_.progress, total);
    for (const Instance& i : instances)
      if (!take(i)) return false;
    if (left_out_ > 0)
      mesh_.notes.push_back(source_.path + ": left out " +
                            plural(left_out_, "primitive", "primitives") +
                            " of points, lines, strips or fans");
    if (mesh_.face_count() == 0) return fail_.file("no faces: the scene places no triangles");
    // The total is an estimate that also counts primitives later left out, so the end is reported
    // outright.
    if (source_.progress) source_.progress(1.0);
    return true;
  }

 private:
  // ---- The packaging and the JSON --------------------------------------
  bool read_glb(std::string_view& text, std::size_t& json_at) {
    // On success text is narrowed to the JSON chunk and json_at is its offset in the file, so that
    // parse() can report errors by the byte of the .glb.
    const std::string_view b = source_.bytes;
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    if (b.size() < 12) return fail_.at_byte(b.size(), "the file ends within the glb header");
    const uint32_t version = le32(u + 4);
    if (version != 2)
      return fail_.at_byte(4, "glb version " + std::to_string(version) + ": only 2 is taken");
    const uint32_t length = le32(u + 8);
    // A file longer than its header says is accepted: the chunk walk stops at length, and whatever
    // follows is ignored.
    if (length > b.size())
      return fail_.at_byte(b.size(), "the file ends before the " + std::to_string(length) +
                                         " bytes its header gives (byte 8)");
    std::size_t at = 12;
    bool json_seen = false;
    while (at < length) {
      // As at is below length, the subtraction cannot wrap. With length 100 and at 12, 88 bytes
      // remain: 8 for the chunk's header and at most 80 for its data.
      if (length - at < 8) return fail_.at_byte(at, "a chunk's header cut short");
      const uint32_t size = le32(u + at), type = le32(u + at + 4);
      // Compared with what remains instead of adding size to at, a sum that could wrap where
      // size_t has 32 bits.
      if (size > length - at - 8)
        return fail_.at_byte(at, "a chunk of " + std::to_string(size) +
                                     " bytes reaches past the file's end (byte " +
                                     std::to_string(length) + ")");
      // The first chunk has to be the JSON. After it the first binary chunk is kept, and any other
      // chunk is stepped over unread.
      if (!json_seen) {
        if (type != chunk_json) return fail_.at_byte(at + 4, "the first chunk is not JSON");
        text = b.substr(at + 8, size);
        json_at = at + 8;
        json_seen = true;
      } else if (type == chunk_bin && !has_bin_) {
        has_bin_ = true;
        bin_ = b.substr(at + 8, size);
        bin_at_ = at + 8;
      }
      at += 8 + size;
    }
    if (!json_seen) return fail_.at_byte(12, "no JSON chunk");
    return true;
  }

  bool parse(std::string_view text, std::size_t json_at) {
    // Nesting, counted outside strings.
    std::size_t depth = 0;
    // Braces inside strings must not count, or a name such as "{{{" would add three levels.
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (in_string) {
        // Skips the escaped character, so that \" does not end the string and a doubled backslash
        // does not hide the quote after it.
        if (c == '\\')
          ++i;
        else if (c == '"')
          in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        if (++depth > max_json_depth)
          return fail_.at_byte(json_at + i, "the JSON nests deeper than " +
                                                std::to_string(max_json_depth) +
                                                " levels, more than any glTF needs");
      } else if ((c == '}' || c == ']') && depth > 0) {
        // The depth > 0 test above keeps a stray closing bracket from wrapping the count; the
        // parser reports such a bracket itself.
        --depth;
      }
    }
    DomParser dom(doc_);
    if (!json::sax_parse(text.begin(), text.end(), &dom)) {
      // The parser counts the characters it has read, the offending one included, so position 5
      // means the byte at offset 4. The test for 0 keeps the subtraction from wrapping.
      const std::size_t where = dom.where > 0 ? dom.where - 1 : 0;
      return fail_.at_byte(json_at + where,
                           "not well-formed JSON (at " + model_read::quoted(dom.last) + ")");
    }
    if (!doc_.is_object()) return fail_.file("the JSON is not an object, as a glTF's is");
    return true;
  }

  bool check_asset() {
    const json* asset = member(doc_, "asset");
    const json* version = asset ? member(*asset, "version") : nullptr;
    // The type is tested before the value is taken, here and throughout: with exceptions off,
    // asking the library for the wrong type ends the program instead of returning an error.
    if (!version || !version->is_string()) return fail_.file("no asset.version: not a glTF file");
    const std::string& v = version->get_ref<const std::string&>();
    // Takes "2.0" and "2.1", but neither "2" nor "20.0".
    if (v.substr(0, 2) != "2.")
      return fail_.file("glTF version " + model_read::quoted(v) + ": only 2.x is taken");
    // An extension that stores the positions or indices otherwise
    // (compressed, quantized) is refused; any other a file needs (its
    // textures' or materials') leaves the faces as they are, said in a note.
    if (const json* required = member(doc_, "extensionsRequired")) {
      if (!required->is_array()) return fail_.file("'extensionsRequired' is not a list");
      static constexpr const char* geometry[] = {
          "KHR_draco_mesh_compression", "EXT_meshopt_compression", "KHR_meshopt_compression",
          "KHR_mesh_quantization"};
      std::string others;
      for (const json& e : *required) {
        // An entry that is not a string goes on as "?", which matches no geometry extension and so
        // ends up in the note.
        const std::string name = e.is_string() ? e.get<std::string>() : "?";
        for (const char* g : geometry)
          if (name == g)
            return fail_.file("the file needs the extension " + model_read::quoted(name) +
                              ", which stores its meshes in a way not taken");
        others += (others.empty() ? "" : ", ") + model_read::quoted(name);
      }
      if (!others.empty())
        mesh_.notes.push_back(source_.path + ": the file needs " + others +
                              ", left out: the faces are read without it");
    }
    return true;
  }

  // ---- JSON members, of the types they must be ----------------------------
  static const json* member(const json& object, const char* name) {
    // An absent member and a holder that is not an object both give null, so callers can chain
    // lookups without testing each level.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
  }

  // A table of the document ("nodes", "meshes", ...): an array, or absent.
  bool table(const char* name, const json*& out) {
    // A member that is present but null in the JSON is not an array, so it is refused and not
    // taken as absent.
    out = member(doc_, name);
    if (out && !out->is_array()) return fail_.file(model_read::quoted(name) + " is not a list");
    return true;
  }

  // An absent table has size 0, so index_value refuses every index into it before the null pointer
  // could be followed.
  static std::size_t size_of(const json* t) { return t ? t->size() : 0; }

  // A whole number from 0, below 2^32 (every size here is less than a
  // file's); a member absent is refused when required, else out stays.
  bool whole(const json& object, const char* name, const std::string& where, std::size_t& out,
             bool required) {
    const json* m = member(object, name);
    if (!m) return required ? fail_.file(where + " has no " + model_read::quoted(name)) : true;
    return index_value(*m, name, where, nullptr, 0, out);
  }

  // An entry of a table of `count` entries, each a `what` ("accessor"), or
  // with no what any whole number; where is "" for the document's members.
  bool index_value(const json& m, const char* name, const std::string& where, const char* what,
                   std::size_t count, std::size_t& out) {
    const std::string at = (where.empty() ? "" : where + ": ") + model_read::quoted(name);
    // Going through double lets 3.0 pass as 3, while 3.5 and -1 are refused. What is not a number
    // becomes -1 and fails the same test. The upper limit makes the cast to size_t fit even at 32
    // bits.
    const double d = m.is_number() ? m.get<double>() : -1;
    if (!(d >= 0 && d <= 4294967295.0 && d == std::floor(d)))
      return fail_.file(at + " is not a whole number from 0");
    out = static_cast<std::size_t>(d);
    // Once this has passed, callers subscript the table with out and make no further check.
    if (what && out >= count)
      return fail_.file(at + " names " + what + " " + std::to_string(out) + ", and the file has " +
                        (count == 0 ? "none" : std::to_string(count)));
    return true;
  }

  bool index(const json& object, const char* name, const std::string& where, const char* what,
             std::size_t count, std::size_t& out, bool required) {
    const json* m = member(object, name);
    if (!m) return required ? fail_.file(where + " has no " + model_read::quoted(name)) : true;
    return index_value(*m, name, where, what, count, out);
  }

  // n finite numbers.
  bool numbers(const json& object, const char* name, const std::string& where, std::size_t n,
               double* out, bool& present) {
    // Absence is not an error: the result is true, present stays false and out keeps the caller's
    // defaults. On failure, out may already hold some of the numbers.
    present = false;
    const json* m = member(object, name);
    if (!m) return true;
    if (!m->is_array() || m->size() != n)
      return fail_.file(where + ": " + model_read::quoted(name) + " is not a list of " +
                        std::to_string(n) + " numbers");
    for (std::size_t i = 0; i < n; ++i) {
      const json& e = (*m)[i];
      if (!e.is_number() || !std::isfinite(e.get<double>()))
        return fail_.file(where + ": " + model_read::quoted(name) + " is not a list of " +
                          std::to_string(n) + " finite numbers");
      out[i] = e.get<double>();
    }
    present = true;
    return true;
  }

  bool count_tables() {
    if (!table("nodes", nodes_) || !table("meshes", meshes_) || !table("accessors", accessors_) ||
        !table("bufferViews", views_) || !table("buffers", buffers_json_) ||
        !table("materials", materials_) || !table("scenes", scenes_))
      return false;
    // The only time the vector is sized. Growing it later would break the Buffer pointers that
    // Elements holds.
    buffers_.resize(size_of(buffers_json_));
    return true;
  }

  // ---- The scene ----------------------------------------------------------
  struct Instance {
    std::size_t mesh = 0;
    std::size_t node = 0;  // for messages
    bool placed = false;   // by a node (else: a mesh where it stands)
    Matrix m = identity();
    std::size_t work = 0;  // positions and indices to read, for progress
  };

  // Gathers the root nodes by the first rule that applies, then walks down from each, carrying the
  // parent's world matrix. A mesh named by two nodes gives two instances, so its vertices are
  // stored twice.
  bool place(std::vector<Instance>& out) {
    const std::size_t n_nodes = size_of(nodes_);
    std::vector<std::size_t> roots;
    // Only the member's presence is tested here, so a malformed scene number is refused by index()
    // and does not fall through to the other rules.
    if (member(doc_, "scene")) {
      std::size_t scene = 0;
      if (!index(doc_, "scene", "", "scene", size_of(scenes_), scene, true)) return false;
      if (!scene_roots(scene, roots)) return false;
    } else if (size_of(scenes_) > 0) {
      for (std::size_t s = 0; s < scenes_->size(); ++s)
        if (!scene_roots(s, roots)) return false;
    } else if (n_nodes > 0) {
      // A root is a node that no other lists as its child. If nodes 0 and 1 list each other,
      // neither is a root, nothing is placed, and read() ends with its message of no faces.
      std::vector<bool> child(n_nodes, false);
      for (std::size_t i = 0; i < n_nodes; ++i) {
        std::vector<std::size_t> children;
        if (!children_of(i, children)) return false;
        for (std::size_t c : children)
          child[c] = true;
      }
      for (std::size_t i = 0; i < n_nodes; ++i)
        if (!child[i]) roots.push_back(i);
    } else {
      // These instances keep placed false, so take() copies the positions without any matrix
      // arithmetic.
      for (std::size_t m = 0; m < size_of(meshes_); ++m) {
        Instance i;
        i.mesh = m;
        if (!estimate(i)) return false;
        out.push_back(i);
      }
      return true;
    }
    // Depth first, without recursion; a node reached twice is a loop or a
    // node of two parents, which glTF does not allow.
    std::vector<bool> seen(n_nodes, false);
    // Each entry pairs a node still to visit with the world matrix of its parent.
    std::vector<std::pair<std::size_t, Matrix>> stack;
    for (std::size_t r : roots) {
      if (seen[r]) continue;  // a root of two scenes: placed once
      stack.push_back({r, identity()});
      while (!stack.empty()) {
        // Copied, not bound by reference, because pop_back() destroys the entry on the next line.
        const auto [node, parent] = stack.back();
        stack.pop_back();
        if (seen[node])
          return fail_.file("node " + std::to_string(node) +
                            " is reached twice in the node hierarchy (a loop, or two parents)");
        seen[node] = true;
        const std::string where = "node " + std::to_string(node);
        const json& n = (*nodes_)[node];
        if (!n.is_object()) return fail_.file(where + " is not an object");
        Matrix local;
        if (!local_matrix(n, where, local)) return false;
        // The node's own transform acts first and its parent's after it. A node without a mesh
        // still hands this matrix to its children.
        const Matrix world = multiply(parent, local);
        std::size_t mesh = 0;
        if (member(n, "mesh")) {
          if (!index(n, "mesh", where, "mesh", size_of(meshes_), mesh, true)) return false;
          Instance i;
          i.mesh = mesh;
          i.node = node;
          i.placed = true;
          i.m = world;
          if (!estimate(i)) return false;
          out.push_back(i);
        }
        std::vector<std::size_t> children;
        if (!children_of(node, children)) return false;
        // Pushed last to first, so they come off the stack in the file's order: for children [4,
        // 7], 7 is pushed, then 4, and 4 is visited next with all below it.
        for (auto c = children.rbegin(); c != children.rend(); ++c)
          stack.push_back({*c, world});
      }
    }
    return true;
  }

  // Appends to roots and does not clear it, so that the roots of several scenes collect in one
  // list. A scene without 'nodes' adds none.
  bool scene_roots(std::size_t scene, std::vector<std::size_t>& roots) {
    const json& s = (*scenes_)[scene];
    const std::string where = "scene " + std::to_string(scene);
    const json* list = member(s, "nodes");
    if (!list) return true;
    if (!list->is_array()) return fail_.file(where + ": 'nodes' is not a list");
    for (const json& e : *list) {
      std::size_t r = 0;
      if (!index_value(e, "nodes", where, "node", size_of(nodes_), r)) return false;
      roots.push_back(r);
    }
    return true;
  }

  // Checks the numbers against the node table, so place() can use them as subscripts. A node
  // without the member is a leaf.
  bool children_of(std::size_t node, std::vector<std::size_t>& out) {
    const json* list = member((*nodes_)[node], "children");
    if (!list) return true;
    const std::string where = "node " + std::to_string(node);
    if (!list->is_array()) return fail_.file(where + ": 'children' is not a list");
    for (const json& e : *list) {
      std::size_t c = 0;
      if (!index_value(e, "children", where, "node", size_of(nodes_), c)) return false;
      out.push_back(c);
    }
    return true;
  }

  // A given matrix is used as it stands, and the node's translation, rotation and scale are then
  // not looked at. Otherwise the three are combined as translation * rotation * scale.
  bool local_matrix(const json& n, const std::string& where, Matrix& m) {
    bool present = false;
    if (!numbers(n, "matrix", where, 16, m.data(), present)) return false;
    if (present) return true;
    // The defaults leave a point where it is, so any of the three members may be absent.
    double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    if (!numbers(n, "translation", where, 3, t, present) ||
        !numbers(n, "rotation", where, 4, r, present) || !numbers(n, "scale", where, 3, s, present))
      return false;
    // The unit quaternion (x, y, z, w) as a rotation matrix, then the scale.
    const double x = r[0], y = r[1], z = r[2], w = r[3];
    // Written column by column, each line being where one axis goes. For a quarter turn about z,
    // (0, 0, 0.7071, 0.7071), the first line comes to about (0, 1, 0): +x turns to +y.
    const double rot[9] = {
        1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    m = identity();
    // Multiplying a whole column by its axis's scale makes the scale act before the rotation.
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row)
        m[static_cast<std::size_t>(col * 4 + row)] = rot[col * 3 + row] * s[col];
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
    return true;
  }

  // The positions and indices a mesh's primitives will read, from their
  // accessors' counts (checked in full when they are read).
  bool estimate(Instance& i) {
    // Unusable accessor references are passed over here without a message, since take() reports
    // them with more detail. Only a mesh without its list of primitives fails. An indexed
    // primitive of 24 positions and 36 indices adds 60.
    const json* prims = nullptr;
    if (!primitives(i.mesh, prims)) return false;
    for (const json& p : *prims)
      for (const char* name : {"indices", "POSITION"}) {
        // The indices are named by the primitive itself, the positions by its attributes.
        const json* holder = std::string(name) == "indices" ? &p : member(p, "attributes");
        const json* a = holder ? member(*holder, name) : nullptr;
        if (!a || !a->is_number_unsigned() || a->get<uint64_t>() >= size_of(accessors_)) continue;
        const json* count =
            member((*accessors_)[static_cast<std::size_t>(a->get<uint64_t>())], "count");
        // Each count is capped, as it has not yet been checked against any bytes and a huge one
        // would swamp the total.
        if (count && count->is_number_unsigned())
          i.work +=
              static_cast<std::size_t>(std::min<uint64_t>(count->get<uint64_t>(), max_model_faces));
      }
    return true;
  }

  bool primitives(std::size_t mesh, const json*& out) {
    const std::string where = "mesh " + std::to_string(mesh);
    const json& m = (*meshes_)[mesh];
    out = member(m, "primitives");
    if (!out || !out->is_array()) return fail_.file(where + " has no list 'primitives'");
    return true;
  }

  // ---- Buffers, views and accessors ---------------------------------------
  bool buffer(std::size_t i, Buffer*& out) {
    // Each buffer is loaded at most once, when a view first needs it. A buffer that no taken
    // primitive reaches is never opened.
    Buffer& b = buffers_[i];
    out = &b;
    if (b.ready) return true;
    const std::string where = "buffer " + std::to_string(i);
    const json& j = (*buffers_json_)[i];
    std::size_t length = 0;
    if (!whole(j, "byteLength", where, length, true)) return false;
    const json* uri = member(j, "uri");
    std::string_view data;
    if (!uri) {
      // Only the first buffer may do without a uri, and only when the .glb brought a binary chunk.
      if (i != 0 || !has_bin_)
        return fail_.file(where + " has no 'uri', and " +
                          (has_bin_ ? "only buffer 0 is the glb's binary chunk"
                                    : "the file has no binary chunk"));
      data = bin_;
      b.label = source_.path;
      b.base = bin_at_;
    } else {
      if (!uri->is_string()) return fail_.file(where + ": 'uri' is not a string");
      const std::string& u = uri->get_ref<const std::string&>();
      // Searching backwards from position 0 looks at the start only, so this asks whether the uri
      // begins with "data:".
      if (u.rfind("data:", 0) == 0) {
        if (!data_uri(u, where, b.owned)) return false;
        b.label = source_.path + ": " + where + "'s data";
      } else {
        std::string name;
        if (!relative_name(u, where, name)) return false;
        if (!source_.open_beside || !source_.open_beside(name, b.owned))
          return fail_.file(where + "'s file " + model_read::quoted(name) +
                            " cannot be read beside it");
        if (b.owned.size() > max_model_file_bytes)
          return fail_.file(where + "'s file " + model_read::quoted(name) + " is over " +
                            std::to_string(max_model_file_bytes >> 20) + " MB");
        const std::size_t slash = source_.path.find_last_of('/');
        // For messages, the name is put after the glTF's own folder: "a/b.gltf" with "c.bin" gives
        // "a/c.bin".
        b.label = (slash == std::string::npos ? "" : source_.path.substr(0, slash + 1)) + name;
      }
      data = b.owned;
    }
    // More bytes than byteLength are fine and are cut off below; a .glb pads its chunks to a
    // multiple of four.
    if (data.size() < length)
      return fail_.file(where + " holds " + plural(data.size(), "byte", "bytes") +
                        ", fewer than the " + std::to_string(length) + " its byteLength gives");
    b.bytes = data.substr(0, length);
    b.ready = true;
    return true;
  }

  // A uri naming a file in the folder tree of the glTF: percent escapes
  // decoded; no scheme, no absolute path, no '..'.
  bool relative_name(const std::string& uri, const std::string& where, std::string& name) {
    auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // "a%20b.bin" becomes "a b.bin", as 2 * 16 + 0 is 32, a space. A '%' without two hex digits
    // after it stays as it is, so "100%.bin" keeps its name.
    for (std::size_t i = 0; i < uri.size(); ++i) {
      if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
        name += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
        i += 2;
      } else {
        name += uri[i];
      }
    }
    // The tests look at the decoded name, so "%2E%2E/x" is refused just as "../x" is.
    const std::size_t colon = name.find(':'), slash = name.find('/');
    // A colon means a scheme only before the first slash: "file:x" has one, "a/b:c" does not.
    const bool scheme = colon != std::string::npos && (slash == std::string::npos || colon < slash);
    bool up = false;
    std::size_t start = 0;
    for (;;) {
      // Splits at both kinds of slash and compares whole parts, so "a\..\b" is refused while
      // "a..b" passes.
      const std::size_t end = name.find_first_of("/\\", start);
      if (name.substr(start, end == std::string::npos ? end : end - start) == "..") up = true;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (name.empty() || name[0] == '/' || name[0] == '\\' || scheme || up ||
        name.find('\0') != std::string::npos)
      return fail_.file(where + "'s uri " + model_read::quoted(uri) +
                        " leaves the file's folder (an absolute path, a scheme or '..'): only "
                        "files beside it or below are read");
    return true;
  }

  bool data_uri(const std::string& uri, const std::string& where, std::string& out) {
    // The seven characters of ";base64" must stand right before the comma. Testing comma < 7 first
    // keeps the subtraction from wrapping.
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos || comma < 7 || uri.compare(comma - 7, 7, ";base64") != 0)
      return fail_.file(where + "'s data URI is not base64");
    static constexpr unsigned char no = 255;
    // Maps a character to its six bits, with 255 for one that is not a digit. It is indexed as
    // unsigned char, since a plain char may be negative.
    unsigned char value[256];
    std::memset(value, no, sizeof value);
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char k = 0; k < 64; ++k)
      value[static_cast<unsigned char>(digits[k])] = k;
    out.clear();
    out.reserve((uri.size() - comma) / 4 * 3);
    uint32_t bits = 0;
    int held = 0;
    std::size_t i = comma + 1;
    for (; i < uri.size() && uri[i] != '='; ++i) {
      const unsigned char v = value[static_cast<unsigned char>(uri[i])];
      if (v == no)
        return fail_.file(where + "'s data URI: " + model_read::quoted(uri.substr(i, 1)) +
                          " at its character " + std::to_string(i) + " is not base64");
      // Six bits come in per digit, and a byte goes out once eight are held. For "TW", 19 then 22:
      // 19 * 64 + 22 = 1238 with 12 bits held, so 1238 >> 4 = 77 goes out and 4 bits stay. Bits
      // already used shift off the top harmlessly, and fewer than eight left at the end are
      // dropped.
      bits = (bits << 6) | v;
      held += 6;
      if (held >= 8) {
        held -= 8;
        out += static_cast<char>((bits >> held) & 0xFF);
      }
    }
    // After the first '=' only more of them may follow; how many is not checked.
    for (; i < uri.size(); ++i)
      if (uri[i] != '=') return fail_.file(where + "'s data URI goes on after its '=' padding");
    return true;
  }

  bool view(std::size_t i, View& v) {
    const std::string where = "bufferView " + std::to_string(i);
    const json& j = (*views_)[i];
    // The optional offset and stride keep the 0 that View starts with when the file leaves them
    // out.
    if (!index(j, "buffer", where, "buffer", size_of(buffers_json_), v.buffer, true) ||
        !whole(j, "byteOffset", where, v.offset, false) ||
        !whole(j, "byteLength", where, v.length, true) ||
        !whole(j, "byteStride", where, v.stride, false))
      return false;
    Buffer* b = nullptr;
    if (!buffer(v.buffer, b)) return false;
    // The offset is tested first, so the subtraction after it cannot wrap. In a buffer of 100
    // bytes, an offset of 40 leaves room for a length of up to 60.
    if (v.offset > b->bytes.size() || v.length > b->bytes.size() - v.offset)
      return fail_.file(where + " (bytes " + std::to_string(v.offset) + " to " +
                        std::to_string(v.offset + v.length) + ") reaches past the end of buffer " +
                        std::to_string(v.buffer) + " (" + std::to_string(b->bytes.size()) +
                        " bytes)");
    return true;
  }

  // An accessor's elements: count of them, each `size` bytes, `stride`
  // apart, from `at` in buffer `b`. kinds: the componentType wanted
  // (0: any of the indices' three), and its type ("VEC3", "SCALAR").
  struct Elements {
    // Here at counts from the start of buffer->bytes, with the view's and the accessor's offsets
    // already added.
    std::size_t count = 0, size = 0, stride = 0, at = 0, component = 0;
    Buffer* buffer = nullptr;
  };

  // Resolves an accessor down to its buffer, loading that if need be. When it returns true, all
  // count elements lie within the view, so take() reads them without checking bounds again.
  bool accessor(std::size_t i, bool indices, Elements& e) {
    const std::string where = "accessor " + std::to_string(i);
    const json& j = (*accessors_)[i];
    if (member(j, "sparse"))
      return fail_.file(where + " is sparse: sparse accessors are not taken");
    std::size_t view_index = 0, offset = 0;
    if (!whole(j, "componentType", where, e.component, true) ||
        !whole(j, "count", where, e.count, true) || !whole(j, "byteOffset", where, offset, false))
      return false;
    const json* type = member(j, "type");
    const char* want = indices ? "SCALAR" : "VEC3";
    if (!type || !type->is_string() || type->get_ref<const std::string&>() != want)
      return fail_.file(where + " is not of type '" + want + "', as " +
                        (indices ? "indices are" : "positions are"));
    if (indices) {
      // The size chosen here also decides how take() reads each index: one byte as it is, two
      // through le16, four through le32.
      if (e.component == 5121)
        e.size = 1;
      else if (e.component == 5123)
        e.size = 2;
      else if (e.component == 5125)
        e.size = 4;
      else
        return fail_.file(where +
                          ": indices are unsigned bytes, shorts or ints (5121, 5123, "
                          "5125), not componentType " +
                          std::to_string(e.component));
    } else {
      if (e.component != 5126)
        return fail_.file(where + ": positions are floats (componentType 5126), not " +
                          std::to_string(e.component));
      // Three floats of four bytes each.
      e.size = 12;
    }
    if (!member(j, "bufferView"))
      return fail_.file(where + " has no bufferView (all zeros): not taken");
    if (!index(j, "bufferView", where, "bufferView", size_of(views_), view_index, true))
      return false;
    View v;
    if (!view(view_index, v)) return false;
    e.stride = v.stride != 0 ? v.stride : e.size;
    if (e.stride < e.size)
      return fail_.file("bufferView " + std::to_string(view_index) + ": a byteStride of " +
                        std::to_string(e.stride) + " is less than " + where + "'s " +
                        std::to_string(e.size) + " bytes an element");
    // With no elements nothing is read, so the offset is not tested, and count - 1 below cannot
    // wrap.
    if (e.count > 0) {
      // The division comes before the product so that the product cannot overflow. With 96 bytes
      // left, stride 16 and size 12, the division lets 7 elements by, but 6 * 16 + 12 = 108 is too
      // many; 6 elements need 5 * 16 + 12 = 92 and fit. The last element needs only its size, not
      // a full stride.
      const bool fits = offset <= v.length && e.count - 1 <= (v.length - offset) / e.stride &&
                        (e.count - 1) * e.stride + e.size <= v.length - offset;
      if (!fits)
        return fail_.file(where + " (" + std::to_string(e.count) + " elements of " +
                          std::to_string(e.size) + " bytes, " + std::to_string(e.stride) +
                          " apart, from byte " + std::to_string(offset) +
                          ") reaches past the end of bufferView " + std::to_string(view_index) +
                          " (" + std::to_string(v.length) + " bytes)");
    }
    e.buffer = &buffers_[v.buffer];
    e.at = v.offset + offset;
    return true;
  }

  // ---- One mesh, placed ----------------------------------------------------
  bool take(const Instance& inst) {
    // Appends every triangle primitive of one placed mesh: first its positions, moved by the
    // matrix, then its faces, whose corners refer to those positions.
    const json* prims = nullptr;
    if (!primitives(inst.mesh, prims)) return false;
    const bool mirrored = determinant3(inst.m) < 0;
    for (std::size_t pi = 0; pi < prims->size(); ++pi) {
      const json& p = (*prims)[pi];
      const std::string where =
          "mesh " + std::to_string(inst.mesh) + ", primitive " + std::to_string(pi);
      // A primitive that names no mode is made of triangles, which is mode 4.
      std::size_t mode = 4;
      if (!whole(p, "mode", where, mode, false)) return false;
      if (mode != 4) {
        ++left_out_;
        continue;
      }
      const json* attributes = member(p, "attributes");
      std::size_t pos_index = 0;
      if (!attributes || !member(*attributes, "POSITION"))
        return fail_.file(where + " has no POSITION attribute");
      if (!index(*attributes, "POSITION", where, "accessor", size_of(accessors_), pos_index, true))
        return false;
      Elements pos;
      if (!accessor(pos_index, false, pos)) return false;
      // The primitive's own numbering starts at 0, so this is added to each index: if 24 vertices
      // are already there, its index 2 becomes corner 26.
      const std::size_t first = mesh_.vertex_count();
      // The same test on every primitive keeps vertex_count() within the limit, so the subtraction
      // cannot wrap.
      if (pos.count > max_model_vertices - first)
        return fail_.file(where + ": " + std::to_string(first + pos.count) +
                          " vertices so far: a model has at most " +
                          std::to_string(max_model_vertices));
      // The colour.
      int8_t colour = -1;
      if (member(p, "material")) {
        std::size_t mi = 0;
        if (!index(p, "material", where, "material", size_of(materials_), mi, true)) return false;
        const json* pbr = member((*materials_)[mi], "pbrMetallicRoughness");
        double f[4];
        bool present = false;
        const std::string mwhere = "material " + std::to_string(mi);
        if (pbr && !numbers(*pbr, "baseColorFactor", mwhere, 4, f, present)) return false;
        if (present) {
          for (double c : f)
            if (c < 0 || c > 1)
              return fail_.file(mwhere + ": baseColorFactor takes numbers from 0 to 1");
          // A factor of (1, 0.5, 0) is looked up as (255, 127.5, 0). The fourth number, alpha, is
          // checked for its range but plays no part in the colour.
          colour = nearest_colour(f[0] * 255, f[1] * 255, f[2] * 255);
        }
      }
      // The positions, placed.
      const Matrix& m = inst.m;
      const auto* bytes = reinterpret_cast<const unsigned char*>(pos.buffer->bytes.data());
      mesh_.xyz.reserve(mesh_.xyz.size() + 3 * pos.count);
      for (std::size_t k = 0; k < pos.count; ++k) {
        progress_->at(done_ + k);
        const std::size_t at = pos.at + k * pos.stride;
        double p3[3];
        for (int a = 0; a < 3; ++a) {
          // Put together byte by byte and then copied into a float, so the position needs no
          // alignment and the machine's byte order does not matter.
          const uint32_t bits = le32(bytes + at + 4 * a);
          float f;
          std::memcpy(&f, &bits, sizeof f);
          // Tested before the transform, while the fault can still be tied to one number's place
          // in the file.
          if (!std::isfinite(f))
            return fail_at(*pos.buffer, at + 4 * static_cast<std::size_t>(a),
                           "accessor " + std::to_string(pos_index) + "'s position " +
                               std::to_string(k) + " is not a finite number (" +
                               (std::isnan(f) ? "NaN" : "infinite") + ")");
          p3[a] = f;
        }
        for (int a = 0; a < 3; ++a) {
          // Row a of a column-major matrix is at a, 4 + a, 8 + a and 12 + a. With a translation of
          // 5 along x, m[12] is 5 and an x of 1 becomes 6.
          const double v = inst.placed ? m[static_cast<std::size_t>(a)] * p3[0] +
                                             m[static_cast<std::size_t>(4 + a)] * p3[1] +
                                             m[static_cast<std::size_t>(8 + a)] * p3[2] +
                                             m[static_cast<std::size_t>(12 + a)]
                                       : p3[a];
          // Written as a negated <= so that a NaN, which an overflow in the matrices can yield, is
          // refused along with values too large.
          if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
            return fail_.file("node " + std::to_string(inst.node) +
                              " places a vertex of accessor " + std::to_string(pos_index) +
                              " beyond the range of a float");
          mesh_.xyz.push_back(static_cast<float>(v));
        }
      }
      done_ += pos.count;
      // The triangles.
      std::size_t idx_index = 0;
      const bool indexed = member(p, "indices") != nullptr;
      Elements idx;
      if (indexed) {
        if (!index(p, "indices", where, "accessor", size_of(accessors_), idx_index, true) ||
            !accessor(idx_index, true, idx))
          return false;
      }
      // Without indices the positions themselves are the corners, three in a row for each face.
      const std::size_t corners = indexed ? idx.count : pos.count;
      if (corners % 3 != 0)
        return fail_.file(where + ": " + std::to_string(corners) +
                          (indexed ? " indices" : " positions") +
                          " do not make whole triangles (three corners each)");
      const std::size_t triangles = corners / 3;
      // Tested before the arrays grow, and for every primitive, so face_count() stays within the
      // limit and the subtraction cannot wrap.
      if (triangles > max_model_faces - mesh_.face_count())
        return fail_.file(where + ": " + std::to_string(mesh_.face_count() + triangles) +
                          " faces so far: a model has at most " + std::to_string(max_model_faces));
      mesh_.corners.reserve(mesh_.corners.size() + corners);
      mesh_.face_start.reserve(mesh_.face_start.size() + triangles);
      mesh_.face_colour.reserve(mesh_.face_colour.size() + triangles);
      mesh_.face_where.reserve(mesh_.face_where.size() + triangles);
      const auto* ib =
          indexed ? reinterpret_cast<const unsigned char*>(idx.buffer->bytes.data()) : nullptr;
      for (std::size_t t = 0; t < triangles; ++t) {
        if (indexed) progress_->at(done_ + 3 * t);
        uint32_t c[3];
        std::size_t where_byte = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          std::size_t v = 3 * t + k;
          if (indexed) {
            const std::size_t at = idx.at + v * idx.stride;
            v = idx.size == 1 ? ib[at] : idx.size == 2 ? le16(ib + at) : le32(ib + at);
            // Compared with this accessor's own count before first is added; otherwise a bad index
            // could land on a vertex of another primitive.
            if (v >= pos.count)
              return fail_at(*idx.buffer, at,
                             "accessor " + std::to_string(idx_index) + "'s index " +
                                 std::to_string(3 * t + k) + " is " + std::to_string(v) +
                                 ", and accessor " + std::to_string(pos_index) + " holds " +
                                 plural(pos.count, "position", "positions"));
            if (k == 0) where_byte = idx.buffer->base + at;
          } else if (k == 0) {
            where_byte = pos.buffer->base + pos.at + v * pos.stride;
          }
          c[k] = static_cast<uint32_t>(first + v);
        }
        // Corners 4, 5, 6 become 4, 6, 5. The first corner stays in place, so where_byte still
        // belongs to it.
        if (mirrored) std::swap(c[1], c[2]);
        mesh_.corners.insert(mesh_.corners.end(), c, c + 3);
        // Stores where this face ends, which is also where the next begins, so it has to follow
        // the insertion of the corners.
        mesh_.face_start.push_back(static_cast<uint32_t>(mesh_.corners.size()));
        mesh_.face_colour.push_back(colour);
        mesh_.face_where.push_back(static_cast<uint32_t>(where_byte));
      }
      if (indexed) done_ += idx.count;
    }
    return true;
  }

  // Takes an offset within the buffer's bytes and adds base: byte 24 of a binary chunk whose data
  // starts at 1000 is reported as 1024.
  bool fail_at(const Buffer& b, std::size_t at, const std::string& what) const {
    return fail_.at_byte_of(b.label, b.base + at, what);
  }

  const ModelSource& source_;
  Mesh& mesh_;
  const Fail& fail_;
  // The table pointers below point into this, so it must not change after count_tables().
  json doc_;
  // Kept apart from bin_ because a binary chunk may be present and yet empty.
  bool has_bin_ = false;
  // A view into the source's bytes, not a copy.
  std::string_view bin_;
  std::size_t bin_at_ = 0;
  const json* nodes_ = nullptr;
  const json* meshes_ = nullptr;
  const json* accessors_ = nullptr;
  const json* views_ = nullptr;
  const json* buffers_json_ = nullptr;
  const json* materials_ = nullptr;
  const json* scenes_ = nullptr;
  std::vector<Buffer> buffers_;
  // Counted for each placement, so a mesh of lines placed by two nodes counts twice.
  std::size_t left_out_ = 0;
  // Empty until read() knows the total; take() uses it without testing, so it must be set first.
  std::optional<ProgressEvery> progress_;
  std::size_t done_ = 0;  // positions and indices read, for progress_
};

}  // namespace

// Starts from an empty mesh and leaves an empty one on failure, notes included, so callers never
// see half a model. The reader, with the document and the buffers it loaded, goes away on return;
// the mesh holds its own copies.
bool read_gltf(const ModelSource& source, Mesh& mesh, std::string& error) {
  const Fail fail(source.path, error);
  mesh = Mesh{};
  // glTF's scenes have +Y up; fit_mesh takes the axis to turn the model by.
  mesh.up = UpAxis::y;
  // Says that the numbers in face_where are byte offsets.
  mesh.where_is_byte = true;
  if (!within_file_limit(source, fail)) return false;
  GltfReader reader(source, mesh, fail);
  if (reader.read()) return true;
  mesh = Mesh{};
  return false;
}
