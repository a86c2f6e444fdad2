// The models' reader for the web page: parse_solid (launcher/solid_file.h),
// the very readers, mending and fit that --solid uses, in a wasm of its own
// (build-web/site/reader.js and reader.wasm), which runs in a worker that
// the page starts when a model is first loaded (host/web/page/reader-worker.js
// is that worker's script, appended to reader.js): the readers are most of
// what the page would otherwise carry, and the page keeps drawing while a
// large file is read.
//
// The page hands over a set of files (those chosen or dropped together, or
// fetched for ?solid=), each by its name without folders; the reader reads
// the model files among them, and a file that a model names (an OBJ's MTL, a
// glTF's buffers) is found in the set by its base name. What a model asked
// for and the set did not hold is listed (reader_missing), so that the page
// can fetch it beside the model's address and read again. Each model read
// goes back to the page as one block of bytes (launcher/model/blob.h),
// which it copies into the program's wasm (solids_solid_buffer() in
// entry.cpp).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/model/blob.h"
#include "launcher/model/mesh.h"
#include "launcher/model/read_support.h"
#include "launcher/solid_file.h"

namespace {

struct File {
  char* bytes = nullptr;  // malloc'd, so that a set too large for the memory says so
  std::size_t size = 0;
  bool named = false;  // a model asked for it
};
std::map<std::string, File> files;  // the set, by base name
std::string blob;                   // the model read last, as model_blob() gives it
std::string said;
std::string missing;  // the names asked for that the set does not hold, one a line

std::string base_name(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// A name that stays in the model's folder tree: not absolute, no '..' part.
bool inside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    if (name.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

// Whether a line of text begins with the statement word (after blanks).
bool has_statement(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    if (line.size() > word.size() && line.substr(0, word.size()) == word &&
        (line[word.size()] == ' ' || line[word.size()] == '\t'))
      return true;
    at = end + 1;
  }
  return false;
}

// The page hears how far a read has come, at most a hundred times a read.
EM_JS(void, tell_progress, (double done), { postMessage({progress : done}); });

}  // namespace

extern "C" {

// Forgets every file of the set.
EMSCRIPTEN_KEEPALIVE void reader_clear() {
  for (auto& [name, file] : files)
    std::free(file.bytes);
  files.clear();
}

// Room for the n bytes of the file name (its base name kept, replacing a file
// of that name), which the page writes there before it reads; null when n is
// over the largest model file or the memory cannot hold it.
EMSCRIPTEN_KEEPALIVE char* reader_file(const char* name, double n) {
  if (!(n >= 0 && n <= static_cast<double>(max_model_file_bytes))) return nullptr;
  const auto size = static_cast<std::size_t>(n);
  char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
  if (!bytes) return nullptr;
  File& file = files[base_name(name)];
  std::free(file.bytes);
  file = File{bytes, size, false};
  return bytes;
}

EMSCRIPTEN_KEEPALIVE double reader_max_bytes() {
  return static_cast<double>(max_model_file_bytes);
}

// Whether the file of the set is a model by its content (never its name):
// one that opens as its format does, a binary STL of the size its count
// gives, an OBJ with a vertex or a face. An MTL file or a glTF's buffer is
// not, though the readers' own test, which gives every file to some reader,
// would take it for an OBJ or an STL.
EMSCRIPTEN_KEEPALIVE int reader_is_model(const char* name) {
  const auto it = files.find(base_name(name));
  if (it == files.end()) return 0;
  const std::string_view bytes(it->second.bytes, it->second.size);
  switch (detect_model_format(bytes)) {
    case ModelFormat::obj:
      return has_statement(bytes, "v") || has_statement(bytes, "f");
    case ModelFormat::stl_binary:
      return bytes.size() >= 84 &&
             84 + 50 * uint64_t{model_read::le32(
                           reinterpret_cast<const unsigned char*>(bytes.data()) + 80)} ==
                 bytes.size();
    case ModelFormat::unknown:
      return 0;
    default:
      return 1;
  }
}

// Whether a model read so far asked for the file of the set.
EMSCRIPTEN_KEEPALIVE int reader_named(const char* name) {
  const auto it = files.find(base_name(name));
  return it != files.end() && it->second.named;
}

// Reads the file of the set as a model, named name in messages, fitted as
// --solid fits it by default, the files it names taken from the set.
// Returns 0 with reader_model() the model as a block of reader_model_size()
// bytes and reader_said() the reader's notes, one a line ("" when none), or
// 1 with reader_said() the one line that says what is wrong. Either way
// reader_missing() lists the names it asked for that the set lacks.
EMSCRIPTEN_KEEPALIVE int reader_read(const char* name) {
  said.clear();
  missing.clear();
  blob.clear();
  const std::string path = name;
  const auto it = files.find(base_name(path));
  if (it == files.end()) {
    said = path + ": cannot be read: not handed to the reader";
    return 1;
  }
  const OpenBeside beside = [](const std::string& wanted, std::string& bytes) {
    if (!inside(wanted)) return false;
    const auto found = files.find(base_name(wanted));
    if (found == files.end()) {
      if (missing.find(wanted + '\n') == std::string::npos) missing += wanted + '\n';
      return false;
    }
    found->second.named = true;
    bytes.assign(found->second.bytes, found->second.size);
    return true;
  };
  double told = -1;
  SolidLoad load;
  load.progress = [&told](double done) {
    if (done - told < 0.01 && done < 1) return;
    told = done;
    tell_progress(done);
  };
  std::vector<std::string> notes;
  LoadedModel model;
  const bool read = parse_solid(std::string_view(it->second.bytes, it->second.size), path, load,
                                beside, model, notes, said);
  if (read) blob = model_blob(model);
  for (const std::string& note : notes)
    said += (said.empty() ? "" : "\n") + note;
  return read ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* reader_model() {
  return blob.data();
}
EMSCRIPTEN_KEEPALIVE int reader_model_size() {
  return static_cast<int>(blob.size());
}
EMSCRIPTEN_KEEPALIVE const char* reader_said() {
  return said.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* reader_missing() {
  return missing.c_str();
}

}  // extern "C"
