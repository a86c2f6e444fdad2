// Reading model files, mending and fitting them; see solid_file.h. The
// readers, the mending, the fit and the colours are in launcher/model/, a
// file each; here they are put in order, and the file itself is read.
#include "launcher/solid_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "launcher/model/fit.h"
#include "launcher/model/mend.h"
#include "launcher/model/text.h"

namespace {

// The lines of the file, each without its line end.
std::vector<std::string_view> lines_of(std::string_view bytes) {
  // The views point into bytes and copy nothing, so they last only as long as the caller's buffer.
  // A line end that closes the file adds no empty line, while an empty line within it is kept:
  // "a\n\nb\n" gives "a", "" and "b". A '\r' before the '\n' stays on the line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// SHA-256 (FIPS 180-4), our own rather than a library's (Debian's nettle or
// OpenSSL): the page's wasm and the headless-only builds (the ARM64 one among
// them) have no such library, and a digest must be the same in every build,
// since the page's addresses and --link-keys's match a solid by it; so one
// implementation serves all, held to coreutils' sha256sum in
// tests/solid_file_test.cpp.
struct Sha256 {
  // The chaining state: each block() adds to it, so one Sha256 serves one digest and its blocks
  // must be given in the order of the message.
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Takes exactly 64 bytes from p; filling up a short tail is left to sha256_hex().
  void block(const uint8_t* p) {
    static constexpr uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    // n must be from 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
    // value.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    uint32_t w[64];
    // Words are put together byte by byte, highest first, so that the digest does not depend on
    // the machine's byte order or on how p is aligned.
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
             static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    // Each later word is made from words 2, 7, 15 and 16 places before it, hence the start at 16
    // and the upward order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables move along from the last to the first, so that each takes its neighbour's
      // old value. t1 and t2 have to be worked out before this, from the values not yet moved.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Added to the state, not put in its place: this ties each block to those before it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
};

// Tries 1 to 9 significant digits and stops at the first text that reads back as the same float; 9
// are enough for any finite one. So 0.1f gives "0.1" rather than "0.100000001", and 100 gives
// "1e+02", already exact at one digit.
std::string shortest_float(float value) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

// What follows the last '/'; a path without one is returned whole, and one that ends in '/' gives
// an empty name.
std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name a model file gives for a file beside it: relative, without '..'.
bool stays_beside(const std::string& name) {
  // Only a whole part between slashes that equals ".." is refused: "a/../b" fails, "a..b/c"
  // passes. An empty name is refused too, since it would leave just the folder.
  if (name.empty() || name[0] == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The whole file, at most limit bytes; false with why (strerror's words or
// the limit's) set.
bool read_bytes(const std::string& path, std::size_t limit, std::string& bytes, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // Zeroed so that a failed fstat leaves a mode that is not a regular file's; the size is then
  // taken as unknown below.
  struct stat status {};
  // Turns away a regular file that is too large before anything is read. The size of a pipe is not
  // known here, and a file may still grow, so the count of bytes read is checked again at the end.
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<unsigned long long>(status.st_size) > limit) {
    std::fclose(file);
    why = "over " + std::to_string(limit >> 20) + " MB: a model's file is " +
          std::to_string(limit >> 20) + " MB at most";
    return false;
  }
  bytes.clear();
  std::size_t have = 0;
  // One byte more than the file's size: the first fread then comes back short and ends the loop,
  // with no second, doubled buffer. Input of unknown size starts at 64 KB and doubles.
  std::size_t room = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 65536;
  for (;;) {
    // The buffer stops at limit + 1 bytes: one byte too many is enough to tell that the input is
    // over the limit, however long it goes on.
    bytes.resize(std::min(room, limit + 1));
    const std::size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file);
    have += got;
    // A short read means the end of the file or an error; ferror tells which after the loop.
    if (have < bytes.size()) break;
    if (have > limit) break;
    room = bytes.size() * 2;
  }
  // Both are taken before fclose, which ends the stream and may change errno.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  bytes.resize(have);
  if (failed) {
    why = std::string("cannot be read: ") + std::strerror(error);
    return false;
  }
  if (have > limit) {
    why = "over " + std::to_string(limit >> 20) + " MB: a model's file is " +
          std::to_string(limit >> 20) + " MB at most";
    return false;
  }
  return true;
}

// Starts from an empty model, so nothing of an earlier load stays in it. face_start is copied with
// its closing entry, one more than there are faces, which record() needs for the last face's
// length.
void to_loaded(const Mesh& mesh, const MendOutcome& outcome, LoadedModel& model) {
  model = LoadedModel{};
  model.vertices.resize(mesh.vertex_count());
  for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
    model.vertices[i] = Vec3{mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]};
  model.corners.assign(mesh.corners.begin(), mesh.corners.end());
  model.face_start.assign(mesh.face_start.begin(), mesh.face_start.end());
  model.face_colour = mesh.face_colour;
  model.closed = outcome.closed;
  model.convex = outcome.convex;
}

}  // namespace

// Builds the program's view of the model: the faces' corners and the arrays returned point into
// this model's own storage, so the record holds only while the model lives and its arrays stay
// unchanged. Face j has the corners from face_start[j] up to face_start[j + 1]: with starts 0, 4,
// 7, face 1 has 3 corners from place 4.
ObjectModel LoadedModel::record() {
  faces_.resize(face_colour.size());
  for (std::size_t j = 0; j < faces_.size(); ++j)
    faces_[j] =
        Face{face_start[j + 1] - face_start[j], corners.data() + face_start[j], face_colour[j]};
  return ObjectModel{static_cast<int32_t>(vertices.size()),
                     vertices.data(),
                     face_count(),
                     faces_.data(),
                     static_cast<uint8_t>(closed),
                     static_cast<uint8_t>(convex)};
}

// The folder keeps its slash and is held by value, so the opener may outlive path: "models/a.gltf"
// opens "models/" + name, and a path without a slash looks in the working directory. Each file
// opened has the size limit to itself, and the reason for a failure is dropped: the reader learns
// only that it failed.
OpenBeside files_beside(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return [folder](const std::string& name, std::string& bytes) {
    std::string why;
    return stays_beside(name) && read_bytes(folder + name, max_model_file_bytes, bytes, why);
  };
}

// Read, mend, fit, colour, then hand over. model and notes are filled only once every step has
// succeeded: after a failure model is as the caller gave it and notes is empty.
bool parse_solid(std::string_view bytes, const std::string& path, const SolidLoad& load,
                 const OpenBeside& beside, LoadedModel& model, std::vector<std::string>& notes,
                 std::string& error) {
  notes.clear();
  error.clear();
  const ModelSource source{path, bytes, beside, load.progress};
  Mesh mesh;
  bool read = false;
  switch (detect_model_format(bytes)) {
    case ModelFormat::off:
      read = read_off(source, mesh, error);
      break;
    case ModelFormat::stl_ascii:
    case ModelFormat::stl_binary:
      read = read_stl(source, mesh, error);
      break;
    case ModelFormat::ply:
      read = read_ply(source, mesh, error);
      break;
    case ModelFormat::gltf:
    case ModelFormat::glb:
      read = read_gltf(source, mesh, error);
      break;
    // Whatever is not recognised as one of the formats above goes to the OBJ reader, which then
    // has to accept or refuse it.
    default:
      read = read_obj(source, mesh, error);
      break;
  }
  if (!read) return false;
  // The reader's notes are taken out of the mesh first, and the same list is handed to the
  // mending.
  std::vector<std::string> said = std::move(mesh.notes);
  MendOutcome outcome;
  if (!mend_mesh(path, mesh, outcome, said, error)) return false;
  // An up direction the caller chose goes before the one the mesh carries. Without the box fit,
  // neither is used here.
  if (load.fit == SolidFit::box) fit_mesh(mesh, load.up.value_or(mesh.up));
  // After the fit, so that the directions are those of the mesh as it will be shown.
  colour_by_direction(mesh);
  to_loaded(mesh, outcome, model);
  notes = std::move(said);
  return true;
}

// For bytes that come without a folder: the opener of files beside the model is left empty, and
// path serves only as the name passed along.
bool parse_solid(std::string_view bytes, const std::string& path, SolidFit fit, LoadedModel& model,
                 std::vector<std::string>& notes, std::string& error) {
  SolidLoad load;
  load.fit = fit;
  return parse_solid(bytes, path, load, OpenBeside(), model, notes, error);
}

// The path, name and digest are set before parsing, so they are filled in even when parse_solid
// then fails. The digest is of this file's bytes as read, before any mending, and does not cover
// files opened beside it.
bool read_solid_file(const std::string& path, const SolidLoad& load, SolidFile& solid,
                     std::string& error) {
  std::string bytes, why;
  if (!read_bytes(path, max_model_file_bytes, bytes, why)) {
    error = path + ": " + why;
    return false;
  }
  solid.path = path;
  solid.name = file_name(path);
  solid.digest = sha256_hex(bytes);
  return parse_solid(bytes, path, load, files_beside(path), solid.model, solid.notes, error);
}

bool read_solid_file(const std::string& path, SolidFit fit, SolidFile& solid, std::string& error) {
  SolidLoad load;
  load.fit = fit;
  return read_solid_file(path, load, solid, error);
}

// A name's place in the list is its object's index in the program (builtin_solid_obj passes it to
// object_model), so the order has to follow the program's objects.
const std::vector<std::string>& builtin_solid_names() {
  static const std::vector<std::string> names = {"cube", "octahedron", "bipyramid", "prism"};
  return names;
}

// An unknown name returns false and leaves text alone.
bool builtin_solid_obj(std::string_view name, std::string& text) {
  const auto& names = builtin_solid_names();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return false;
  const int index = static_cast<int>(found - names.begin());
  const ObjectModel& model = object_model(index);
  text = "# solids --print-solid " + std::string(name) + ": object " + std::to_string(index) +
         " of the program, " + std::to_string(model.vertex_count) + " vertices and " +
         std::to_string(model.face_count) +
         " faces.\n"
         "# v X Y Z: a vertex (x right, y down the screen, z away from the viewer).\n"
         "# f A B C ...: a face, its corners by vertex number from 1, counter-clockwise seen\n"
         "# from outside; the back-face test reads the first three.\n"
         "# usemtl COLOUR: the colour of the faces after it.\n"
         "# Load it as it is with --solid FILE --solid-fit none.\n";
  for (int i = 0; i < model.vertex_count; ++i) {
    const Vec3& v = model.vertices[i];
    text +=
        "v " + shortest_float(v.x) + " " + shortest_float(v.y) + " " + shortest_float(v.z) + "\n";
  }
  // No colour yet, so that the first face gets its usemtl line even when its colour is 0; after
  // that a line is written only where the colour changes. The mask where the name is looked up
  // keeps the index from 0 to 15.
  int colour = -1;
  for (int j = 0; j < model.face_count; ++j) {
    const Face& face = model.faces[j];
    if (face.colour != colour) {
      colour = face.colour;
      text += std::string("usemtl ") + colour_names[colour & 15] + "\n";
    }
    // The program counts vertices from 0 and OBJ from 1: corners 0, 3, 2 are written "f 1 4 3".
    text += "f";
    for (int k = 0; k < face.corner_count; ++k) {
      text += ' ';
      text += std::to_string(face.corner[k] + 1);
    }
    text += "\n";
  }
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  // Whole blocks are hashed where they lie; only the tail is copied. 150 bytes make two blocks
  // (128 bytes) and a tail of 22.
  std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64)
    sha.block(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
  // Room for the longest padded tail, two blocks, zeroed so that the gap between the 0x80 byte and
  // the length needs no filling.
  uint8_t last[128] = {};
  const std::size_t rest = bytes.size() - whole;
  std::memcpy(last, bytes.data() + whole, rest);
  last[rest] = 0x80;
  // The tail needs 9 bytes more, the 0x80 and the 8 of the length: a tail of 55 just fills one
  // block, one of 56 takes two.
  const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
  // The length in bits goes at the very end of the last block, lowest byte last: for 3 bytes, 24
  // in the final byte and zeros before it.
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i)
    last[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < blocks; ++b)
    sha.block(last + 64 * b);
  // Each snprintf writes 8 digits and a terminating zero that the next one overwrites; the 65th
  // byte is for the last zero, which the string returned leaves out.
  char hex[65];
  for (int i = 0; i < 8; ++i)
    std::snprintf(hex + 8 * i, 9, "%08x", sha.h[i]);
  return std::string(hex, 64);
}

namespace {
// Shared by solid_key_note, which writes the notes, and saved_solid_digests, which reads them
// back: with a change here, scripts saved earlier are no longer recognised.
constexpr std::string_view note_start = "--solid ";
constexpr std::string_view note_digest = " sha256 ";
constexpr std::string_view saved_header = "# solids --save-keys:";
}  // namespace

// The path as given, so that --link-keys can carry it; the file's name where
// the path would not stay on one line.
std::string solid_key_note(const SolidFile& solid) {
  // Control characters, a line end above all, would break the one-line comment that the note
  // becomes. The cast keeps bytes over 127, as in UTF-8 names, from counting as negative and so as
  // control characters.
  bool printable = !solid.path.empty();
  for (char c : solid.path)
    printable = printable && static_cast<unsigned char>(c) >= 32 && c != 127;
  return std::string(note_start) + (printable ? solid.path : solid.name) +
         std::string(note_digest) + solid.digest;
}

// False means that the script was not saved by --save-keys; true with empty lists, that it was
// saved with no solid loaded. Both lists grow together, so entry i of each is about the same
// solid.
bool saved_solid_digests(std::string_view script, std::vector<std::string>& digests,
                         std::vector<std::string>& names) {
  digests.clear();
  names.clear();
  const std::vector<std::string_view> lines = lines_of(script);
  if (lines.empty() || lines[0].substr(0, saved_header.size()) != saved_header) return false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.substr(0, 2) != "# ") break;  // the notes come right after the first line
    line.remove_prefix(2);
    // Other notes are passed over without ending the search.
    if (line.substr(0, note_start.size()) != note_start) continue;
    // Without a digest (a script from an address, which names a file but
    // not its bytes): the digest is empty.
    const std::size_t digest_at = line.rfind(note_digest);
    // The search for the digest runs from the right, since a path may hold the same words:
    // "--solid a sha256 b.obj sha256 12ab" gives the name "a sha256 b.obj".
    const std::size_t end = digest_at == std::string_view::npos ? line.size() : digest_at;
    names.emplace_back(line.substr(note_start.size(), end - note_start.size()));
    digests.emplace_back(end == line.size() ? std::string_view()
                                            : line.substr(digest_at + note_digest.size()));
  }
  return true;
}

// Returns an empty string when there is nothing to warn of: the script names the same solids in
// the same order, or was not saved by --save-keys and so says nothing of them.
std::string replay_mismatch(std::string_view script, const std::string& keys_option,
                            const std::vector<SolidFile>& solids) {
  std::vector<std::string> digests, names;
  if (!saved_solid_digests(script, digests, names)) return {};
  // Cut to file names, as SolidFile::name is, so that the same file loaded from another folder
  // still matches.
  for (std::string& name : names)
    name = file_name(name);
  // The counts come first: only when they agree can the loop index both lists by i. A solid is
  // matched by its digest, so a renamed file still passes, and by its name only where the script
  // gives no digest.
  bool same = digests.size() == solids.size();
  for (std::size_t i = 0; same && i < solids.size(); ++i)
    same = digests[i].empty() ? names[i] == solids[i].name : digests[i] == solids[i].digest;
  if (same) return {};
  auto listed = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& name : list)
      out += (out.empty() ? "" : ", ") + name;
    return out;
  };
  std::vector<std::string> ours;
  for (const SolidFile& solid : solids)
    ours.push_back(solid.name);
  const std::string saved =
      names.empty() ? "with no solid loaded" : "with --solid " + listed(names);
  // The same names reach this point only when some digest differs, hence "with other contents".
  const std::string now = ours.empty()    ? "loads none"
                          : ours == names ? "loads " + listed(ours) + " with other contents"
                                          : "loads " + listed(ours);
  return "--keys " + keys_option + " was saved " + saved + "; this run " + now +
         ", so the replay will not match";
}
